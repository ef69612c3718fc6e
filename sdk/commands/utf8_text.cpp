// PrintStringUtf8, and the record of the code pages SetCodepage and SetReadZKmode chose.
#include "commands/command_send.h"
#include "commands/utf8_encoding.h"
#include "connection/c_boundary.h"
#include "connection/link_state.h"
#include "orvelprintsdk.h"

#include <climits>
#include <cstring>

CodePageState m_CodePageChosen;
CodePageState m_CodePagePrinter;

int SendCodePageCommand(std::initializer_list<unsigned char> bytes,
                        const std::function<void(CodePageState&)>& choose) {
    return Guarded(1, [&] {
        ApiLock lock;
        choose(CurrentLink().m_CodePageChosen); // chosen even when the write then fails
        const int result = WriteCommand(bytes.begin(), static_cast<int>(bytes.size()));
        // A failed write may have left any part of the command with the printer.
        if (result == 0)
            choose(CurrentLink().m_CodePagePrinter);
        else
            CurrentLink().m_CodePagePrinter = UnknownCodePages();
        return result;
    });
}

extern "C" int PrintStringUtf8(const char* text, int flag) {
    if (text == nullptr) return 1;
    return Guarded(1, [&] {
        const size_t length = strlen(text);
        PrepareUtf8Tables(); // the iconv work, once, without holding up other threads' commands
        ApiLock lock;
        if (LinkPortNow() <= 0) return 1; // nothing to encode for, and nothing changes
        // Encoded whole before anything is sent: a text too large to encode sends nothing.
        EncodedText encoded = EncodeUtf8Text(text, length, CurrentLink().m_CodePagePrinter,
                                             CurrentLink().m_CodePageChosen);
        if (flag != 1) encoded.bytes.push_back(0x0A);
        if (encoded.bytes.size() > size_t(INT_MAX)) return 1;
        const int result = WriteCommand(encoded.bytes);
        CurrentLink().m_CodePagePrinter = result == 0 ? encoded.after : UnknownCodePages();
        if (result != 0) return 1;
        return encoded.replaced ? 2 : 0;
    });
}
