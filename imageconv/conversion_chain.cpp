// The conversion chain: probe the type, make a 24-bit (or gray 8-bit) BMP from a JPEG or PNG
// in the working directory, binarise it into the destination, remove the intermediate file.
#include "bmp_format.h"
#include "c_boundary.h"
#include "conversion_messages.h"
#include "conversion_settings.h"
#include "conversion_steps.h"
#include "fileio/regular_file.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr const char* kJpegStem = "testjpg_Middle";
constexpr const char* kPngStem = "testPNG_Middle";
constexpr int kSuffixLength = 4; // ".bmp"

// The intermediate BMP: created exclusively under a fresh name that begins with the stem (so a
// link planted under any name is never followed, and conversions running side by side in one
// folder each have their own), written and read back through the descriptor it was created
// with, and removed when it goes out of scope.
class Intermediate {
  public:
    explicit Intermediate(const char* stem) {
        snprintf(name_, sizeof name_, "%s-XXXXXX.bmp", stem);
        const int fd = mkostemps(name_, kSuffixLength, O_CLOEXEC);
        if (fd < 0) return;
        created_ = true;
        file_.reset(fdopen(fd, "w+b"));
        if (!file_) close(fd);
    }
    ~Intermediate() {
        file_.reset();
        if (created_) unlink(name_);
    }
    Intermediate(const Intermediate&) = delete;
    Intermediate& operator=(const Intermediate&) = delete;
    FILE* file() const { return file_.get(); }
    const char* name() const { return name_; }

  private:
    char name_[64];
    bool created_ = false;
    OwnedFile file_;
};

int Binarise(const Intermediate& intermediate, const char* dst) {
    return OneBitBmpConvertFile(intermediate.file(), dst) == 1 ? 1 : 0;
}

int ConvertJpeg(const char* src, const char* dst) {
    RegularFile in(src);
    if (in.get() == nullptr) {
        fprintf(stderr, kMsgCannotOpenFormat, src);
        return 0;
    }
    Intermediate intermediate(kJpegStem);
    if (intermediate.file() == nullptr) {
        fprintf(stderr, kMsgCannotOpenFormat, intermediate.name());
        return 0;
    }
    if (DecodeJpegToBmp(in.get(), intermediate.file()) != 0) return 0;
    return Binarise(intermediate, dst);
}

int ConvertPng(const char* src, const char* dst) {
    RegularFile in(src);
    if (in.get() == nullptr) return 0;
    Intermediate intermediate(kPngStem);
    if (intermediate.file() == nullptr) {
        fputs(kMsgPngBmpOpen, stdout);
        return 0;
    }
    if (DecodePngToBmp(in.get(), intermediate.file(), nullptr) != 0) return 0;
    return Binarise(intermediate, dst);
}

} // namespace

int OneBitImgConvet(const char* src, const char* dst) {
    if (src == nullptr || dst == nullptr) return 0;
    switch (ImageType(src)) {
    case 0:
        return ConvertJpeg(src, dst);
    case 1:
        return ConvertPng(src, dst);
    case 2:
        return OneBitBmpConvert(src, dst) == 1 ? 1 : 0;
    default:
        return 0;
    }
}

extern "C" int OneBitDllOneBitImgConvet(const char* src, const char* dst) {
    return ReturnOnThrow(0, [src, dst] { return OneBitImgConvet(src, dst); });
}
