// libmonobmp's exported names, letter for letter: the four entry points and the settings with
// C linkage, the inner steps with their parameter types.
#include <dlfcn.h>
#include <gtest/gtest.h>

namespace {

// The handle confines the lookups to this library and what it loads. A mangled name spells out its
// parameter types, so changing a signature makes its lookup fail here: _Z13ResizeBMPSizejjddb
// stands for two unsigned ints, two doubles and a bool.
TEST(MonoBmpSymbols, EntryPointsSettingsAndInnerSteps) {
    // RTLD_NOW makes an unresolved function fail the load here, with its reason in dlerror(). The
    // assertion must stop the test on a null handle, because dlsym would take null as the global
    // search scope.
    void* library = dlopen(ORVEL_LIB_DIR "/libmonobmp.so", RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    const char* names[] = {
        // C linkage
        "OneBitDllOneBitImgConvet", "OneBitDllsetBinarizationThreshHold", "OneBitDllResizeBMPSize",
        "OneBitDllResizeBMPSize2Zero", "OneBitDllsetMaxImagePixels", "OneBitDllsetDitherMethod",
        "OneBitDllsetFitWidth", "OneBitDllDitherCreate", "OneBitDllDitherRow",
        "OneBitDllDitherFree", "OneBitDllPictureToBmp", "OneBitDllPictureRows",
        "OneBitDllPixelsRows", "OneBitDllPictureMessage", "gThreshHold", "gUsedOtsu", "gAlgorithm",
        "ResizeWidth", "ResizeHeight", "ResizezoomX", "ResizezoomY", "DoNoResizeg", "gDitherMethod",
        "gFitWidth",
        // without C linkage
        "_Z15OneBitImgConvetPKcS0_", "_Z9ImageTypePKc", "_Z25setBinarizationThreshHoldh",
        "_Z16setGrayAlgorithm13GrayAlgorithm", "_Z11setUsedOtsub", "_Z13ResizeBMPSizejjddb",
        "_Z18ResizeBMPSize2Zerov", "_Z17setMaxImagePixelsm", "_Z15setDitherMethod12DitherMethod",
        "_Z11setFitWidthj", "_Z16OneBitBmpConvertPKcS0_", "_Z8RGB2GrayPhhhh13GrayAlgorithm",
        "_Z15RGB2GrayTypicalPhhhh", "_Z4otsuiiiPh", "_Z7readBMPP13tagBITMAPINFOPc",
        "_Z11savePictureP13tagBITMAPINFOPc", "_Z6_getSXd", "_Z16threeOrderZoom_2P13tagBITMAPINFOdd",
        "_Z9BmpResizePKcS0_"};
    for (const char* name : names)
        EXPECT_NE(dlsym(library, name), nullptr) << name;
    // The name without its parameter types must be absent, which shows that ImageType did not gain
    // C linkage.
    EXPECT_EQ(dlsym(library, "ImageType"), nullptr);
    dlclose(library);
}

} // namespace
