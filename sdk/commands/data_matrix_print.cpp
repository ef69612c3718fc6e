// PrintDataMatrix: the print data library builds the whole DataMatrix raster command and the
// SDK sends exactly the bytes it reports. The library is looked for in the SDK's own folder,
// opened for the one call and closed again before the call returns.
#include "commands/data_matrix_print.h"

#include "commands/command_send.h"
#include "commands/sibling_library.h"
#include "connection/c_boundary.h"
#include "connection/link_state.h"
#include "orvelprintsdk.h"

#include <dlfcn.h>

#include <string>
#include <vector>

// The exported names are versioned aliases (see data_matrix_print.h); the definitions' own
// names are local to the SDK, so its stores and calls always reach its own pointers.
extern "C" {
int (*SdkBoundData1Release)() = nullptr;
unsigned char* (*SdkBoundData1GetPrintData)() = nullptr;
}
__asm__(".symver SdkBoundData1Release, Data1Release@" ORVEL_BOUND_ENTRY_POINTS_VERSION);
__asm__(".symver SdkBoundData1GetPrintData, Data1GetPrintData@" ORVEL_BOUND_ENTRY_POINTS_VERSION);

namespace {

using DataMatrixBuilder = int (*)(const char*, int);

void BindEntryPoints(void* library) {
    SdkBoundData1Release = reinterpret_cast<int (*)()>(dlsym(library, "Data1Release"));
    SdkBoundData1GetPrintData =
        reinterpret_cast<unsigned char* (*)()>(dlsym(library, "Data1GetPrintDataL"));
}

// Builds the command with the library's three entry points into command. The print data
// library has one buffer for the process, and the entry points are process-wide: one printer
// at a time builds and copies out, and sends outside the lock.
bool BuildCommand(void* library, const char* text, int moduleSize,
                  std::vector<unsigned char>& command) {
    std::lock_guard<std::mutex> area(SharedWorkAreaLock());
    BindEntryPoints(library);
    auto build = reinterpret_cast<DataMatrixBuilder>(dlsym(library, "Data1PrintDataMatrix"));
    if (SdkBoundData1Release == nullptr || SdkBoundData1GetPrintData == nullptr || build == nullptr)
        return false;
    const int count = build(text, moduleSize);
    unsigned char* bytes = count > 0 ? SdkBoundData1GetPrintData() : nullptr;
    if (bytes != nullptr) command.assign(bytes, bytes + count);
    SdkBoundData1Release();
    return bytes != nullptr;
}

// Opens the library, builds and sends; the library is closed on every path.
int BuildAndSend(const char* path, const char* text, int moduleSize) {
    void* library = dlopen(path, RTLD_LAZY);
    if (library == nullptr) return 1;
    std::vector<unsigned char> command;
    const bool built =
        Guarded(false, [&] { return BuildCommand(library, text, moduleSize, command); });
    dlclose(library);
    return built ? WriteCommand(command) : 1;
}

} // namespace

extern "C" int PrintDataMatrix(const char* text, int moduleSize) {
    return Guarded(1, [text, moduleSize] {
        ApiLock lock;
        const std::string path = SiblingLibraryPath(kPrintDataLibraryName);
        if (path.empty()) return 1;
        return BuildAndSend(path.c_str(), text, moduleSize);
    });
}
