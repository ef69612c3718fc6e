#include "commands/utf8_encoding.h"

#include <iconv.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <utility>

namespace {

constexpr unsigned char kEsc = 0x1B;
constexpr unsigned char kFs = 0x1C;
constexpr unsigned char kReplacement = '?';
constexpr char32_t kNoCharacter = 0xFFFFFFFF;
constexpr size_t kBmpSize = 0x10000;

// The tables ESC t 0-26 selects on this printer family that iconv can build, widest first for
// each script: Western European, Central European, Cyrillic, Greek, Turkish, then the national
// DOS pages and half-width katakana (the JIS X 0201 bytes of Shift JIS). Hiragana, Kanji, PC853
// and the Thai tables have no iconv table and are never chosen.
struct TableSource {
    int number;
    const char* iconvName;
};
constexpr TableSource kTableSources[] = {
    {16, "CP1252"}, {0, "CP437"},       {2, "CP850"},  {19, "CP858"},    {18, "CP852"},
    {17, "CP866"},  {15, "ISO-8859-7"}, {14, "CP737"}, {11, "CP851"},    {13, "CP857"},
    {3, "CP860"},   {4, "CP863"},       {5, "CP865"},  {1, "SHIFT_JIS"},
};
constexpr int kSourceCount = int(sizeof kTableSources / sizeof kTableSources[0]);
static_assert(kSourceCount <= 16, "table membership is a 16-bit mask");

bool IsPrivateUse(char32_t c) {
    return c >= 0xE000 && c <= 0xF8FF;
}

bool IsSurrogate(char32_t c) {
    return c >= 0xD800 && c <= 0xDFFF;
}

// Whether the bytes convert to exactly one character; the converter's state is reset before
// and flushed after, since some converters hold a base letter back for a combining mark.
char32_t DecodeOne(iconv_t converter, const unsigned char* bytes, size_t length) {
    iconv(converter, nullptr, nullptr, nullptr, nullptr);
    char in[4];
    std::copy(bytes, bytes + length, in);
    unsigned char out[16];
    char* inPointer = in;
    char* outPointer = reinterpret_cast<char*>(out);
    size_t inLeft = length, outLeft = sizeof out;
    if (iconv(converter, &inPointer, &inLeft, &outPointer, &outLeft) == size_t(-1) || inLeft != 0)
        return kNoCharacter;
    if (iconv(converter, nullptr, nullptr, &outPointer, &outLeft) == size_t(-1))
        return kNoCharacter;
    if (sizeof out - outLeft != 4) return kNoCharacter;
    return char32_t(out[0]) | char32_t(out[1]) << 8 | char32_t(out[2]) << 16 |
           char32_t(out[3]) << 24;
}

struct Tables {
    std::vector<int> order;        // ESC t numbers of the tables built
    std::vector<uint16_t> holders; // per BMP code point: bit i when order[i] holds it
    // Per built table: (code point, byte) sorted by code point.
    std::vector<std::pair<char16_t, unsigned char>> bytes[kSourceCount];
    signed char slot[256];         // ESC t number -> index into order, or -1
    std::vector<uint16_t> twoByte; // per BMP code point: its GB18030 two-byte code, or 0
};

// Upper-half bytes only: every table has ASCII below 80, and C1 controls (ISO 8859-7 maps 80-9F
// to them) are not text.
void AddSingleByteTable(Tables* tables, const TableSource& source) {
    iconv_t converter = iconv_open("UTF-32LE", source.iconvName);
    if (converter == iconv_t(-1)) return;
    const int index = int(tables->order.size());
    std::vector<std::pair<char16_t, unsigned char>>& bytes = tables->bytes[index];
    for (int byte = 0x80; byte <= 0xFF; ++byte) {
        const unsigned char in = static_cast<unsigned char>(byte);
        const char32_t c = DecodeOne(converter, &in, 1);
        if (c < 0xA0 || c >= kBmpSize || IsSurrogate(c) || IsPrivateUse(c)) continue;
        if (tables->holders[c] & (1u << index)) continue; // the first byte of a duplicate
        tables->holders[c] = uint16_t(tables->holders[c] | (1u << index));
        bytes.emplace_back(char16_t(c), in);
    }
    iconv_close(converter);
    std::sort(bytes.begin(), bytes.end());
    tables->slot[source.number] = static_cast<signed char>(index);
    tables->order.push_back(source.number);
}

void AddTwoByteCodes(Tables* tables) {
    iconv_t converter = iconv_open("UTF-32LE", "GB18030");
    if (converter == iconv_t(-1)) return;
    for (int lead = 0x81; lead <= 0xFE; ++lead) {
        for (int trail = 0x40; trail <= 0xFE; ++trail) {
            if (trail == 0x7F) continue;
            const unsigned char in[2] = {static_cast<unsigned char>(lead),
                                         static_cast<unsigned char>(trail)};
            const char32_t c = DecodeOne(converter, in, 2);
            if (c < 0x80 || c >= kBmpSize || IsSurrogate(c) || IsPrivateUse(c)) continue;
            if (tables->twoByte[c] == 0) tables->twoByte[c] = uint16_t(lead << 8 | trail);
        }
    }
    iconv_close(converter);
}

std::unique_ptr<Tables> BuildTables() {
    std::unique_ptr<Tables> tables(new Tables);
    tables->holders.assign(kBmpSize, 0);
    tables->twoByte.assign(kBmpSize, 0);
    std::fill(std::begin(tables->slot), std::end(tables->slot), -1);
    for (const TableSource& source : kTableSources)
        AddSingleByteTable(tables.get(), source);
    AddTwoByteCodes(tables.get());
    return tables;
}

// Built once, on first use, by whichever thread comes first (a function-local static).
const Tables& EncodingTables() {
    static const std::unique_ptr<Tables> tables = BuildTables();
    return *tables;
}

// An ASCII byte that an international set other than 0 prints as another character.
bool IsReplaceable(unsigned char byte) {
    switch (byte) {
    case 0x23:
    case 0x24:
    case 0x40:
    case 0x5B:
    case 0x5C:
    case 0x5D:
    case 0x5E:
    case 0x60:
    case 0x7B:
    case 0x7C:
    case 0x7D:
    case 0x7E:
        return true;
    default:
        return false;
    }
}

class Encoder {
  public:
    Encoder(const Tables& tables, const CodePageState& printer, const CodePageState& restore,
            EncodedText* out)
        : tables_(tables), state_(printer), restore_(restore), out_(out) {}

    void Character(char32_t c) {
        if (c == 0x0A || c == 0x0D || c == 0x09) return Byte(static_cast<unsigned char>(c));
        if (c < 0x20 || (c >= 0x7F && c < 0xA0)) return Replace();
        if (c < 0x80) return Ascii(static_cast<unsigned char>(c));
        if (c >= kBmpSize) return Replace(); // no table holds surrogates or private use either
        // A table's narrow glyph where one has it; Chinese, kana, full-width forms and the
        // symbols no table has from the two-byte font.
        const int slot = SlotFor(c);
        if (slot >= 0) return SingleByte(slot, c);
        if (tables_.twoByte[c] != 0) return TwoByte(tables_.twoByte[c]);
        Replace();
    }

    void Replace() {
        Byte(kReplacement);
        out_->replaced = true;
    }

    // Brings back every known part of the caller's state, in the order SetCodepage sends it.
    void Finish() {
        if (restore_.set != kUnknownCodePage && state_.set != restore_.set) {
            Command({kEsc, 0x52, static_cast<unsigned char>(restore_.set)});
            state_.set = restore_.set;
        }
        if (restore_.table != kUnknownCodePage && state_.table != restore_.table)
            SelectTable(restore_.table);
        // A mode never chosen is left off: the single-byte tables are what plain text assumes.
        const TwoByteMode mode =
            restore_.twoByte != TwoByteMode::kUnknown ? restore_.twoByte : TwoByteMode::kOff;
        if (state_.twoByte != mode &&
            (restore_.twoByte != TwoByteMode::kUnknown || state_.twoByte == TwoByteMode::kOn))
            Mode(mode);
        out_->after = state_;
    }

  private:
    void Byte(unsigned char byte) { out_->bytes.push_back(byte); }
    void Command(std::initializer_list<unsigned char> bytes) {
        out_->bytes.insert(out_->bytes.end(), bytes.begin(), bytes.end());
    }

    void Ascii(unsigned char byte) {
        if (state_.set != 0 && IsReplaceable(byte)) {
            Command({kEsc, 0x52, 0x00});
            state_.set = 0;
        }
        Byte(byte);
    }

    void Mode(TwoByteMode mode) {
        Command({kFs, static_cast<unsigned char>(mode == TwoByteMode::kOn ? 0x26 : 0x2E)});
        state_.twoByte = mode;
    }

    void SelectTable(int number) {
        Command({kEsc, 0x74, static_cast<unsigned char>(number)});
        state_.table = number;
    }

    void TwoByte(uint16_t code) {
        if (state_.twoByte != TwoByteMode::kOn) Mode(TwoByteMode::kOn);
        Byte(static_cast<unsigned char>(code >> 8));
        Byte(static_cast<unsigned char>(code & 0xFF));
    }

    bool Holds(int slot, char32_t c) const { return (tables_.holders[c] >> slot) & 1u; }

    int SlotOfTable(int number) const {
        return number >= 0 && number <= 255 ? tables_.slot[number] : -1;
    }

    // The table to print c in: the current one, else the caller's, else the first in order.
    int SlotFor(char32_t c) const {
        const uint16_t holders = tables_.holders[c];
        if (holders == 0) return -1;
        const int current = SlotOfTable(state_.table);
        if (current >= 0 && Holds(current, c)) return current;
        const int callers = SlotOfTable(restore_.table);
        if (callers >= 0 && Holds(callers, c)) return callers;
        for (int slot = 0; slot < int(tables_.order.size()); ++slot)
            if (Holds(slot, c)) return slot;
        return -1;
    }

    void SingleByte(int slot, char32_t c) {
        if (state_.twoByte != TwoByteMode::kOff) Mode(TwoByteMode::kOff);
        if (state_.table != tables_.order[slot]) SelectTable(tables_.order[slot]);
        const auto& bytes = tables_.bytes[slot];
        const auto found = std::lower_bound(
            bytes.begin(), bytes.end(), std::make_pair(char16_t(c), static_cast<unsigned char>(0)));
        Byte(found->second); // present: the table's bit was set from this list
    }

    const Tables& tables_;
    CodePageState state_;
    const CodePageState restore_;
    EncodedText* out_;
};

// The length of the well-formed sequence a lead byte starts, and the range its second byte must
// fall in (the Unicode table of well-formed UTF-8); 0 for a byte that starts none.
struct LeadByte {
    int length;
    unsigned char low, high;
    char32_t bits;
};

LeadByte ReadLead(unsigned char byte) {
    if (byte >= 0xC2 && byte <= 0xDF) return {2, 0x80, 0xBF, char32_t(byte & 0x1F)};
    if (byte == 0xE0) return {3, 0xA0, 0xBF, 0};
    if (byte == 0xED) return {3, 0x80, 0x9F, 0x0D};
    if (byte >= 0xE1 && byte <= 0xEF) return {3, 0x80, 0xBF, char32_t(byte & 0x0F)};
    if (byte == 0xF0) return {4, 0x90, 0xBF, 0};
    if (byte >= 0xF1 && byte <= 0xF3) return {4, 0x80, 0xBF, char32_t(byte & 0x07)};
    if (byte == 0xF4) return {4, 0x80, 0x8F, 0x04};
    return {0, 0, 0, 0};
}

} // namespace

EncodedText EncodeUtf8Text(const char* text, size_t length, const CodePageState& printer,
                           const CodePageState& restore) {
    EncodedText encoded;
    encoded.bytes.reserve(length + 16);
    Encoder encoder(EncodingTables(), printer, restore, &encoded);
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text);
    size_t at = 0;
    while (at < length) {
        const unsigned char first = bytes[at];
        if (first < 0x80) {
            encoder.Character(first);
            ++at;
            continue;
        }
        LeadByte lead = ReadLead(first);
        size_t next = at + 1;
        char32_t c = lead.bits;
        bool complete = lead.length > 0;
        for (int i = 1; complete && i < lead.length; ++i, ++next) {
            if (next >= length || bytes[next] < lead.low || bytes[next] > lead.high) {
                complete = false;
                break;
            }
            c = c << 6 | (bytes[next] & 0x3F);
            lead.low = 0x80;
            lead.high = 0xBF;
        }
        // A maximal invalid subsequence (the lead and the continuation bytes that fitted) is
        // one "?"; the byte that did not fit starts afresh.
        if (complete)
            encoder.Character(c);
        else
            encoder.Replace();
        at = next;
    }
    encoder.Finish();
    return encoded;
}

const std::vector<int>& Utf8CodeTables() {
    return EncodingTables().order;
}

void PrepareUtf8Tables() {
    EncodingTables();
}
