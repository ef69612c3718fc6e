/*
 * Asks the dynamic linker which file holds this very function and puts fileName in place of that
 * file's name, giving an empty string on failure.
 */
#include "commands/sibling_library.h"

#include <cstring>
#include <dlfcn.h>

namespace {

constexpr size_t kPathBufferSize = 1024;

} // namespace

std::string SiblingLibraryPath(const char* fileName) {
    Dl_info info;
    if (dladdr(reinterpret_cast<void*>(&SiblingLibraryPath), &info) == 0 ||
        info.dli_fname == nullptr)
        return std::string();
    const std::string own(info.dli_fname);
    const size_t slash = own.rfind('/');
    if (slash == std::string::npos) return std::string();
    // The cut drops the slash, so fileName must bring its own.
    std::string path = own.substr(0, slash) + fileName;
    if (path.size() >= kPathBufferSize) return std::string();
    return path;
}
