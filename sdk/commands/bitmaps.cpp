// Pictures: 1-bit BMP files as GS v 0 raster images, any picture through the image conversion
// library, and the printer's non-volatile bit images (FS q to store, FS p to print).
#include "commands/bitmap_link_sending.h"
#include "commands/command_send.h"
#include "connection/link_state.h"
#include "orvelprintsdk.h"
#include "raster/bmp_raster_rules.h"
#include "raster/byte_order.h"
#include "raster/nv_bit_image.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <string>
#include <unistd.h>
#include <vector>

unsigned char header[kBmpHeaderSize];

namespace {

constexpr long long kNvFileMaxBytes = 1048576;
constexpr size_t kNameListMaxBytes = 1023;
constexpr size_t kLibraryPathBufferSize = 1024;
constexpr const char* kConverterLibraryName = "/libmonobmp.so";
constexpr const char* kConverterEntryName = "OneBitDllOneBitImgConvet";
constexpr const char* kMsgDlopenError = "dlopen error";
constexpr const char* kTempFileName = "/orvelprint-XXXXXX";

using ConvertFunction = int (*)(const char*, const char*);

class InputFile {
  public:
    explicit InputFile(const char* path) : f_(fopen(path, "rb")) {}
    ~InputFile() {
        if (f_ != nullptr) fclose(f_);
    }
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;
    FILE* get() const { return f_; }

  private:
    FILE* f_;
};

// From the first bitmap print on, the whole process ignores SIGTERM.
void IgnoreTerminationSignal() {
    signal(SIGTERM, SIG_IGN);
}

long long FileSize(FILE* f) {
    if (fseek(f, 0, SEEK_END) != 0) return -1;
    long size = ftell(f);
    if (fseek(f, 0, SEEK_SET) != 0) return -1;
    return size;
}

// Reads the header into `header`, then the palette's first byte and the pixel rows, into
// raster rows top first. False when the file is refused; nothing is read past its data.
bool ReadRasterFromOpenFile(FILE* f, long long size, BmpRasterLayout& layout,
                            std::vector<unsigned char>& rows) {
    if (size < static_cast<long long>(kBmpHeaderSize)) return false;
    if (fread(header, 1, kBmpHeaderSize, f) != kBmpHeaderSize) return false;
    if (!ReadBmpRasterLayout(header, static_cast<unsigned long long>(size), layout)) return false;
    const size_t pixelBytes = static_cast<size_t>(layout.bytesPerRow) * layout.height;
    const size_t paletteBytes = kBmpPixelDataOffset - kBmpHeaderSize;
    std::vector<unsigned char> data(paletteBytes + pixelBytes);
    if (fread(data.data(), 1, data.size(), f) != data.size()) return false;
    layout.darkFirst = IsDarkFirstPalette(data[0]);
    rows.resize(pixelBytes);
    BuildBmpRasterRows(layout, data.data() + paletteBytes, rows.data());
    return true;
}

int PrintBmpFile(const char* path) {
    ApiLock lock;
    InputFile file(path);
    if (file.get() == nullptr) return 1;
    IgnoreTerminationSignal();
    BmpRasterLayout layout;
    std::vector<unsigned char> rows;
    if (!ReadRasterFromOpenFile(file.get(), FileSize(file.get()), layout, rows)) return 1;
    return SendRasterForLink(rows.data(), layout.bytesPerRow, layout.height);
}

// The folder of this library's own file with the converter's name appended; empty when the
// path has no '/' or the result does not fit the path buffer.
std::string ConverterLibraryPath() {
    Dl_info info;
    if (dladdr(reinterpret_cast<void*>(&PrintDiskimgfile), &info) == 0 || info.dli_fname == nullptr)
        return std::string();
    std::string own(info.dli_fname);
    size_t slash = own.rfind('/');
    if (slash == std::string::npos) return std::string();
    std::string path = own.substr(0, slash) + kConverterLibraryName;
    if (path.size() >= kLibraryPathBufferSize) return std::string();
    return path;
}

// An empty file created exclusively in the system's temporary directory; empty on failure.
std::string CreateTemporaryFile() {
    const char* dir = getenv("TMPDIR");
    std::string name = std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + kTempFileName;
    int fd = mkstemp(name.data());
    if (fd < 0) return std::string();
    close(fd);
    return name;
}

// Converts the picture into a new temporary file under the API mutex. Returns the file's path
// when converted; created is the path to remove whatever happened (empty if none was made).
bool ConvertToTemporaryBmp(const char* path, std::string& created) {
    ApiLock lock;
    std::string libraryPath = ConverterLibraryPath();
    if (libraryPath.empty()) return false;
    void* library = dlopen(libraryPath.c_str(), RTLD_LAZY);
    if (library == nullptr) {
        fputs(kMsgDlopenError, stdout);
        fflush(stdout);
        return false;
    }
    bool converted = false;
    auto convert = reinterpret_cast<ConvertFunction>(dlsym(library, kConverterEntryName));
    if (convert != nullptr) {
        created = CreateTemporaryFile();
        if (!created.empty())
            converted = static_cast<unsigned char>(convert(path, created.c_str())) != 0;
    }
    dlclose(library);
    return converted;
}

int BuildAndSendNvDefinition(int count, const char* list) {
    ApiLock lock;
    IgnoreTerminationSignal();
    const size_t listLength = strnlen(list, kNameListMaxBytes + 1);
    if (listLength > kNameListMaxBytes || count > kNvMaxImages) return 1;
    std::vector<unsigned char> command;
    AppendNvDefinitionHead(command, count);
    std::vector<unsigned char> columns(kNvImageBufferSize);
    const char* next = list;
    const char* end = list + listLength;
    for (int image = 0; image < count; ++image) {
        const char* stop = static_cast<const char*>(memchr(next, ';', end - next));
        if (stop == nullptr) stop = end;
        std::string name(next, stop);
        next = stop == end ? end : stop + 1;
        if (name.empty()) return 1;
        std::fill(columns.begin(), columns.end(), 0);
        int widthBytes = 0, heightUnits = 0;
        int bytes = GetBMPBuffer(name.data(), &widthBytes, &heightUnits, columns.data());
        if (bytes < 0) return 1;
        if (command.size() + 4 + static_cast<size_t>(bytes) > kNvDefinitionMaxBytes) return 1;
        AppendNvImageRecord(command, widthBytes, heightUnits, columns.data(),
                            static_cast<size_t>(bytes));
    }
    return SendNvDefinitionForLink(command);
}

} // namespace

int GetBMPBuffer(char* path, int* widthBytes, int* heightUnits, unsigned char* data) {
    if (path == nullptr || widthBytes == nullptr || heightUnits == nullptr || data == nullptr)
        return -1;
    try {
        InputFile file(path);
        if (file.get() == nullptr) return -1;
        const long long size = FileSize(file.get());
        if (size < static_cast<long long>(kBmpHeaderSize) || size > kNvFileMaxBytes) return -1;
        BmpRasterLayout layout;
        std::vector<unsigned char> rows;
        if (!ReadRasterFromOpenFile(file.get(), size, layout, rows)) return -1;
        // The caller's buffer is the 64 KiB one of the definition builder.
        long bytes = BuildNvColumns(rows.data(), layout.bytesPerRow, layout.height, data,
                                    kNvImageBufferSize);
        if (bytes < 0) return -1;
        *widthBytes = layout.bytesPerRow;
        *heightUnits = (layout.height + 7) / 8;
        return static_cast<int>(bytes);
    } catch (...) {
        return -1;
    }
}

extern "C" int PrintDiskbmpfile(const char* path) {
    if (path == nullptr) return 1;
    try {
        return PrintBmpFile(path);
    } catch (...) {
        return 1;
    }
}

extern "C" int PrintDiskimgfile(const char* path) {
    if (path == nullptr) return 1;
    std::string temporary;
    int result = 1;
    try {
        if (ConvertToTemporaryBmp(path, temporary)) result = PrintDiskbmpfile(temporary.c_str());
    } catch (...) {
        result = 1;
    }
    if (!temporary.empty()) unlink(temporary.c_str());
    return result;
}

extern "C" int SetNvbmp(int count, const char* list) {
    if (list == nullptr || count <= 0) return 1;
    try {
        return BuildAndSendNvDefinition(count, list);
    } catch (...) {
        return 1;
    }
}

extern "C" int PrintNvbmp(int image, int mode) {
    const int m = mode < 0x30 ? 0x30 : (mode > 0x33 ? 0x33 : mode);
    return SendCommand({0x1C, 0x70, LowByte(image), LowByte(m)});
}
