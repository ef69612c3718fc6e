// An application linked against the print data library before the SDK: its own calls of the
// library's Data1 functions and the SDK's PrintDataMatrix must each reach their own definitions.
#include "orvelprintdata1.h"
#include "orvelprintsdk.h"

#include <cstdio>

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    const int direct = Data1PrintDataMatrix("ABC", 2);
    const bool held = Data1GetPrintDataL() != nullptr;
    Data1Release();
    SetDevname(2, argv[1], 0);
    if (SetInit() != 0) return 2;
    const int printed = PrintDataMatrix("ABC", 2);
    std::printf("direct=%d held=%d released=%d printed=%d\n", direct, held,
                Data1GetPrintDataL() == nullptr, printed);
    SetClose();
    return 0;
}
