// Otsu's threshold on a 256-level histogram, in single precision. A threshold that leaves one
// class empty divides 0 by 0; the NaN never compares greater, so it is never chosen.
#include "otsu_threshold.h"

#include "conversion_settings.h"

int otsu(int width, int height, int stride, unsigned char* data) {
    if (width <= 0 || height <= 0 || data == nullptr) return 0;
    long long hist[256] = {};
    for (int row = 0; row < height; ++row) {
        const unsigned char* line = data + static_cast<long long>(row) * stride;
        for (int column = 0; column < width; ++column)
            ++hist[line[column]];
    }
    return OtsuOfHistogram(hist, static_cast<long long>(width) * height);
}

int OtsuOfHistogram(const long long hist[256], long long count) {
    if (count <= 0) return 0;
    const float pixels = static_cast<float>(count);
    float p[256];
    for (int i = 0; i < 256; ++i)
        p[i] = static_cast<float>(hist[i]) / pixels;

    int best = 0;
    float maxVar = 0.0f;
    for (int t = 0; t < 256; ++t) {
        float w0 = 0.0f, s0 = 0.0f, w1 = 0.0f, s1 = 0.0f;
        for (int i = 0; i <= t; ++i) {
            w0 += p[i];
            s0 += static_cast<float>(i) * p[i];
        }
        for (int i = t + 1; i < 256; ++i) {
            w1 += p[i];
            s1 += static_cast<float>(i) * p[i];
        }
        const float mu0 = s0 / w0, mu1 = s1 / w1, mu = s0 + s1;
        const float d0 = mu0 - mu, d1 = mu1 - mu;
        const float variance = w0 * (d0 * d0) + w1 * (d1 * d1);
        if (variance > maxVar) { // ties keep the lowest t
            maxVar = variance;
            best = t;
        }
    }
    return best;
}
