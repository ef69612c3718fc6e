// The SDK's exported names, letter for letter, with the linkage applications link against:
// C names for all but SetCutterMode(int), SetMarkoffset(int) and GetBMPBuffer; all of them in
// the interface's symbol version.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <string>

namespace {

// Loads the built SDK library at run time and looks its names up as strings, so a renamed, hidden
// or differently mangled symbol fails a test instead of breaking an application at link or load
// time. The fixture opens the library before each test and closes it afterwards, and the tests
// pass names through one check that covers both the plain lookup and the symbol version. Functions
// with C linkage and data are looked up by plain name, the three C++ functions by mangled name.
class SdkSymbols : public ::testing::Test {
  protected:
    void SetUp() override {
        // RTLD_NOW resolves the library's undefined functions during loading, so an unresolved one
        // fails here and not at a later call. RTLD_LOCAL keeps its names out of the global lookup
        // scope.
        library = dlopen(ORVEL_LIB_DIR "/liborvelprintsdk.so", RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(library, nullptr) << dlerror();
    }
    void TearDown() override {
        // TearDown runs even when the assertion in SetUp failed, so the handle can still be null
        // here.
        if (library != nullptr) dlclose(library);
    }
    // Found by a plain lookup, as an application's reference finds it, and as the default
    // version of the interface's version node, which new applications record.
    bool Exports(const std::string& name) const {
        void* plain = dlsym(library, name.c_str());
        // The null test has to come first: for a missing name both lookups give null, and
        // comparing them alone would count it as exported. Equal addresses show that the plain
        // lookup lands on the ORVELPRINTSDK_1.0 definition.
        return plain != nullptr && dlvsym(library, name.c_str(), "ORVELPRINTSDK_1.0") == plain;
    }
    void* library = nullptr;
};

TEST_F(SdkSymbols, CommandFunctionsHaveCLinkage) {
    const char* names[] = {
        // status
        "GetStatus", "GetStatusspecial", "GetPrinterState",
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

TEST_F(SdkSymbols, LinkTransferCodesAndPicturesHaveCLinkage) {
    const char* names[] = {
        "SetDevname", "SetDevVIDPID", "SetUsbportauto", "SetPrintermodel", "SetPrintSleep",
        "ReadConfig", "SetInit", "SetClose", "SetClean", "PrintTransmit", "GetTransmit",
        "PrintString", "PrintPdf417", "PrintQrcode", "PrintQrcodeII", "PrintRemainQR",
        "PrintDiskbmpfile", "PrintDiskimgfile", "SetNvbmp", "PrintNvbmp", "PrintStringUtf8",
        "PrintPictureFile", "PrintPicturePixels",
        // several printers
        "OpenPrinterHandle", "ClosePrinterHandle", "SetCurrentPrinter", "GetCurrentPrinter"};
    for (const char* name : names)
        EXPECT_TRUE(Exports(name)) << name;
}

TEST_F(SdkSymbols, ConnectionStateIsExportedData) {
    // dlsym finds functions and variables alike, so this proves that the names exist, not their
    // types or sizes. Global variables outside a namespace keep their plain names in the Itanium
    // C++ ABI, with or without extern "C".
    const char* names[] = {"m_iDevType",
                           "m_cDevName",
                           "m_iVID",
                           "m_iPID",
                           "m_iBaudrate",
                           "m_Timeout",
                           "m_bInEndpointAddress",
                           "m_bOutEndpointAddress",
                           "MostPerWrSize",
                           "MostPerWrSizeDelay",
                           "m_DevPort",
                           "m_ifl",
                           "m_usb_handle",
                           "m_ctx",
                           "m_b_recv",
                           "m_bUsbThread",
                           "m_threadUSB",
                           "usb_left_handle",
                           "m_iCommmandmode",
                           "m_iPrintermodel",
                           "m_iSleep",
                           "mutex_lock",
                           "pQR_Encode",
                           "header",
                           "Rotation_mode"};
    for (const char* name : names)
        EXPECT_TRUE(Exports(name)) << name;
}

TEST_F(SdkSymbols, BmpBufferReaderCarriesItsParameterTypes) {
    // In the mangled name 12 is the length of GetBMPBuffer, Pc is char*, Pi is int*, S0_ repeats
    // that int*, and Ph is unsigned char*. Changing a parameter type changes the name and fails
    // here.
    EXPECT_TRUE(Exports("_Z12GetBMPBufferPcPiS0_Ph"));
    // The plain name must be absent: giving the function C linkage would export this name in place
    // of the mangled one.
    EXPECT_FALSE(Exports("GetBMPBuffer"));
}

TEST_F(SdkSymbols, CutterModeAndMarkOffsetCarryTheirParameterType) {
    // 13 is the length of the name and the final i stands for its one int parameter.
    EXPECT_TRUE(Exports("_Z13SetCutterModei"));
    EXPECT_TRUE(Exports("_Z13SetMarkoffseti"));
    EXPECT_FALSE(Exports("SetCutterMode"));
    EXPECT_FALSE(Exports("SetMarkoffset"));
}

} // namespace
