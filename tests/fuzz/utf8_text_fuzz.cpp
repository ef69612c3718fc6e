// UTF-8 text to the printer's character bytes: any bytes, from any printer state to any caller's
// state. The output is read back as the virtual printer reads it and must give the input's
// characters in order, each as itself or as "?", with only the code page commands between them,
// the replaced flag telling the truth and the caller's state restored at the end.
#include "code_pages.h"
#include "commands/utf8_encoding.h"
#include "fuzz_input.h"

#include <vector>

namespace {

constexpr char32_t kInvalid = 0xFFFFFFFF;

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

CodePageState StateFrom(FuzzInput& input) {
    static const int kTables[] = {kUnknownCodePage, 0, 1, 2, 14, 16, 17, 18, 19, 20, 255};
    CodePageState state;
    state.table = kTables[input.byte() % std::size(kTables)];
    const int set = input.byte() % 13;
    state.set = set == 12 ? kUnknownCodePage : set % 11;
    state.twoByte = static_cast<TwoByteMode>(input.byte() % 3);
    return state;
}

// The input as Unicode's table of well-formed sequences reads it: a code point per character,
// kInvalid per maximal subpart of an ill-formed one.
std::vector<char32_t> Units(const uint8_t* bytes, size_t size) {
    struct Form {
        uint8_t leadLow, leadHigh, secondLow, secondHigh;
        int length;
    };
    static const Form kForms[] = {
        {0xC2, 0xDF, 0x80, 0xBF, 2}, {0xE0, 0xE0, 0xA0, 0xBF, 3}, {0xE1, 0xEC, 0x80, 0xBF, 3},
        {0xED, 0xED, 0x80, 0x9F, 3}, {0xEE, 0xEF, 0x80, 0xBF, 3}, {0xF0, 0xF0, 0x90, 0xBF, 4},
        {0xF1, 0xF3, 0x80, 0xBF, 4}, {0xF4, 0xF4, 0x80, 0x8F, 4},
    };
    std::vector<char32_t> units;
    for (size_t at = 0; at < size;) {
        const uint8_t lead = bytes[at];
        if (lead < 0x80) {
            units.push_back(lead);
            ++at;
            continue;
        }
        const Form* form = nullptr;
        for (const Form& f : kForms)
            if (lead >= f.leadLow && lead <= f.leadHigh) form = &f;
        if (form == nullptr) {
            units.push_back(kInvalid);
            ++at;
            continue;
        }
        int taken = 1;
        while (taken < form->length && at + taken < size) {
            const uint8_t b = bytes[at + taken];
            const bool fits =
                taken == 1 ? b >= form->secondLow && b <= form->secondHigh : b >= 0x80 && b <= 0xBF;
            if (!fits) break;
            ++taken;
        }
        if (taken < form->length) {
            units.push_back(kInvalid);
        } else {
            char32_t c = lead & (0xFF >> (form->length + 1));
            for (int i = 1; i < taken; ++i)
                c = c << 6 | (bytes[at + i] & 0x3F);
            units.push_back(c);
        }
        at += size_t(taken);
    }
    return units;
}

bool Replaceable(uint8_t byte) {
    for (uint8_t b : {0x23, 0x24, 0x40, 0x5B, 0x5C, 0x5D, 0x5E, 0x60, 0x7B, 0x7C, 0x7D, 0x7E})
        if (byte == b) return true;
    return false;
}

// Reads the output as the printer does, from state; returns the characters printed.
std::vector<char32_t> Printed(const std::vector<unsigned char>& out, CodePageState* state) {
    std::vector<char32_t> printed;
    for (size_t at = 0; at < out.size();) {
        const uint8_t b = out[at];
        const size_t left = out.size() - at;
        if (b == 0x1B) {
            Check(left >= 3 && (out[at + 1] == 't' || out[at + 1] == 'R'));
            if (out[at + 1] == 't') state->table = out[at + 2];
            if (out[at + 1] == 'R') {
                Check(out[at + 2] <= 10);
                state->set = out[at + 2];
            }
            at += 3;
        } else if (b == 0x1C) {
            Check(left >= 2 && (out[at + 1] == '&' || out[at + 1] == '.'));
            state->twoByte = out[at + 1] == '&' ? TwoByteMode::kOn : TwoByteMode::kOff;
            at += 2;
        } else if (b < 0x20) {
            Check(b == 0x0A || b == 0x0D || b == 0x09);
            printed.push_back(b);
            ++at;
        } else if (b < 0x80) {
            Check(b != 0x7F);
            // A replaceable byte means itself only in set 0.
            Check(!Replaceable(b) || state->set == 0);
            printed.push_back(b);
            ++at;
        } else if (state->twoByte == TwoByteMode::kOn) {
            uint32_t c = 0;
            Check(DecodeGb18030(&out[at], left, &c) == 2 && c != '?');
            printed.push_back(c);
            at += 2;
        } else {
            // An upper byte is a table's only with two-byte mode known off.
            Check(state->twoByte == TwoByteMode::kOff && state->table != kUnknownCodePage);
            const uint32_t c = DecodeCodeTableByte(state->table, b);
            Check(c != '?');
            printed.push_back(c);
            ++at;
        }
    }
    return printed;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput input(data, size);
    const CodePageState printer = StateFrom(input);
    const CodePageState restore = StateFrom(input);
    const uint8_t* text = input.rest();
    const size_t length = input.restSize();
    const EncodedText encoded =
        EncodeUtf8Text(reinterpret_cast<const char*>(text), length, printer, restore);
    Check(encoded.bytes.size() <= 3 * length + 11);

    CodePageState state = printer;
    const std::vector<char32_t> printed = Printed(encoded.bytes, &state);
    const std::vector<char32_t> units = Units(text, length);
    Check(printed.size() == units.size());
    bool replaced = false;
    for (size_t i = 0; i < units.size(); ++i) {
        if (printed[i] == units[i]) continue;
        Check(printed[i] == '?');
        // Printable ASCII, LF, CR and HT always go out as themselves.
        Check(units[i] == kInvalid || units[i] < 0x20 || units[i] > 0x7E);
        Check(units[i] != 0x0A && units[i] != 0x0D && units[i] != 0x09);
        replaced = true;
    }
    Check(encoded.replaced == replaced);

    // The caller's state is back, a two-byte mode nobody chose is not left on, and the encoder
    // knows where it left the printer.
    Check(restore.table == kUnknownCodePage || state.table == restore.table);
    Check(restore.set == kUnknownCodePage || state.set == restore.set);
    Check(restore.twoByte == TwoByteMode::kUnknown ? state.twoByte != TwoByteMode::kOn
                                                   : state.twoByte == restore.twoByte);
    Check(encoded.after == state);
    return 0;
}
