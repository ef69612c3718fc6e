// BmpResize on any file: two bytes choose the zoom factors (0 to 2.55; both 0 copies instead),
// the rest is the source file.
#include "conversion_settings.h"
#include "fuzz_input.h"
#include "monobmp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static FuzzFile src("bmp_resize_in");
    static FuzzFile dst("bmp_resize_out");
    FuzzInput in(data, size);
    const double zx = in.byte() / 100.0;
    const double zy = in.byte() / 100.0;
    if (!src.write(in.rest(), in.restSize())) return 0;
    // All settings 0 would ask on the standard input.
    ResizeWidth = 0;
    ResizeHeight = 0;
    ResizezoomX = zx;
    ResizezoomY = zy;
    DoNoResizeg = zx == 0 && zy == 0 ? 1 : 0;
    BmpResize(src.path().c_str(), dst.path().c_str());
    return 0;
}
