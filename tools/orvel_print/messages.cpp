// Every message of the tool is one line on standard error, "orvel-print: SUBCOMMAND: ...".
#include "tool.h"

#include "utf8.h"

#include <cstdio>

void Complain(const std::string& subcommand, const std::string& message) {
    std::fprintf(stderr, "orvel-print: %s%s%s\n", subcommand.c_str(),
                 subcommand.empty() ? "" : ": ", message.c_str());
}

int UsageError(const std::string& subcommand, const std::string& message) {
    Complain(subcommand, message);
    return kExitUsage;
}

// Control bytes (and every byte above 7F unless the text is UTF-8) are written as \xHH, so a
// message stays one readable line whatever was typed or read.
std::string Quoted(const std::string& text) {
    constexpr size_t kLongest = 80;
    const bool utf8 = FirstInvalidUtf8(text.data(), text.size()) == kAllValid;
    std::string shown = "'";
    size_t i = 0;
    for (; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (i >= kLongest && (c & 0xC0) != 0x80) break; // whole characters only
        if ((c >= 0x20 && c < 0x7F && c != '\\') || (c >= 0x80 && utf8)) {
            shown += char(c);
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
            shown += escaped;
        }
    }
    if (i < text.size()) shown += "...";
    return shown + "'";
}
