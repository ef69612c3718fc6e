// DataMatrix symbols encoded by libdmtx (ASCII scheme, smallest square symbol that fits) and
// emitted as one GS v 0 raster of the rendered image.
#include "c_boundary.h"
#include "orvelprintdata1.h"
#include "print_buffer.h"
#include "raster/gs_v0_raster.h"

#include <dmtx.h>

#include <cstring>
#include <vector>

namespace {

constexpr int kSmallestModuleSize = 2;
// libdmtx draws 10 white dots all round a square symbol of 10 to 144 modules a side, and each
// raster row carries at least one bit more than the image. The raster must fit the printer's
// 576-dot line, rows of at most 72 bytes, so the image may be at most 575 dots wide. That also
// bounds what libdmtx allocates for drawing (575 x 575 pixels of 3 bytes) and the command
// (8 + 575 x 72 bytes).
constexpr int kMargin = 10;
constexpr int kSmallestSymbolModules = 10;
constexpr int kLargestSymbolModules = 144;
constexpr int kLineDots = 576;
constexpr int kLargestImageWidth = kLineDots - 1;
// Above this even the smallest symbol is too wide.
constexpr int kLargestModuleSize = (kLargestImageWidth - 2 * kMargin) / kSmallestSymbolModules;

long long ImageWidth(long long modules, int moduleSize) {
    return 2 * kMargin + modules * moduleSize;
}

// Owns one libdmtx encoder for the length of a build.
class DataMatrixEncoder {
  public:
    DataMatrixEncoder() : encoder_(dmtxEncodeCreate()) {}
    ~DataMatrixEncoder() {
        if (encoder_ != nullptr) dmtxEncodeDestroy(&encoder_);
    }
    DataMatrixEncoder(const DataMatrixEncoder&) = delete;
    DataMatrixEncoder& operator=(const DataMatrixEncoder&) = delete;

    // libdmtx's defaults stay (ASCII, square automatic size, margin 10, 24-bit RGB); only the
    // module size changes. Returns the drawn image, or null: the encoder's own result is not
    // needed, no image (or no encoder) means failure.
    DmtxImage* Encode(const char* text, int moduleSize) {
        if (encoder_ == nullptr) return nullptr;
        dmtxEncodeSetProp(encoder_, DmtxPropModuleSize, moduleSize);
        dmtxEncodeDataMatrix(encoder_, static_cast<int>(std::strlen(text)),
                             reinterpret_cast<unsigned char*>(const_cast<char*>(text)));
        return encoder_->image != nullptr && encoder_->image->pxl != nullptr ? encoder_->image
                                                                             : nullptr;
    }

  private:
    DmtxEncode* encoder_;
};

// One bit per pixel (1 where the pixel's first byte is 0, i.e. dark), bit 7 leftmost, rows of
// width / 8 + 1 bytes: always at least one zero bit after the last pixel of a row.
std::vector<unsigned char> PackDarkPixels(DmtxImage* image, int width, int height,
                                          int bytesPerRow) {
    const int pixelBytes = dmtxImageGetProp(image, DmtxPropBytesPerPixel);
    const int rowBytes = dmtxImageGetProp(image, DmtxPropRowSizeBytes);
    std::vector<unsigned char> rows(static_cast<size_t>(bytesPerRow) * height, 0);
    for (int y = 0; y < height; ++y) {
        const unsigned char* source = image->pxl + static_cast<size_t>(rowBytes) * y;
        unsigned char* target = rows.data() + static_cast<size_t>(bytesPerRow) * y;
        for (int x = 0; x < width; ++x)
            if (source[static_cast<size_t>(pixelBytes) * x] == 0)
                target[x / 8] |= static_cast<unsigned char>(0x80 >> (x % 8));
    }
    return rows;
}

// True when the image of text at moduleSize fits the line. Where that depends on the symbol,
// the text is first drawn at one dot per module: libdmtx chooses the symbol from the text
// alone, so this learns its side without drawing a picture that would not fit. False also when
// libdmtx makes no symbol of the text.
bool ImageFitsTheLine(const char* text, int moduleSize) {
    if (ImageWidth(kLargestSymbolModules, moduleSize) <= kLargestImageWidth) return true;
    DataMatrixEncoder probe;
    DmtxImage* image = probe.Encode(text, 1);
    if (image == nullptr) return false;
    const int modules = dmtxImageGetProp(image, DmtxPropWidth) - 2 * kMargin;
    return ImageWidth(modules, moduleSize) <= kLargestImageWidth;
}

} // namespace

extern "C" int Data1PrintDataMatrix(const char* text, int moduleSize) {
    return GuardedBuild([&] {
        if (text == nullptr || moduleSize < kSmallestModuleSize) return kBuildFailed;
        if (moduleSize > kLargestModuleSize || !ImageFitsTheLine(text, moduleSize))
            return kBuildFailed;
        DataMatrixEncoder encoder;
        DmtxImage* image = encoder.Encode(text, moduleSize);
        // Too much data for the largest square symbol, or nothing encodable.
        if (image == nullptr) return kBuildFailed;
        const int width = dmtxImageGetProp(image, DmtxPropWidth);
        const int height = dmtxImageGetProp(image, DmtxPropHeight);
        const int bytesPerRow = width / 8 + 1;
        if (width <= 0 || height <= 0 || width > kLargestImageWidth || height > kLargestImageWidth)
            return kBuildFailed;

        const std::vector<unsigned char> rows = PackDarkPixels(image, width, height, bytesPerRow);
        std::vector<unsigned char> command;
        command.reserve(kGsV0HeaderSize + rows.size());
        AppendGsV0Raster(command, rows.data(), bytesPerRow, height);
        return ReplacePrintData(command.data(), static_cast<int>(command.size()));
    });
}
