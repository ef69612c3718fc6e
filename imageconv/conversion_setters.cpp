// The setters of the conversion and resize settings, and their exported wrappers.
#include "conversion_settings.h"
#include "error_diffusion.h"

namespace {

// Never 0, since setMaxImagePixels turns 0 into the default.
uint64_t maxImagePixels = kDefaultMaxImagePixels;

bool IsZero(double factor) {
    return factor == 0.0;
} // NaN counts as non-zero

} // namespace

void setBinarizationThreshHold(unsigned char threshold) {
    // A value below 128 is ignored and the previous threshold stays: 127 changes nothing, 128 is
    // taken.
    if (threshold >= 128) gThreshHold = threshold;
}

void setGrayAlgorithm(GrayAlgorithm algorithm) {
    gAlgorithm = algorithm;
}

void setUsedOtsu(bool used) {
    gUsedOtsu = used ? 1 : 0;
}

void setDitherMethod(DitherMethod method) {
    // An unknown method leaves the current one in force. The exported wrapper casts a plain int,
    // so arbitrary numbers do arrive here.
    if (method == DitherThreshold || DiffusesError(method)) gDitherMethod = method;
}

void setFitWidth(unsigned int dots) {
    gFitWidth = dots;
}

void setMaxImagePixels(uint64_t maxPixels) {
    maxImagePixels = maxPixels == 0 ? kDefaultMaxImagePixels : maxPixels;
}

uint64_t MaxImagePixels() {
    return maxImagePixels;
}

// The test for height 0 must come before the division. With the default limit of 64000000 and a
// height of 10000, widths up to 6400 pass.
bool ImagePixelsAllowed(uint64_t width, uint64_t height) {
    // Divided, not multiplied: two 32-bit sides cannot overflow, but the limit is 64-bit.
    return width != 0 && height != 0 && width <= maxImagePixels / height;
}

void ResizeBMPSize2Zero() {
    ResizeWidth = 0;
    ResizeHeight = 0;
    ResizezoomX = 0.0;
    ResizezoomY = 0.0;
    DoNoResizeg = 0;
}

void ResizeBMPSize(unsigned int width, unsigned int height, double zoomX, double zoomY,
                   bool noResize) {
    const bool noSize = width == 0 && height == 0;
    const bool bothSizes = width != 0 && height != 0;
    const bool noZoom = IsZero(zoomX) && IsZero(zoomY);
    const bool bothZooms = !IsZero(zoomX) && !IsZero(zoomY);
    // Only the flag changes here; sizes or factors stored by an earlier call remain.
    if (noSize && noZoom) {
        DoNoResizeg = noResize ? 1 : 0;
    } else if (bothSizes && noZoom) {
        ResizeBMPSize2Zero();
        ResizeWidth = width;
        ResizeHeight = height;
    } else if (noSize && bothZooms) {
        ResizeBMPSize2Zero();
        ResizezoomX = zoomX;
        ResizezoomY = zoomY;
        // The factors stay set beside the flag, so BmpResize skips the zoom and saves the picture
        // as loaded.
        if (zoomX == 1.0 && zoomY == 1.0) DoNoResizeg = 1;
    } else {
        // Mixed requests, such as 800 x 0 or a size together with factors, end up as no resize,
        // and BmpResize then copies the file.
        ResizeBMPSize2Zero();
        DoNoResizeg = 1;
    }
}

extern "C" void OneBitDllsetBinarizationThreshHold(unsigned char threshold) {
    setBinarizationThreshHold(threshold);
}

extern "C" void OneBitDllResizeBMPSize(uint32_t width, uint32_t height, double zoomX, double zoomY,
                                       bool noResize) {
    ResizeBMPSize(width, height, zoomX, zoomY, noResize);
}

extern "C" void OneBitDllsetDitherMethod(int method) {
    setDitherMethod(static_cast<DitherMethod>(method));
}

extern "C" void OneBitDllsetFitWidth(unsigned int dots) {
    setFitWidth(dots);
}

extern "C" void OneBitDllsetMaxImagePixels(uint64_t maxPixels) {
    setMaxImagePixels(maxPixels);
}

extern "C" void OneBitDllResizeBMPSize2Zero(void) {
    ResizeBMPSize2Zero();
}
