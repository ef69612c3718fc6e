// The exported picture functions: a file probed by its first bytes and streamed by its decoder,
// or pixels in memory, to the caller's rows function or a 1-bit BMP; and their results in words.
#include "c_boundary.h"
#include "conversion_settings.h"
#include "fileio/regular_file.h"
#include "picture_gray.h"
#include "picture_stream.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

enum class FileKind { Jpeg, Png, Bmp, Other };

// Reads at most eight bytes, then rewinds so that the decoder starts again at byte 0. `got` guards
// each test: a shorter file leaves zeros in `head` and must not match on them. BMP is taken on two
// bytes alone, so any file that starts with "BM" goes to StreamBmp.
FileKind Probe(FILE* f) {
    unsigned char head[8] = {};
    const size_t got = fread(head, 1, sizeof head, f);
    rewind(f);
    static const unsigned char png[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (got >= 3 && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF) return FileKind::Jpeg;
    if (got == 8 && memcmp(head, png, 8) == 0) return FileKind::Png;
    if (got >= 2 && head[0] == 'B' && head[1] == 'M') return FileKind::Bmp;
    return FileKind::Other;
}

// DitherThreshold diffuses no error, so it is tested by itself. This is the gate before
// OneBitStep, which has no test of its own and would threshold any method that DiffusesError
// denies.
bool KnownMethod(int method) {
    return method == DitherThreshold || DiffusesError(method);
}

// The arguments are checked before the file is opened. gAlgorithm is read once, into the request,
// so one formula serves the whole picture.
int StreamFile(const char* src, int method, uint32_t width, RowOutput& out) {
    if (src == nullptr || !KnownMethod(method)) return OneBitDllPictureBadArgument;
    RegularFile in(src); // a FIFO or a device would block or never end
    if (in.get() == nullptr) return OneBitDllPictureCannotRead;
    const PictureRequest request{method, width, gAlgorithm};
    switch (Probe(in.get())) {
    case FileKind::Jpeg:
        return StreamJpeg(in.get(), request, out);
    case FileKind::Png:
        return StreamPng(in.get(), request, out);
    case FileKind::Bmp:
        return StreamBmp(in.get(), request, out);
    default:
        return OneBitDllPictureNotAPicture;
    }
}

// Whatever is neither gray nor RGB becomes Rgba, so the format must already be checked, as
// OneBitDllPixelsRows does.
PixelLayout LayoutOfFormat(int format) {
    return format == OneBitDllPixelsGray  ? PixelLayout::Gray
           : format == OneBitDllPixelsRgb ? PixelLayout::Rgb
                                          : PixelLayout::Rgba;
}

// Takes the rows from the top, `stride` bytes apart, so padding after a row's pixels is skipped.
// The first status other than Done, a stop by the rows function included, ends the loop and leaves
// finish() uncalled.
int StreamPixels(const unsigned char* pixels, int width, int height, size_t stride, int format,
                 const PictureRequest& request, RowOutput& out) {
    const PictureSize stored{width, height};
    const PictureSize fitted = FittedStoredSize(stored, kUpright, request.fitWidth);
    if (fitted.width != width && !FitSumsHold(width, height)) return OneBitDllPictureTooLarge;
    const PixelLayout layout = LayoutOfFormat(format);
    const GrayMaker maker(request.formula);
    // Empty for gray pixels: their rows go to the picture straight from the caller's memory.
    std::vector<unsigned char> gray(layout == PixelLayout::Gray ? 0 : static_cast<size_t>(width));
    PrintedPicture picture(stored, fitted, kUpright, request.method, out);
    int status = picture.begin();
    for (int y = 0; y < height && status == OneBitDllPictureDone; ++y) {
        const unsigned char* row = pixels + static_cast<size_t>(y) * stride;
        if (layout != PixelLayout::Gray) {
            maker.row(layout, row, width, gray.data());
            row = gray.data();
        }
        status = picture.take(row);
    }
    return status == OneBitDllPictureDone ? picture.finish() : status;
}

// snprintf, not std::to_string: that one's digit table is a unique symbol, which would keep the
// library loaded after the SDK's dlclose and its settings with it.
std::string Grouped(uint64_t n) {
    // The largest 64-bit number has 20 digits, which leaves room for the terminator.
    char text[24];
    std::snprintf(text, sizeof text, "%llu", static_cast<unsigned long long>(n));
    const std::string digits = text;
    std::string out;
    for (size_t i = 0; i < digits.size(); ++i) {
        // A comma goes in where a multiple of three digits remains: 1234567 gets one before i = 1
        // (6 left) and i = 4 (3 left), giving 1,234,567. Without i > 0, 123456 would start with a
        // comma.
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

std::string MessageOf(int result) {
    switch (result) {
    case OneBitDllPictureDone:
        return "done";
    case OneBitDllPictureNotAPicture:
        return "not a picture (not JPEG, PNG or BMP)";
    case OneBitDllPictureCannotRead:
        return "cannot be read";
    case OneBitDllPictureCorrupt:
        return "corrupt";
    case OneBitDllPictureCutShort:
        return "cut short";
    case OneBitDllPictureTooLarge:
        return "more than " + Grouped(MaxImagePixels()) + " pixels";
    case OneBitDllPictureUnsupported:
        return "a kind of picture not read";
    case OneBitDllPictureCannotWrite:
        return "cannot write the 1-bit BMP";
    case OneBitDllPictureNoMemory:
        return "out of memory";
    case OneBitDllPictureStopped:
        return "stopped";
    case OneBitDllPictureBadArgument:
        return "bad argument";
    default:
        return "unknown result";
    }
}

} // namespace

// BmpFileOutput opens dst in begin(), which the decoders reach after the probe, so a source that
// is not a picture leaves an existing dst as it was.
int OneBitDllPictureToBmp(const char* src, const char* dst, int method, unsigned int width) {
    if (dst == nullptr) return OneBitDllPictureBadArgument;
    // An exception, such as a failed vector allocation, becomes a result here instead of crossing
    // into a C caller.
    return ReturnOnThrow<int>(OneBitDllPictureNoMemory, [&] {
        BmpFileOutput out(dst);
        return StreamFile(src, method, width, out);
    });
}

// `context` is handed to `rows` untouched. A zero from `rows` ends the decoding with
// OneBitDllPictureStopped.
int OneBitDllPictureRows(const char* src, int method, unsigned int width,
                         OneBitDllRowsFunction rows, void* context) {
    if (rows == nullptr) return OneBitDllPictureBadArgument;
    return ReturnOnThrow<int>(OneBitDllPictureNoMemory, [&] {
        RowsFunctionOutput out(rows, context);
        return StreamFile(src, method, width, out);
    });
}

int OneBitDllPixelsRows(const unsigned char* pixels, int width, int height, size_t stride,
                        int format, int method, unsigned int fitWidth, OneBitDllRowsFunction rows,
                        void* context) {
    const bool knownFormat = format == OneBitDllPixelsGray || format == OneBitDllPixelsRgb ||
                             format == OneBitDllPixelsRgba;
    // The format's value doubles as its bytes per pixel. Dividing the stride avoids a product that
    // could overflow: for 100 pixels of 3 bytes, a stride of 300 gives 100 and passes, 299 gives
    // 99 and is refused. knownFormat comes earlier in the chain, so the divisor is never an
    // arbitrary number.
    if (pixels == nullptr || rows == nullptr || width < 1 || height < 1 || !knownFormat ||
        !KnownMethod(method) || stride / static_cast<size_t>(format) < static_cast<size_t>(width))
        return OneBitDllPictureBadArgument;
    return ReturnOnThrow<int>(OneBitDllPictureNoMemory, [&] {
        RowsFunctionOutput out(rows, context);
        return StreamPixels(pixels, width, height, stride, format, {method, fitWidth, gAlgorithm},
                            out);
    });
}

// Returns the full length without the terminator, even when the text is cut: "corrupt" into 4
// bytes writes "cor" and returns 7. A null text or a size of 0 writes nothing, so a caller can ask
// for the length first. An exception gives -1.
int OneBitDllPictureMessage(int result, char* text, size_t size) {
    return ReturnOnThrow<int>(-1, [&] {
        const std::string message = MessageOf(result);
        if (text != nullptr && size > 0) snprintf(text, size, "%s", message.c_str());
        return static_cast<int>(message.size());
    });
}
