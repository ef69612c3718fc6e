// Process-wide settings of the image conversion library, exported as data symbols.
#ifndef ORVEL_IMAGECONV_CONVERSION_SETTINGS_H
#define ORVEL_IMAGECONV_CONVERSION_SETTINGS_H

#include "monobmp.h" // GrayAlgorithm and the settings' declarations with C linkage

#endif
