// Command dispatch: every command the printer understands, found by its bytes in kCommands.
// A row is the lead byte, the byte after it (kAny: the lead byte alone decides), the
// command's name, and its handler. A handler sees the command's first byte at p[0] and the n
// bytes available, and returns how many bytes the command took, or kNeedMore.
#include "code_pages.h"
#include "printer_state.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>

namespace {

using State = VirtualPrinter::State;
using Handler = size_t (*)(State& s, const uint8_t* p, size_t n);

// Minus one so that second + 1 gives slot 0 of an index row, a slot no real byte 0-255 can reach.
constexpr int kAny = -1;
constexpr uint8_t kHt = 0x09, kLf = 0x0A, kVt = 0x0B, kFf = 0x0C, kCr = 0x0D;
constexpr uint8_t kDle = 0x10, kDc1 = 0x11, kDc2 = 0x12, kDc3 = 0x13;
constexpr uint8_t kEsc = 0x1B, kFs = 0x1C, kGs = 0x1D;

// One row of the table. second is an int so that it can hold kAny beside the byte values 0-255.
// lead must be below 0x20, because Index() uses it unchecked as a subscript into 32 rows.
struct Command {
    uint8_t lead;
    int second;
    const char* name;
    Handler handle;
};

// Returns 0 for left, 2 for right, 1 for the choice between them and -1 for a value the printer
// does not take. The number and its ASCII digit mean the same: 1 and '1' (0x31) both give 1.
int AlignmentOf(uint8_t n) {
    switch (n) {
    case 0:
    case '0':
        return 0;
    case 1:
    case '1':
        return 1;
    case 2:
    case '2':
        return 2;
    case 0x08:
        return 0; // this family's "left" of the left/right pair
    case 0x0A:
        return 2; // and its "right"
    default:
        return -1;
    }
}

// A command of three bytes whose last is its parameter: taken when set accepts it, else
// listed and skipped with its parameter.
template <bool (*set)(State&, uint8_t)>
size_t WithParameter(State& s, const uint8_t* p, size_t n) {
    // Nothing has changed yet at this point, so the same bytes can be offered again once the third
    // has come.
    if (n < 3) return kNeedMore;
    // A setter that returns false must leave the state as it was, since the command is then listed
    // as not understood.
    if (!set(s, p[2])) s.Unknown(p, 3);
    return 3;
}

// --- Text and layout -------------------------------------------------------------------------

bool SelectPrintModes(State& s, uint8_t v) {
    // One byte sets five styles together, and a clear bit switches its style off. 0x38 gives font
    // A, bold, double height, double width and no underline. The two-byte scales and the other
    // styles stay as they were.
    s.style.font = (v & 0x01) ? CellFont::kB : CellFont::kA;
    s.style.bold = v & 0x08;
    s.style.heightScale = (v & 0x10) ? 2 : 1;
    s.style.widthScale = (v & 0x20) ? 2 : 1;
    s.style.underline = (v & 0x80) ? 1 : 0;
    return true;
}

bool SelectFont(State& s, uint8_t v) {
    // The digits '0' (0x30) and '1' (0x31) have the same low bit as the numbers 0 and 1, so v & 1
    // serves both forms.
    if (v <= 1 || v == '0' || v == '1') {
        s.style.font = (v & 1) ? CellFont::kB : CellFont::kA;
        return true;
    }
    if (v == 2 || v == '2') { // font C: the smallest cells here are font B's
        s.style.font = CellFont::kB;
        s.Event("font C (drawn as font B)");
        return true;
    }
    return false;
}

// ESC 4 n, or a bare ESC 4 as some encoders send it: the byte after it is its parameter only
// when it is one a parameter can be, so text right after a bare ESC 4 keeps its first letter.
size_t ItalicOn(State& s, const uint8_t* p, size_t n) {
    if (n < 3) return kNeedMore;
    const uint8_t v = p[2];
    if (v <= 1 || v == '0' || v == '1') {
        s.style.italic = v & 1;
        return 3;
    }
    s.style.italic = true;
    return 2;
}

bool Underline(State& s, uint8_t v) {
    // The check must come before the mask: 3 would pass v & 0x03 as an underline of 3. '2' (0x32)
    // is accepted and masks to 2.
    if (v > 2 && (v < '0' || v > '2')) return false;
    s.style.underline = v & 0x03;
    return true;
}

bool Bold(State& s, uint8_t v) {
    s.style.bold = v & 1;
    return true;
}

// The parameter is a letter here, G for on and H for off; digits are refused and listed.
bool FamilyItalic(State& s, uint8_t v) {
    if (v != 'G' && v != 'H') return false;
    s.style.italic = v == 'G';
    return true;
}

bool Rotated(State& s, uint8_t v) {
    if (v > 1 && v != '0' && v != '1') return false;
    s.style.rotated = v & 1;
    return true;
}

bool UpsideDown(State& s, uint8_t v) {
    s.style.upsideDown = v & 1;
    return true;
}

// The value is in dots. LineFeed and FeedLines read it when they run, so a change also applies to
// a line whose text has already been sent.
bool LineSpacing(State& s, uint8_t v) {
    s.lineSpacing = v;
    return true;
}

bool RightSpacing(State& s, uint8_t v) {
    s.rightSpacing = v;
    return true;
}

bool Alignment(State& s, uint8_t v) {
    const int alignment = AlignmentOf(v);
    if (alignment < 0) return false;
    s.alignment = alignment;
    return true;
}

// Ends the line and feeds v times the current line spacing: ESC d 3 at a spacing of 30 dots feeds
// 90. ESC J goes through FeedDots, which ignores the spacing.
bool FeedLines(State& s, uint8_t v) {
    s.FlushLine(v * s.lineSpacing);
    return true;
}

bool FeedDots(State& s, uint8_t v) {
    s.FlushLine(v);
    return true;
}

// Any number is stored without a check. ApplyCharacterSet leaves characters as they are for a set
// it does not have.
bool CharacterSet(State& s, uint8_t v) {
    s.characterSet = v;
    return true;
}

bool CodeTable(State& s, uint8_t v) {
    // Stored even when the table is unknown, so that its upper bytes come out as '?' and not as
    // letters of the table chosen before.
    s.codeTable = v;
    // A table that cannot be drawn is listed the first time it is chosen, not guessed.
    if (!CodeTableKnown(v) && s.unknownTables.insert(v).second) {
        // insert(v).second is true only while v is not yet in the set, so choosing the same
        // unknown table again lists nothing.
        const char* name = CodeTableName(v);
        // The setter gets the parameter alone, so the command's three bytes are put together again
        // for the listing.
        const uint8_t command[] = {kEsc, 't', v};
        s.NamedUnknown(command, 3,
                       "code table " + std::to_string(v) +
                           (name ? std::string(" (") + name + ")" : std::string()) + " unknown");
    }
    return true;
}

bool BoldDialect(State& s, uint8_t v) {
    // Only the number 2 picks the second dialect; anything else, the digit '2' included, gives 3.
    // The choice changes how many bytes BoldOnOff takes for ESC G.
    s.boldDialect = v == 2 ? 2 : 3;
    return true;
}

bool CharacterSize(State& s, uint8_t v) {
    // Bits 4-6 hold the width and bits 0-2 the height, each one less than the scale, so both run
    // from 1 to 8. 0x21 gives width 3 and height 2. Unlike ESC !, this sets the two-byte scales as
    // well.
    s.style.widthScale = s.style.twoByteWidthScale = ((v >> 4) & 7) + 1;
    s.style.heightScale = s.style.twoByteHeightScale = (v & 7) + 1;
    return true;
}

bool Reverse(State& s, uint8_t v) {
    s.style.reverse = v & 1;
    return true;
}

bool ModuleWidth(State& s, uint8_t v) {
    s.barcode.moduleWidth = v;
    return true;
}

bool BarHeight(State& s, uint8_t v) {
    s.barcode.height = v;
    return true;
}

bool HriFont(State& s, uint8_t v) {
    s.barcode.hriFont = v & 1;
    return true;
}

// The mask makes '0'-'3' (0x30-0x33) equal to 0-3. No value is refused: 4 wraps round to 0.
bool HriPosition(State& s, uint8_t v) {
    s.barcode.hriPosition = v & 3;
    return true;
}

bool TwoByteModes(State& s, uint8_t v) {
    // Only the two-byte styles change here. 0x0C doubles both width and height, and a clear bit
    // puts its scale back to 1.
    s.style.twoByteWidthScale = (v & 0x04) ? 2 : 1;
    s.style.twoByteHeightScale = (v & 0x08) ? 2 : 1;
    s.style.twoByteUnderline = v & 0x80;
    return true;
}

// ESC G n, or ESC G / ESC H without a parameter in this family's second bold dialect.
size_t BoldOnOff(State& s, const uint8_t* p, size_t n) {
    // In the second dialect the command ends after two bytes. Waiting for a parameter here would
    // swallow the first character of the text that follows.
    if (s.boldDialect == 2) {
        s.style.bold = p[1] == 'G';
        return 2;
    }
    if (p[1] == 'H') {
        // Waits for a third byte but takes two, as Step does for an ESC command without a row, so
        // the listing does not depend on where the stream was split.
        if (n < 3) return kNeedMore;
        s.Unknown(p, 2);
        return 2;
    }
    return WithParameter<Bold>(s, p, n);
}

size_t Initialize(State& s, const uint8_t*, size_t) {
    // The flush comes before the reset, so that text already gathered is finished under the
    // settings it was sent with.
    s.FlushLine(0);
    s.ResetSettings();
    return 2;
}

size_t DefaultLineSpacing(State& s, const uint8_t*, size_t) {
    s.lineSpacing = 30;
    return 2;
}

size_t FlushToMark(State& s, const uint8_t*, size_t) {
    s.FlushLine(0); // feed to the black mark: nothing to find on endless paper
    return 2;
}

size_t TabStops(State& s, const uint8_t* p, size_t n) {
    // end runs over the columns after ESC D until it meets the closing NUL. For 1B 44 08 10 00 it
    // stops at 4, the columns become 8 and 16, and five bytes are taken.
    size_t end = 2;
    while (end < n && p[end] != 0 && end < 2 + 32)
        ++end;
    // Neither the NUL nor a byte past the 32nd column has come yet, so the end of the command is
    // still open.
    if (end >= n) return kNeedMore;
    // After 32 columns without a NUL the command is listed, the old tab stops stay, and reading
    // goes on at the byte in p[end].
    if (p[end] != 0) {
        s.Unknown(p, end);
        return end;
    }
    // ESC D followed directly by NUL assigns an empty list, which removes the stops set before.
    s.tabColumns.assign(p + 2, p + end);
    return end + 1;
}

size_t ItalicOff(State& s, const uint8_t*, size_t) {
    s.style.italic = false;
    return 2;
}

size_t CondensedOn(State& s, const uint8_t*, size_t) {
    s.Event("condensed on (drawn at normal width)");
    return 2;
}

// From here on TextByte reads bytes from 0x81 up as GB18030 and no longer through the code table.
size_t TwoByteOn(State& s, const uint8_t*, size_t) {
    s.twoByteMode = true;
    return 2;
}

size_t TwoByteOff(State& s, const uint8_t*, size_t) {
    s.twoByteMode = false;
    return 2;
}

size_t TwoByteSpacing(State& s, const uint8_t* p, size_t n) {
    if (n < 4) return kNeedMore;
    s.twoByteLeftSpacing = p[2];
    s.twoByteRightSpacing = p[3];
    return 4;
}

size_t MarginOrWidth(State& s, const uint8_t* p, size_t n) {
    if (n < 4) return kNeedMore;
    // The low byte comes first: 40 02 is 0x0240, or 576 dots. Only the margin is limited to the
    // paper below; the width is kept as sent.
    const int value = p[2] | p[3] << 8;
    if (p[1] == 'L')
        s.leftMargin = std::min(value, kPaperDots);
    else
        s.printWidth = value;
    return 4;
}

size_t MotionUnits(State&, const uint8_t*, size_t n) {
    // The two parameters are still taken, or they would be read as text or as commands.
    return n < 4 ? kNeedMore : 4; // every distance here is in dots already
}

// --- Paper, cutter, drawer, buzzer -----------------------------------------------------------

size_t CutHere(State& s, const uint8_t*, size_t) {
    s.EndReceipt();
    return 2;
}

size_t Cut(State& s, const uint8_t* p, size_t n) {
    if (n < 3) return kNeedMore;
    const uint8_t v = p[2];
    if (v == 0 || v == 1 || v == '0' || v == '1') {
        s.EndReceipt();
        return 3;
    }
    if (v == 'A' || v == 'B') {
        if (n < 4) return kNeedMore;
        // The feed must come before EndReceipt, so that it lengthens the receipt being cut and not
        // the next one. 1D 56 42 03 feeds 3 dots, ends the receipt and takes four bytes.
        s.FlushLine(p[3]);
        s.EndReceipt();
        return 4;
    }
    s.Unknown(p, 3);
    return 3;
}

size_t DrawerPulse(State& s, const uint8_t* p, size_t n) {
    if (n < 5) return kNeedMore;
    const uint8_t pin = p[2];
    // With any other pin only ESC p itself is taken, and the stream is read on from the pin byte.
    if (pin > 1 && pin != '0' && pin != '1') {
        s.Unknown(p, 2);
        return 2;
    }
    // Both times come in steps of 2 ms: pin 0 with 50 and 250 is listed as drawer 1, pulse 100 ms,
    // off 500 ms.
    s.Event("drawer " + std::to_string((pin & 1) + 1) + " pulse " + std::to_string(2 * p[3]) +
            " ms, off " + std::to_string(2 * p[4]) + " ms");
    return 5;
}

size_t Beeper(State& s, const uint8_t* p, size_t n) {
    if (n < 4) return kNeedMore;
    // The length counts in steps of 100 ms, so 1B 42 03 02 is listed as "buzzer 3 x 200 ms".
    s.Event("buzzer " + std::to_string(p[2]) + " x " + std::to_string(100 * p[3]) + " ms");
    return 4;
}

// ESC ( x pL pH ...: the buzzer pattern (A); other functions are listed whole.
size_t EscParenthesis(State& s, const uint8_t* p, size_t n) {
    if (n < 5) return kNeedMore;
    const size_t length = 5 + size_t(p[3] | p[4] << 8);
    if (n < length) return s.Await(length);
    if (p[2] == 'A') {
        std::string what = "buzzer"; // pL pH n c t: the sound, how often, how long
        if (length >= 8) what += " pattern " + std::to_string(p[5]) + " x " + std::to_string(p[6]);
        s.Event(what);
    } else {
        s.Unknown(p, length);
    }
    return length;
}

// Serves both DC2 rows. p[1] can be read at once because the 'A' row makes Step wait for a second
// byte after DC2.
size_t CondensedOffOrCutterMode(State& s, const uint8_t* p, size_t n) {
    if (p[1] != 'A') {
        // DC2 alone: cancel condensed; the next byte is the stream's own.
        s.Event("condensed off");
        return 1;
    }
    if (n < 3) return kNeedMore;
    s.cutterMode = p[2];
    return 3;
}

// The offset comes high byte first, the reverse of MarginOrWidth: 13 74 33 78 00 50 sets the cut
// offset to 80. When the selector bytes do not match, only the two command bytes are taken.
size_t MarkOffset(State& s, const uint8_t* p, size_t n) {
    if (n < 6) return kNeedMore;
    if ((p[2] == 0x33 || p[2] == 0x11) && p[3] == 0x78) {
        (p[2] == 0x33 ? s.markOffsetCut : s.markOffsetPrint) = p[4] << 8 | p[5];
        return 6;
    }
    s.Unknown(p, 2);
    return 2;
}

// --- Answers ---------------------------------------------------------------------------------

size_t RealTimeStatus(State& s, const uint8_t* p, size_t n) {
    if (n < 3) return kNeedMore;
    // The parameter is used directly as an index into the status bytes, so this range check must
    // stay in front of it.
    if (p[2] >= 1 && p[2] <= 5)
        s.replies.push_back(s.conditions.status[p[2]]);
    else
        s.Unknown(p, 3);
    return 3;
}

bool Identity(State& s, uint8_t v) {
    // An identity that is not configured sends no reply and is not listed either. A configured one
    // is cut to its first 32 bytes.
    auto found = s.conditions.identity.find(v);
    if (found != s.conditions.identity.end())
        s.replies.insert(s.replies.end(), found->second.begin(),
                         found->second.begin() + long(std::min<size_t>(found->second.size(), 32)));
    return true;
}

// Derived from the same status[4] that DLE EOT 4 sends, so the two answers agree. A status of 0x12
// gives 0x00, and 0x72 has the 0x60 bits and gives 0x0C.
bool PaperStatus(State& s, uint8_t v) {
    // Paper sensor (1) and drawer (2) status: paper near end and end, drawer closed.
    if (v == 1 || v == '1')
        s.replies.push_back(uint8_t(((s.conditions.status[4] & 0x0C) ? 0x03 : 0) |
                                    ((s.conditions.status[4] & 0x60) ? 0x0C : 0)));
    else if (v == 2 || v == '2')
        s.replies.push_back(0x00);
    else
        return false;
    return true;
}

size_t StoreName(State& s, const uint8_t* p, size_t n) {
    if (n < 3) return kNeedMore;
    // The third byte counts the characters: 13 75 03 41 42 43 stores "ABC" and takes six bytes. A
    // count of 0 stores an empty name.
    const size_t length = 3 + size_t(p[2]);
    if (n < length) return kNeedMore;
    s.conditions.name.assign(p + 3, p + length);
    return length;
}

// GS ( x pL pH ...: symbols (k), graphics (L), the self test (A); others listed whole.
size_t GsParenthesis(State& s, const uint8_t* p, size_t n) {
    if (n < 3) return kNeedMore;
    if (p[2] == 'k') return s.SymbolCommand(p, n);
    if (p[2] == 'L') return s.GraphicsCommand(p, n);
    if (n < 5) return kNeedMore;
    const size_t length = 5 + size_t(p[3] | p[4] << 8);
    if (n < length) return s.Await(length);
    if (p[2] == 'A') {
        s.FlushLine(0);
        s.PrintTextLines({"SELF TEST", s.conditions.name, "Virtual printer 576 dots"});
    } else {
        s.Unknown(p, length);
    }
    return length;
}

size_t GsEight(State& s, const uint8_t* p, size_t n) {
    if (n < 3) return kNeedMore;
    if (p[2] == 'L') return s.GraphicsCommand(p, n);
    s.Unknown(p, 3);
    return 3;
}

// --- Single control bytes --------------------------------------------------------------------

size_t LineFeed(State& s, const uint8_t*, size_t) {
    s.FlushLine(s.lineSpacing);
    return 1;
}
size_t Tab(State& s, const uint8_t*, size_t) {
    s.HorizontalTab();
    return 1;
}
size_t CarriageReturn(State&, const uint8_t*, size_t) {
    return 1; // alone it prints nothing: the line feed does
}
size_t FormFeed(State& s, const uint8_t*, size_t) {
    s.FlushLine(0); // feed to the black mark
    return 1;
}
size_t VerticalTab(State& s, const uint8_t*, size_t) {
    if (s.rotationMode) s.PrintRotationStrip(); // outside rotation mode there are no lines
    return 1;
}

// --- Member handlers of other units ----------------------------------------------------------

template <size_t (State::*member)(const uint8_t*, size_t)>
size_t Member(State& s, const uint8_t* p, size_t n) {
    // The member is a template argument, so each use makes a plain function that fits the Handler
    // pointer in the table.
    return (s.*member)(p, n);
}

bool EscZKind(State& s, uint8_t v) {
    return s.SelectEscZKind(v);
}

size_t PrintQrStored(State& s, const uint8_t*, size_t) {
    s.PrintStoredQr();
    return 2;
}

size_t PrintNvImageCommand(State& s, const uint8_t* p, size_t n) {
    if (n < 4) return kNeedMore;
    s.PrintNvImage(p[2], p[3]);
    return 4;
}

const Command kCommands[] = {
    {kHt, kAny, "HT horizontal tab", Tab},
    {kLf, kAny, "LF print and feed a line", LineFeed},
    {kVt, kAny, "VT print the rotation-mode lines", VerticalTab},
    {kFf, kAny, "FF feed to the black mark", FormFeed},
    {kCr, kAny, "CR carriage return", CarriageReturn},
    {kDc1, kAny, "11 page mode", Member<&State::PageCommand>},

    {kDle, 0x04, "DLE EOT n real-time status", RealTimeStatus},

    {kDc2, 'A', "12 41 n cutter mode", CondensedOffOrCutterMode},
    {kDc2, kAny, "DC2 condensed off", CondensedOffOrCutterMode},

    {kDc3, 'D', "13 44 rotation mode", Member<&State::RotationCommand>},
    {kDc3, 'v', "13 76 name request, or rotation left space", Member<&State::RotationCommand>},
    {kDc3, 'P', "13 50 printer-side QR", Member<&State::QrCommand>},
    {kDc3, 'R', "13 52 QR module rows", Member<&State::QrModuleCommand>},
    {kDc3, kFf, "13 0C print the stored QR", PrintQrStored},
    {kDc3, 'u', "13 75 n name store the name", StoreName},
    {kDc3, 't', "13 74 black mark offsets", MarkOffset},

    {kEsc, '@', "ESC @ initialize", Initialize},
    {kEsc, 'i', "ESC i full cut", CutHere},
    {kEsc, 'm', "ESC m partial cut", CutHere},
    {kEsc, '2', "ESC 2 default line spacing", DefaultLineSpacing},
    {kEsc, kFf, "ESC FF feed to the black mark", FlushToMark},
    {kEsc, 'G', "ESC G n double strike (bold)", BoldOnOff},
    {kEsc, 'H', "ESC H bold off (second dialect)", BoldOnOff},
    {kEsc, 'D', "ESC D n... NUL tab stops", TabStops},
    {kEsc, 'b', "ESC b rotation-mode barcode", Member<&State::RotationBarcode>},
    {kEsc, '*', "ESC * m nL nH bit-image strip", Member<&State::ColumnImage>},
    {kEsc, '5', "ESC 5 italic off", ItalicOff},
    {kEsc, 0x0F, "ESC SI condensed on", CondensedOn},
    {kEsc, 'p', "ESC p m t1 t2 drawer pulse", DrawerPulse},
    {kEsc, 'B', "ESC B n t beeper", Beeper},
    {kEsc, '(', "ESC ( A buzzer pattern", EscParenthesis},
    {kEsc, '!', "ESC ! n print modes", WithParameter<SelectPrintModes>},
    {kEsc, 'M', "ESC M n font", WithParameter<SelectFont>},
    {kEsc, '4', "ESC 4 [n] italic", ItalicOn},
    {kEsc, '-', "ESC - n underline", WithParameter<Underline>},
    {kEsc, 'E', "ESC E n bold", WithParameter<Bold>},
    {kEsc, '%', "ESC % G/H italic", WithParameter<FamilyItalic>},
    {kEsc, 'V', "ESC V n rotate 90 degrees", WithParameter<Rotated>},
    {kEsc, '{', "ESC { n upside down", WithParameter<UpsideDown>},
    {kEsc, '3', "ESC 3 n line spacing", WithParameter<LineSpacing>},
    {kEsc, ' ', "ESC SP n right character spacing", WithParameter<RightSpacing>},
    {kEsc, 'a', "ESC a n alignment", WithParameter<Alignment>},
    {kEsc, 'd', "ESC d n feed lines", WithParameter<FeedLines>},
    {kEsc, 'J', "ESC J n feed dots", WithParameter<FeedDots>},
    {kEsc, 'R', "ESC R n international character set", WithParameter<CharacterSet>},
    {kEsc, 't', "ESC t n code table", WithParameter<CodeTable>},
    {kEsc, 'Z', "ESC Z v r k dL dH two-dimensional code", Member<&State::EscZSymbol>},
    {kEsc, 'y', "ESC y n bold dialect", WithParameter<BoldDialect>},

    {kFs, '&', "FS & two-byte mode on", TwoByteOn},
    {kFs, '.', "FS . two-byte mode off", TwoByteOff},
    {kFs, 'q', "FS q non-volatile images", Member<&State::DefineNvImages>},
    {kFs, '!', "FS ! n two-byte print modes", WithParameter<TwoByteModes>},
    {kFs, 'S', "FS S n1 n2 two-byte spacing", TwoByteSpacing},
    {kFs, 'p', "FS p n m print a non-volatile image", PrintNvImageCommand},

    {kGs, 'v', "GS v 0 raster picture", Member<&State::RasterImage>},
    {kGs, 'k', "GS k barcode", Member<&State::LinearBarcode>},
    {kGs, kFf, "GS FF feed to the black mark, cut side", FlushToMark},
    {kGs, 'L', "GS L nL nH left margin", MarginOrWidth},
    {kGs, 'W', "GS W nL nH print width", MarginOrWidth},
    {kGs, '(', "GS ( k symbols, GS ( L graphics, GS ( A self test", GsParenthesis},
    {kGs, '8', "GS 8 L graphics", GsEight},
    {kGs, 'P', "GS P x y motion units", MotionUnits},
    {kGs, '!', "GS ! n character size", WithParameter<CharacterSize>},
    {kGs, 'B', "GS B n reverse", WithParameter<Reverse>},
    {kGs, 'w', "GS w n barcode module width", WithParameter<ModuleWidth>},
    {kGs, 'h', "GS h n barcode height", WithParameter<BarHeight>},
    {kGs, 'f', "GS f n HRI font", WithParameter<HriFont>},
    {kGs, 'H', "GS H n HRI position", WithParameter<HriPosition>},
    {kGs, 'I', "GS I n identity request", WithParameter<Identity>},
    {kGs, 'r', "GS r n paper and drawer status", WithParameter<PaperStatus>},
    {kGs, 'V', "GS V m cut", Cut},
    {kGs, 'Z', "GS Z n two-dimensional code kind", WithParameter<EscZKind>},
};

// The row for a lead byte and the byte after it: [lead][second + 1], index 0 for kAny.
using CommandIndex = std::array<std::array<const Command*, 257>, 32>;

// Built from kCommands on the first call and kept. The slots hold pointers into that table, and a
// slot without a row stays null, which Step takes as an unknown command.
const CommandIndex& Index() {
    static const CommandIndex index = [] {
        CommandIndex built{};
        for (const Command& command : kCommands)
            built[command.lead][size_t(command.second + 1)] = &command;
        return built;
    }();
    return index;
}

// Skips slot 0, the kAny row. HT, LF and the other leads that have only that row can therefore act
// on their single byte, without holding back output until more arrives.
bool NeedsSecondByte(uint8_t lead) {
    const auto& row = Index()[lead];
    return std::any_of(row.begin() + 1, row.end(), [](const Command* c) { return c != nullptr; });
}

// A byte a known table has no character for prints '?' as a printer's blank glyph would show,
// and is listed once per receipt so that the gap is seen (an unknown table was listed when it
// was chosen).
void ListEmptyTableByte(State& s, uint8_t byte) {
    if (!CodeTableKnown(s.codeTable) || !s.emptyTableBytes.insert({s.codeTable, byte}).second)
        return;
    const char* name = CodeTableName(s.codeTable);
    char hex[4];
    std::snprintf(hex, sizeof hex, "%02X", byte);
    s.NamedUnknown(&byte, 1,
                   std::string("byte ") + hex + " has no character in code table " +
                       std::to_string(s.codeTable) + (name ? std::string(" (") + name + ")" : "") +
                       ", printed as '?'");
}

// A text byte of the single-byte code tables, or of GB18030 in two-byte mode.
size_t TextByte(State& s, const uint8_t* p, size_t n) {
    if (s.twoByteMode && p[0] >= 0x81) {
        uint32_t codepoint = '?';
        const size_t used = DecodeGb18030(p, n, &codepoint);
        if (used == kNeedMore) return kNeedMore;
        s.AddCharacter(codepoint, used > 1);
        return used;
    }
    const uint32_t codepoint = DecodeCodeTableByte(s.codeTable, p[0]);
    if (codepoint == '?' && p[0] >= 0x80) ListEmptyTableByte(s, p[0]);
    s.AddCharacter(ApplyCharacterSet(s.characterSet, p[0], codepoint), false);
    return 1;
}

} // namespace

// Handles one command or one character and returns the bytes it took, or kNeedMore. n must be at
// least 1, as p[0] is read at once. The caller goes on after the returned count.
size_t VirtualPrinter::State::Step(const uint8_t* p, size_t n) {
    const uint8_t lead = p[0];
    // Sending everything from 0x20 up to TextByte also keeps lead within the 32 rows of the index.
    if (lead >= 0x20) return TextByte(*this, p, n);
    const auto& row = Index()[lead];
    if (NeedsSecondByte(lead)) {
        if (n < 2) return kNeedMore;
        // An exact match goes first: 1D 56 finds Cut in slot 0x56 + 1 = 87. The kAny row is tried
        // only when that slot is empty.
        if (const Command* command = row[size_t(p[1]) + 1]) return command->handle(*this, p, n);
        if (row[0]) return row[0]->handle(*this, p, n);
        // An ESC or GS command this printer does not have: two bytes listed once its
        // parameter byte has come, so a stream split anywhere lists the same.
        if ((lead == kEsc || lead == kGs) && n < 3) return kNeedMore;
        // The number of parameters is not known here, so only two bytes are taken and the rest is
        // read as ordinary stream.
        Unknown(p, 2);
        return 2;
    }
    if (row[0]) return row[0]->handle(*this, p, n);
    // A control byte without any row, such as 0x00, is listed alone and the next byte starts
    // afresh.
    Unknown(p, 1);
    return 1;
}
