// DataMatrix printing through the print data library, which the SDK opens from its own folder
// on every call. Internal: the two bound entry points are exported data of the SDK, named like
// the print data library's functions, so the public header does not declare them.
#ifndef ORVEL_SDK_DATA_MATRIX_PRINT_H
#define ORVEL_SDK_DATA_MATRIX_PRINT_H

extern "C" {
// Bound by PrintDataMatrix to the print data library's Data1Release and Data1GetPrintDataL;
// they keep pointing into the closed library afterwards, and nothing else calls them.
extern int (*Data1Release)();
extern unsigned char* (*Data1GetPrintData)();
}

// The print data library's file, found next to the SDK's own file.
constexpr const char* kPrintDataLibraryName = "/liborvelprintdata1.so";

#endif
