// The command set's exported names, letter for letter, with the linkage applications link
// against: C names for all but SetCutterMode(int) and SetMarkoffset(int).
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <string>

namespace {

class CommandSymbols : public ::testing::Test {
  protected:
    void SetUp() override {
        library = dlopen(ORVEL_LIB_DIR "/liborvelprintsdk.so", RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(library, nullptr) << dlerror();
    }
    void TearDown() override {
        if (library != nullptr) dlclose(library);
    }
    bool Exports(const std::string& name) const { return dlsym(library, name.c_str()) != nullptr; }
    void* library = nullptr;
};

TEST_F(CommandSymbols, CommandFunctionsHaveCLinkage) {
    const char* names[] = {
        // status
        "GetStatus", "GetStatusspecial",
        // text and layout, with the second names and the misspelt ones
        "SetFont", "SetSizechar", "SetSizechinese", "SetSizetext", "SetAlignment",
        "SetAlignmentLeftRight", "SetBold", "SetUline", "SetUnderline", "SetItalic",
        "SetWhitemodel", "SetRotate", "SetDirection", "SetLinespace", "SetSpacechar",
        "SetSpacechinese", "SetLeftmargin", "SetCodepage", "SetReadZKmode", "SetCommmandmode",
        "SetCommandmode", "SetHTseat", "PrintNextHT", "PrintChargeRow", "PrintChangeRow",
        "PrintFeedline", "PrintFeedDot",
        // cutter and black mark
        "PrintCutpaper", "SetMarkoffsetcut", "SetMarkoffsetprint", "PrintMarkposition",
        "PrintMarkpositionprint", "PrintMarkpositioncut", "PrintMarkcutpaper",
        // identity
        "GetSDKinformation", "GetProductinformation", "SetPrintIDorName", "GetPrintIDorName",
        "PrintSelfcheck",
        // barcodes, page and rotation mode
        "Print1Dbar", "SetPagemode", "SetPagestartposition", "SetPagedirection", "PrintPagedata",
        "Rotation_mode", "SetRotation_Intomode", "PrintRotation_Data", "PrintRotation_Sendtext",
        "PrintRotation_Changeline", "SetRotation_Leftspace", "PrintRotation_Sendcode"};
    for (const char* name : names)
        EXPECT_TRUE(Exports(name)) << name;
}

TEST_F(CommandSymbols, CutterModeAndMarkOffsetCarryTheirParameterType) {
    EXPECT_TRUE(Exports("_Z13SetCutterModei"));
    EXPECT_TRUE(Exports("_Z13SetMarkoffseti"));
    EXPECT_FALSE(Exports("SetCutterMode"));
    EXPECT_FALSE(Exports("SetMarkoffset"));
}

} // namespace
