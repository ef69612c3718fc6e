// DataMatrix printing through the print data library, which the SDK opens from its own folder
// on every call. Internal: the two bound entry points are exported data of the SDK, named like
// the print data library's functions, so the public header does not declare them.
#ifndef ORVEL_SDK_DATA_MATRIX_PRINT_H
#define ORVEL_SDK_DATA_MATRIX_PRINT_H

// The print data library's file, found next to the SDK's own file.
constexpr const char* kPrintDataLibraryName = "/liborvelprintdata1.so";

// PrintDataMatrix binds two pointers to the print data library's Data1Release and
// Data1GetPrintDataL; they keep pointing into the closed library afterwards, and nothing else
// calls them. They are exported as Data1Release and Data1GetPrintData only under this
// non-default symbol version, so that no application's reference of the library's function
// Data1Release binds to the SDK's pointer; dlvsym with it finds them.
#define ORVEL_BOUND_ENTRY_POINTS_VERSION "ORVELPRINTSDK_DATA"

#endif
