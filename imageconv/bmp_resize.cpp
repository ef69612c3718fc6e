#include "bmp_resize.h"

#include "bmp_record.h"
#include "c_boundary.h"
#include "conversion_settings.h"
#include "fileio/regular_file.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace {

constexpr double kKernelA = -0.25;

// A new side trunc(side * zoom + 0.5), or -1 when it cannot be held (too large, NaN, infinite).
long NewSide(size_t side, double zoom) {
    double scaled = std::trunc(static_cast<double>(side) * zoom + 0.5);
    if (!(scaled >= 0.0 && scaled <= kBmpRecordMaxSide)) return -1;
    return static_cast<long>(scaled);
}

long ClampIndex(long index, long size) {
    return index < 0 ? 0 : (index >= size ? size - 1 : index);
}

float ClampChannel(float sum) {
    return sum <= 0.0f ? 0.0f : (sum >= 255.0f ? 255.0f : sum);
}

// The source picture, w x h pixels of blue, green, red, row after row.
struct SourceCopy {
    std::unique_ptr<unsigned char[]> bytes;
    long width;
    long height;
    const unsigned char* at(long column, long row) const {
        return &bytes[(static_cast<size_t>(row) * width + column) * 3];
    }
};

// Where output column (or row) n falls in the source: its base pixel, whether it falls on the
// base exactly, and the four weights and source indices of its neighbourhood, -1 to +2 around
// the base. Indices outside the source take the nearest edge pixel.
struct AxisStep {
    long base;
    bool exact;
    float weight[4];
    long index[4];
};

// A new side of at least 1 implies a source side of at least 1 and n / zoom < side.
AxisStep StepFor(long n, double zoom, long side) {
    AxisStep step;
    double position = n / zoom;
    step.base = static_cast<long>(position);
    step.exact = position - step.base == 0.0 && step.base < side;
    float f = static_cast<float>(position - step.base);
    const float at[4] = {f + 1.0f, f, 1.0f - f, 2.0f - f};
    for (int k = 0; k < 4; ++k) {
        step.weight[k] = static_cast<float>(_getSX(at[k]));
        step.index[k] = ClampIndex(step.base - 1 + k, side);
    }
    return step;
}

std::vector<AxisStep> StepsFor(long count, double zoom, long side) {
    std::vector<AxisStep> steps;
    steps.reserve(count);
    for (long n = 0; n < count; ++n)
        steps.push_back(StepFor(n, zoom, side));
    return steps;
}

// One output pixel from its 4 x 4 neighbourhood.
void Interpolate(const SourceCopy& src, const AxisStep& col, const AxisStep& row,
                 unsigned char* out) {
    float sum[3] = {0.0f, 0.0f, 0.0f};
    for (int k = 0; k < 4; ++k) {
        float column[3] = {0.0f, 0.0f, 0.0f};
        for (int l = 0; l < 4; ++l) {
            const unsigned char* p = src.at(col.index[k], row.index[l]);
            for (int ch = 0; ch < 3; ++ch)
                column[ch] += row.weight[l] * p[ch];
        }
        // The running sums are clamped after every column, not only at the end.
        for (int ch = 0; ch < 3; ++ch)
            sum[ch] = ClampChannel(sum[ch] + col.weight[k] * column[ch]);
    }
    for (int ch = 0; ch < 3; ++ch)
        out[ch] = static_cast<unsigned char>(sum[ch]);
}

void ReleaseRecord(tagBITMAPINFO* rec) {
    if (rec == nullptr) return;
    free(rec->fileHeader);
    free(rec->infoHeader);
    free(rec);
}

struct RecordReleaser {
    void operator()(tagBITMAPINFO* rec) const { ReleaseRecord(rec); }
};
using RecordPtr = std::unique_ptr<tagBITMAPINFO, RecordReleaser>;

bool IsZero(double v) {
    return v == 0.0;
} // NaN counts as non-zero

int SaveResult(tagBITMAPINFO* rec, const char* dst) {
    return savePicture(rec, const_cast<char*>(dst)) == -1 ? 0 : 1;
}

int ZoomAndSave(tagBITMAPINFO* rec, double zx, double zy, const char* dst) {
    if (threeOrderZoom_2(rec, zx, zy) == -1) return 0;
    return SaveResult(rec, dst);
}

void Prompt(const char* text) {
    fputs(text, stdout);
    fflush(stdout);
}

// Asks on the standard output what to do and reads the answers from the standard input.
int ResizeByDialogue(tagBITMAPINFO* rec, const char* src, const char* dst) {
    Prompt(" direct  width and height  you want resize the bitmap please input 1 \n"
           "input the times of the orgin   width and height  you want resize the bitmap please "
           "input 2 \n"
           " keep the orgin size  please input  3 \n");
    int answer = 0;
    if (scanf("%d", &answer) != 1) return SaveResult(rec, dst);
    switch (answer) {
    case 1: {
        int height = 0, width = 0;
        Prompt("input you the height\n...");
        if (scanf("%d", &height) != 1) return 0;
        Prompt("input you the width...\n");
        if (scanf("%d", &width) != 1) return 0;
        threeOrderZoom_1(rec, static_cast<unsigned>(width), static_cast<unsigned>(height));
        return 0; // explicit sizes are not provided
    }
    case 2: {
        double zx = 0.0, zy = 0.0;
        Prompt("input zoom width times \n ");
        if (scanf("%lf", &zx) != 1) return 0;
        Prompt("input zoom height  times \n ");
        if (scanf("%lf", &zy) != 1) return 0;
        return ZoomAndSave(rec, zx, zy, dst);
    }
    case 3:
        return BmpResizeCopyFile(src, dst);
    default:
        return SaveResult(rec, dst);
    }
}

} // namespace

double _getSX(double x) {
    const double a = kKernelA;
    double ax = std::fabs(x);
    double ax2 = ax * ax;
    double ax3 = ax2 * ax;
    if (ax <= 1.0) return (a + 2.0) * ax3 - (a + 3.0) * ax2 + 1.0;
    if (ax <= 2.0) return a * ax3 - 5.0 * a * ax2 + 8.0 * a * ax - 4.0 * a;
    return 0.0;
}

int threeOrderZoom_1(tagBITMAPINFO* /*rec*/, unsigned int /*width*/, unsigned int /*height*/) {
    return -1;
}

int threeOrderZoom_2(tagBITMAPINFO* rec, double zx, double zy) {
    if (std::isnan(zx) || std::isnan(zy) || zx < 0.0 || zy < 0.0) return -1;
    if (!BmpRecordUsable(rec)) return -1;
    SourceCopy src{nullptr, rec->infoHeader->biWidth, rec->infoHeader->biHeight};
    long newWidth = NewSide(src.width, zx);
    long newHeight = NewSide(src.height, zy);
    if (newWidth < 0 || newHeight < 0) return -1;
    if (newWidth != 0 && newHeight != 0 &&
        !ImagePixelsAllowed(static_cast<uint64_t>(newWidth), static_cast<uint64_t>(newHeight)))
        return -1;

    size_t rowBytes = static_cast<size_t>(src.width) * 3;
    size_t sourceBytes = rowBytes * src.height;
    std::vector<AxisStep> columns, rows;
    const bool planned = ReturnOnThrow(false, [&] {
        columns = StepsFor(newWidth, zx, src.width);
        rows = StepsFor(newHeight, zy, src.height);
        return true;
    });
    if (!planned) return -1;
    src.bytes.reset(new (std::nothrow) unsigned char[sourceBytes == 0 ? 1 : sourceBytes]);
    if (!src.bytes) return -1;
    for (long r = 0; r < src.height; ++r) {
        memcpy(&src.bytes[r * rowBytes], rec->pixels[r], rowBytes);
        memset(rec->pixels[r], 0, rowBytes);
    }

    for (long i = 0; i < newHeight; ++i) {
        const AxisStep& row = rows[i];
        for (long j = 0; j < newWidth; ++j) {
            const AxisStep& col = columns[j];
            unsigned char* out = rec->pixels[i][j];
            if (col.exact && row.exact)
                memcpy(out, src.at(col.base, row.base), 3);
            else
                Interpolate(src, col, row, out);
        }
    }
    rec->infoHeader->biWidth = static_cast<int32_t>(newWidth);
    rec->infoHeader->biHeight = static_cast<int32_t>(newHeight);
    return 0;
}

int BmpResizeCopyFile(const char* src, const char* dst) {
    RegularFile in(src); // a FIFO or a device would block or never end
    return in.get() != nullptr && CopyWholeFile(in.get(), dst) ? 1 : 0;
}

int BmpResize(const char* src, const char* dst) {
    if (src == nullptr || dst == nullptr) return 0;
    RecordPtr rec(static_cast<tagBITMAPINFO*>(calloc(1, sizeof(tagBITMAPINFO))));
    if (!rec) return 0;
    if (readBMP(rec.get(), const_cast<char*>(src)) == -1) return 0;

    const bool sizeZero = ResizeWidth == 0 && ResizeHeight == 0;
    const bool sizeSet = ResizeWidth != 0 && ResizeHeight != 0;
    const bool zoomZero = IsZero(ResizezoomX) && IsZero(ResizezoomY);
    const bool zoomSet = !IsZero(ResizezoomX) && !IsZero(ResizezoomY);
    if (sizeZero && zoomZero && DoNoResizeg == 0) return ResizeByDialogue(rec.get(), src, dst);
    if (sizeSet && zoomZero && DoNoResizeg == 0) {
        threeOrderZoom_1(rec.get(), ResizeWidth, ResizeHeight);
        return 0; // explicit sizes are not provided
    }
    if (sizeZero && zoomSet && DoNoResizeg == 0)
        return ZoomAndSave(rec.get(), ResizezoomX, ResizezoomY, dst);
    if (sizeZero && zoomZero && DoNoResizeg == 1) return BmpResizeCopyFile(src, dst);
    return SaveResult(rec.get(), dst);
}
