// Pictures in one call: a picture file, or pixels in memory, through libmonobmp's streaming
// path. Rows come top first; each band is sent as one GS v 0 command once it is full, so a call
// holds one band whatever the picture's height. Decoding runs without the printer's lock, which
// is held only while a band goes out; nothing goes out before the first band is whole, so a
// picture refused from its header or its first rows sends nothing.
#include "commands/bitmap_link_sending.h"
#include "commands/sibling_library.h"
#include "connection/c_boundary.h"
#include "connection/link_state.h"
#include "imageconv/include/monobmp.h"
#include "orvelprintsdk.h"

#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <functional>
#include <vector>

namespace {

constexpr const char* kConverterLibraryName = "/libmonobmp.so";
constexpr const char* kMsgDlopenError = "dlopen error";
constexpr int kPrinterLineDots = 576; // the fit of a width of 0
constexpr int kWidestFit = 65535;

using PictureRowsFunction = int (*)(const char*, int, unsigned int, OneBitDllRowsFunction, void*);
using PixelsRowsFunction = int (*)(const unsigned char*, int, int, size_t, int, int, unsigned int,
                                   OneBitDllRowsFunction, void*);

// Collects rows into a band and sends each full band (the last may be shorter).
class BandSender {
  public:
    explicit BandSender(RasterBanding banding) : banding_(banding) {}

    // One row from libmonobmp; false ends the picture.
    bool Take(const unsigned char* dots, int row, int width, int height) {
        const int bytesPerRow = (width + 7) / 8;
        if (rows_.empty()) rows_.resize(static_cast<size_t>(bytesPerRow) * banding_.bandRows);
        std::memcpy(rows_.data() + static_cast<size_t>(held_) * bytesPerRow, dots, bytesPerRow);
        ++held_;
        if (held_ < banding_.bandRows && row + 1 < height) return true;
        int sent = 1;
        {
            ApiLock lock;
            sent = SendRasterForLink(rows_.data(), bytesPerRow, held_);
        }
        held_ = 0;
        result_ = sent;
        if (sent != 0) linkFailed_ = true;
        return sent == 0 || !banding_.stopAtFailure;
    }

    // The call's result from what libmonobmp returned.
    int Result(int picture) const {
        if (picture == OneBitDllPictureDone) return result_;
        if (linkFailed_) return 1;
        // Stopped without a failed band: the row could not be taken (no memory for the band).
        return picture == OneBitDllPictureStopped ? OneBitDllPictureNoMemory : picture;
    }

  private:
    RasterBanding banding_;
    std::vector<unsigned char> rows_;
    int held_ = 0;
    int result_ = 1;
    bool linkFailed_ = false;
};

int TakeRow(void* context, const unsigned char* dots, int row, int width, int height) {
    BandSender* sender = static_cast<BandSender*>(context);
    return Guarded(0, [&] { return sender->Take(dots, row, width, height) ? 1 : 0; });
}

RasterBanding CurrentBanding() {
    ApiLock lock;
    return RasterBandingForLink();
}

// A width of 0 fits to the printer line; a narrower picture is never scaled.
unsigned int FitDots(int width) {
    return static_cast<unsigned int>(width == 0 ? kPrinterLineDots : width);
}

// Opens libmonobmp from the SDK's folder, runs stream with the entry point named entry and
// closes it again. 1 when the library or the entry point is missing.
template <typename Function>
int WithStreamingEntry(const char* entry, const std::function<int(Function)>& stream) {
    const std::string libraryPath = SiblingLibraryPath(kConverterLibraryName);
    if (libraryPath.empty()) return 1;
    void* library = dlopen(libraryPath.c_str(), RTLD_LAZY);
    if (library == nullptr) {
        fputs(kMsgDlopenError, stdout);
        fflush(stdout);
        return 1;
    }
    auto function = reinterpret_cast<Function>(dlsym(library, entry));
    const int result = function == nullptr ? 1 : stream(function);
    dlclose(library);
    return result;
}

} // namespace

extern "C" int PrintPictureFile(const char* path, int method, int width) {
    if (path == nullptr || width < 0 || width > kWidestFit) return OneBitDllPictureBadArgument;
    return Guarded(1, [&] {
        BandSender sender(CurrentBanding());
        return WithStreamingEntry<PictureRowsFunction>(
            "OneBitDllPictureRows", [&](PictureRowsFunction rows) {
                return sender.Result(rows(path, method, FitDots(width), TakeRow, &sender));
            });
    });
}

extern "C" int PrintPicturePixels(const unsigned char* pixels, int width, int height, size_t stride,
                                  int format, int method, int width_to_fit) {
    if (pixels == nullptr || width_to_fit < 0 || width_to_fit > kWidestFit)
        return OneBitDllPictureBadArgument;
    return Guarded(1, [&] {
        BandSender sender(CurrentBanding());
        return WithStreamingEntry<PixelsRowsFunction>(
            "OneBitDllPixelsRows", [&](PixelsRowsFunction rows) {
                return sender.Result(rows(pixels, width, height, stride, format, method,
                                          FitDots(width_to_fit), TakeRow, &sender));
            });
    });
}
