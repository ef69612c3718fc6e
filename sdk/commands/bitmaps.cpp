// Pictures: 1-bit BMP files as GS v 0 raster images, any picture through the image conversion
// library, and the printer's non-volatile bit images (FS q to store, FS p to print).
#include "commands/bitmap_link_sending.h"
#include "commands/command_send.h"
#include "commands/sibling_library.h"
#include "connection/c_boundary.h"
#include "connection/link_state.h"
#include "orvelprintsdk.h"
#include "raster/bmp_file.h"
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

constexpr const char* kConverterLibraryName = "/libmonobmp.so";
constexpr const char* kConverterEntryName = "OneBitDllOneBitImgConvet";
constexpr const char* kMsgDlopenError = "dlopen error";
constexpr const char* kTempFileName = "/orvelprint-XXXXXX";

using ConvertFunction = int (*)(const char*, const char*);

// From the first bitmap print on, the whole process ignores SIGTERM.
void IgnoreTerminationSignal() {
    signal(SIGTERM, SIG_IGN);
}

int PrintBmpFile(const char* path) {
    ApiLock lock;
    RegularFile file(path);
    if (file.get() == nullptr) return 1;
    IgnoreTerminationSignal();
    BmpRasterLayout layout;
    std::vector<unsigned char> rows;
    {
        std::lock_guard<std::mutex> area(SharedWorkAreaLock()); // header
        if (!ReadBmpRaster(file.get(), header, layout, rows)) return 1;
    }
    return SendRasterForLink(rows.data(), layout.bytesPerRow, layout.height);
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
    std::string libraryPath = SiblingLibraryPath(kConverterLibraryName);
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
    std::vector<unsigned char> command;
    {
        std::lock_guard<std::mutex> area(SharedWorkAreaLock()); // header
        if (!BuildNvDefinition(count, list, kNvDefinitionMaxBytes, header, command)) return 1;
    }
    return SendNvDefinitionForLink(command);
}

// The converter reads the picture while the API mutex is held: a FIFO or a device there would
// hold every other thread's commands, so only a regular file is handed over.
bool IsRegularFile(const char* path) {
    const int fd = OpenRegularFileDescriptor(path);
    if (fd < 0) return false;
    close(fd);
    return true;
}

} // namespace

int GetBMPBuffer(char* path, int* widthBytes, int* heightUnits, unsigned char* data) {
    return Guarded(-1, [&] {
        std::lock_guard<std::mutex> area(SharedWorkAreaLock()); // header
        return ReadBmpNvColumns(path, header, widthBytes, heightUnits, data);
    });
}

extern "C" int PrintDiskbmpfile(const char* path) {
    if (path == nullptr) return 1;
    return Guarded(1, [path] { return PrintBmpFile(path); });
}

extern "C" int PrintDiskimgfile(const char* path) {
    if (path == nullptr || !IsRegularFile(path)) return 1;
    std::string temporary;
    const int result = Guarded(1, [&] {
        return ConvertToTemporaryBmp(path, temporary) ? PrintDiskbmpfile(temporary.c_str()) : 1;
    });
    if (!temporary.empty()) unlink(temporary.c_str());
    return result;
}

extern "C" int SetNvbmp(int count, const char* list) {
    if (list == nullptr || count <= 0) return 1;
    return Guarded(1, [count, list] { return BuildAndSendNvDefinition(count, list); });
}

extern "C" int PrintNvbmp(int image, int mode) {
    const int m = mode < 0x30 ? 0x30 : (mode > 0x33 ? 0x33 : mode);
    return SendCommand({0x1C, 0x70, LowByte(image), LowByte(m)});
}
