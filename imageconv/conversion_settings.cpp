/*
 * Defines the shared settings with C linkage; with these starting values BmpResize asks on
 * standard input what to do.
 */
#include "conversion_settings.h"

extern "C" {
unsigned char gThreshHold = 140;
unsigned char gUsedOtsu = 1;
GrayAlgorithm gAlgorithm = Typical;
uint32_t ResizeWidth = 0;
uint32_t ResizeHeight = 0;
double ResizezoomX = 0.0;
double ResizezoomY = 0.0;
unsigned char DoNoResizeg = 0;
DitherMethod gDitherMethod = DitherThreshold;
uint32_t gFitWidth = 0;
}
