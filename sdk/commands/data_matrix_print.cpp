// PrintDataMatrix: the print data library builds the whole DataMatrix raster command and the
// SDK sends exactly the bytes it reports. The library is looked for in the SDK's own folder,
// opened for the one call and closed again before the call returns.
#include "commands/data_matrix_print.h"

#include "commands/command_send.h"
#include "commands/sibling_library.h"
#include "connection/link_state.h"
#include "orvelprintsdk.h"

#include <dlfcn.h>
#include <link.h>

#include <string>

extern "C" {
int (*Data1Release)() = nullptr;
unsigned char* (*Data1GetPrintData)() = nullptr;
}

// The print data library exports a function under the name Data1Release. An application that
// links that library before the SDK puts it first in the global scope, where a plain reference
// to the SDK's pointer would find it and a store would write into its code. So the SDK calls
// through hidden aliases of its own two pointers, and stores through the exported names only
// when they name a pointer object: its own, or an application's copy of it.
extern "C" int (*BoundData1Release)() __attribute__((alias("Data1Release"), visibility("hidden")));
extern "C" unsigned char* (*BoundData1GetPrintData)()
    __attribute__((alias("Data1GetPrintData"), visibility("hidden")));

namespace {

using DataMatrixBuilder = int (*)(const char*, int);

// True when address, as the global scope resolved an exported name, holds a data object.
bool NamesDataObject(const void* address) {
    Dl_info info;
    ElfW(Sym)* symbol = nullptr;
    if (dladdr1(address, &info, reinterpret_cast<void**>(&symbol), RTLD_DL_SYMENT) == 0 ||
        symbol == nullptr)
        return false;
    return ELF32_ST_TYPE(symbol->st_info) == STT_OBJECT;
}

void BindEntryPoints(void* library) {
    BoundData1Release = reinterpret_cast<int (*)()>(dlsym(library, "Data1Release"));
    BoundData1GetPrintData =
        reinterpret_cast<unsigned char* (*)()>(dlsym(library, "Data1GetPrintDataL"));
    if (NamesDataObject(&Data1Release)) Data1Release = BoundData1Release;
    if (NamesDataObject(&Data1GetPrintData)) Data1GetPrintData = BoundData1GetPrintData;
}

// Opens the library, binds its three entry points, builds and sends; the library is closed on
// every path.
int BuildAndSend(const char* path, const char* text, int moduleSize) {
    void* library = dlopen(path, RTLD_LAZY);
    if (library == nullptr) return 1;
    int result = 1;
    BindEntryPoints(library);
    auto build = reinterpret_cast<DataMatrixBuilder>(dlsym(library, "Data1PrintDataMatrix"));
    if (BoundData1Release != nullptr && BoundData1GetPrintData != nullptr && build != nullptr) {
        const int count = build(text, moduleSize);
        unsigned char* bytes = count > 0 ? BoundData1GetPrintData() : nullptr;
        if (bytes != nullptr) result = WriteCommand(bytes, count);
        BoundData1Release();
    }
    dlclose(library);
    return result;
}

} // namespace

extern "C" int PrintDataMatrix(const char* text, int moduleSize) {
    try {
        ApiLock lock;
        const std::string path = SiblingLibraryPath(kPrintDataLibraryName);
        if (path.empty()) return 1;
        return BuildAndSend(path.c_str(), text, moduleSize);
    } catch (...) {
        return 1;
    }
}
