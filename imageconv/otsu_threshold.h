// Otsu's threshold from a histogram, so that a picture need not be held whole to get it.
#ifndef ORVEL_IMAGECONV_OTSU_THRESHOLD_H
#define ORVEL_IMAGECONV_OTSU_THRESHOLD_H

// The threshold otsu() gives for a picture of `count` pixels with this histogram of gray levels.
int OtsuOfHistogram(const long long hist[256], long long count);

#endif
