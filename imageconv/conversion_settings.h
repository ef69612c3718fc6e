// Process-wide settings of the image conversion library, exported as data symbols.
#ifndef ORVEL_IMAGECONV_CONVERSION_SETTINGS_H
#define ORVEL_IMAGECONV_CONVERSION_SETTINGS_H

#include <cstdint>

// Formula that turns blue, green and red into gray.
enum GrayAlgorithm : int32_t {
    Typical = 0,
    Average = 1,
    InPhotoShop = 2,
    Max = 3,
    MaxMin = 4,
    Min = 5
};

extern "C" {
extern unsigned char gThreshHold; // a gray value >= it becomes white
extern unsigned char gUsedOtsu;   // 1: Otsu's method may raise gThreshHold
extern GrayAlgorithm gAlgorithm;
extern uint32_t ResizeWidth;
extern uint32_t ResizeHeight;
extern double ResizezoomX;
extern double ResizezoomY;
extern unsigned char DoNoResizeg; // 1: the resize command copies without resizing
}

#endif
