// The SDK opens its two companion libraries by file name from the folder of its own file.
#ifndef ORVEL_SDK_SIBLING_LIBRARY_H
#define ORVEL_SDK_SIBLING_LIBRARY_H

#include <string>

// The folder of the SDK's own file (as the loader reports it, cut at the last '/') followed by
// fileName (which starts with '/'). Empty when the loader knows no such file, the path has no
// '/', or the whole path would not fit a 1024-byte path buffer.
std::string SiblingLibraryPath(const char* fileName);

#endif
