#include "virtual_printer.h"

#include "code_pages.h"
#include "printer_state.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr size_t kShownUnknownBytes = 64;
// A stream of garbage must not take all memory either: sequences beyond this are only counted.
constexpr size_t kListedUnknownSequences = 10000;
constexpr size_t kListedEvents = 10000;
constexpr int kLongestReceiptDots = 1 << 16; // about 8 m of paper
constexpr int kLongestRotationStripDots = 4 * kPaperDots;

constexpr uint8_t kLf = 0x0A, kHt = 0x09, kCr = 0x0D, kFf = 0x0C, kVt = 0x0B;
constexpr uint8_t kDle = 0x10, kEsc = 0x1B, kFs = 0x1C, kGs = 0x1D;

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

bool IsOneOf(uint8_t command, const char* commands) {
    return command != 0 && std::strchr(commands, command) != nullptr;
}

} // namespace

bool ApplyCondition(PrinterConditions* conditions, const std::string& name) {
    uint8_t* s = conditions->status;
    if (name == "ready") {
        s[1] = 0x16, s[2] = 0x12, s[3] = 0x12, s[4] = 0x12, s[5] = 0x00;
    } else if (name == "offline") {
        s[1] &= uint8_t(~0x04);
    } else if (name == "cover-open") {
        s[2] |= 0x04;
    } else if (name == "error") {
        s[2] |= 0x40;
    } else if (name == "cutter-error") {
        s[3] |= 0x08;
    } else if (name == "recoverable-error") {
        s[3] |= 0x40;
    } else if (name == "paper-near-end") {
        s[4] |= 0x0C;
    } else if (name == "paper-end") {
        s[4] |= 0x60;
    } else if (name.rfind("special-", 0) == 0 && name.size() == 10) {
        unsigned value = 0;
        if (std::sscanf(name.c_str() + 8, "%2x", &value) != 1) return false;
        s[5] = uint8_t(value);
    } else {
        return false;
    }
    return true;
}

std::string DescribeUnknown(const UnknownSequence& unknown) {
    std::string text = "offset " + std::to_string(unknown.offset) + ":";
    char hex[4];
    for (uint8_t byte : unknown.bytes) {
        std::snprintf(hex, sizeof hex, " %02X", byte);
        text += hex;
    }
    if (!unknown.name.empty()) text += " (" + unknown.name + ")";
    return text;
}

std::string DescribeEvent(const PrinterEvent& event) {
    return event.what + " at receipt " + std::to_string(event.receipt) + ", row " +
           std::to_string(event.row);
}

VirtualPrinter::VirtualPrinter(const FontFiles& fonts) : state_(new State(fonts)) {
    state_->ResetSettings();
}

VirtualPrinter::~VirtualPrinter() = default;

std::vector<uint8_t> VirtualPrinter::Feed(const uint8_t* bytes, size_t count) {
    State& s = *state_;
    s.pending.insert(s.pending.end(), bytes, bytes + count);
    size_t at = 0;
    while (at < s.pending.size()) {
        s.commandOffset = s.pendingOffset + at;
        const size_t used = s.Step(s.pending.data() + at, s.pending.size() - at);
        if (used == kNeedMore) break;
        at += used;
        s.KeepWithinBounds();
    }
    s.pending.erase(s.pending.begin(), s.pending.begin() + long(at));
    s.pendingOffset += at;
    std::vector<uint8_t> replies;
    replies.swap(s.replies);
    return replies;
}

void VirtualPrinter::Finish() {
    State& s = *state_;
    if (!s.pending.empty()) {
        s.commandOffset = s.pendingOffset;
        s.Unknown(s.pending.data(), s.pending.size());
        s.pendingOffset += s.pending.size();
        s.pending.clear();
    }
    if (s.pageMode) s.PrintPage();
    if (s.rotationMode) s.PrintRotationStrip();
    s.EndReceipt();
}

PrinterConditions& VirtualPrinter::conditions() {
    return state_->conditions;
}
const std::vector<DotSurface>& VirtualPrinter::receipts() const {
    return state_->receipts;
}
const DotSurface& VirtualPrinter::paper() const {
    return state_->paper;
}
const std::vector<UnknownSequence>& VirtualPrinter::unknown() const {
    return state_->unknown;
}
size_t VirtualPrinter::unknownNotListed() const {
    return state_->unknownNotListed;
}
void VirtualPrinter::KeepReceipts(bool keep) {
    state_->keepReceipts = keep;
}
void VirtualPrinter::OnReceipt(std::function<void(const DotSurface&, int)> handler) {
    state_->onReceipt = std::move(handler);
}
const std::vector<PrinterEvent>& VirtualPrinter::events() const {
    return state_->events;
}
size_t VirtualPrinter::eventsNotListed() const {
    return state_->eventsNotListed;
}
const std::vector<std::vector<std::string>>& VirtualPrinter::textLines() const {
    return state_->receiptTexts;
}
void VirtualPrinter::OnReceiptText(
    std::function<void(const std::vector<std::string>&, int)> handler) {
    state_->onReceiptText = std::move(handler);
}
bool VirtualPrinter::fontsLoaded() const {
    return state_->fonts.ok();
}

void VirtualPrinter::State::Unknown(const uint8_t* p, size_t length) {
    if (unknown.size() >= kListedUnknownSequences) {
        ++unknownNotListed;
        return;
    }
    UnknownSequence entry;
    entry.offset = commandOffset;
    entry.bytes.assign(p, p + std::min(length, kShownUnknownBytes));
    unknown.push_back(std::move(entry));
}

void VirtualPrinter::State::NamedUnknown(const uint8_t* p, size_t length, const std::string& name) {
    Unknown(p, length);
    if (unknownNotListed == 0 && !unknown.empty() && unknown.back().offset == commandOffset)
        unknown.back().name = name;
}

void VirtualPrinter::State::Event(const std::string& what) {
    if (events.size() >= kListedEvents) {
        ++eventsNotListed;
        return;
    }
    PrinterEvent event;
    event.offset = commandOffset;
    event.receipt = receiptCount + 1;
    event.row = paperY;
    event.what = what;
    events.push_back(std::move(event));
}

void VirtualPrinter::State::ResetSettings() {
    style = TextStyle();
    rightSpacing = twoByteLeftSpacing = twoByteRightSpacing = 0;
    lineSpacing = 30;
    leftMargin = 0;
    printWidth = kPaperDots;
    alignment = 0;
    tabColumns.clear();
    for (int column = 8; column < 64; column += 8)
        tabColumns.push_back(column);
    codeTable = characterSet = 0;
    twoByteMode = false;
    barcode = BarcodeSettings();
    line.clear();
    lineX = 0;
    pageMode = false;
    rotationMode = false;
}

void VirtualPrinter::State::KeepWithinBounds() {
    // Endless feeds must not take all memory: a receipt this long ends as if cut, and a
    // rotation-mode strip that can no longer fit across the paper is printed.
    if (paperY > kLongestReceiptDots) EndReceipt();
    if (rotationMode && stripY > kLongestRotationStripDots) PrintRotationStrip();
}

void VirtualPrinter::State::EndReceipt() {
    FlushLine(0);
    if (paperPrinted) {
        paper.EnsureHeight(paperY);
        ++receiptCount;
        if (keepReceipts) {
            receipts.push_back(paper);
            receiptTexts.push_back(paperText);
        }
        if (onReceipt) onReceipt(paper, receiptCount);
        if (onReceiptText) onReceiptText(paperText, receiptCount);
    }
    paperText.clear();
    paper = DotSurface(kPaperDots, 0);
    paperY = 0;
    paperPrinted = false;
}

namespace {

// A text byte of the single-byte code tables, or of GB18030 in two-byte mode.
size_t TextByte(VirtualPrinter::State& s, const uint8_t* p, size_t n) {
    if (s.twoByteMode && p[0] >= 0x81) {
        uint32_t codepoint = '?';
        const size_t used = DecodeGb18030(p, n, &codepoint);
        if (used == kNeedMore) return kNeedMore;
        s.AddCharacter(codepoint, used > 1);
        return used;
    }
    s.AddCharacter(ApplyCharacterSet(s.characterSet, p[0], DecodeCodeTableByte(s.codeTable, p[0])),
                   false);
    return 1;
}

size_t DleCommand(VirtualPrinter::State& s, const uint8_t* p, size_t n) {
    if (n < 2) return kNeedMore;
    if (p[1] != 0x04) {
        s.Unknown(p, 2);
        return 2;
    }
    if (n < 3) return kNeedMore;
    if (p[2] >= 1 && p[2] <= 5)
        s.replies.push_back(s.conditions.status[p[2]]);
    else
        s.Unknown(p, 3);
    return 3;
}

size_t EscCommand(VirtualPrinter::State& s, const uint8_t* p, size_t n) {
    if (n < 2) return kNeedMore;
    const uint8_t command = p[1];
    // Commands without a parameter byte.
    switch (command) {
    case '@':
        s.FlushLine(0);
        s.ResetSettings();
        return 2;
    case 'i':
    case 'm':
        s.EndReceipt();
        return 2;
    case '2':
        s.lineSpacing = 30;
        return 2;
    case kFf: // feed to the black mark, print side: nothing to find on endless paper
        s.FlushLine(0);
        return 2;
    case 'G':
    case 'H':
        if (s.boldDialect == 2) {
            s.style.bold = command == 'G';
            return 2;
        }
        break;
    case 'D': {
        size_t end = 2;
        while (end < n && p[end] != 0 && end < 2 + 32)
            ++end;
        if (end >= n) return kNeedMore;
        if (p[end] != 0) {
            s.Unknown(p, end);
            return end;
        }
        s.tabColumns.assign(p + 2, p + end);
        return end + 1;
    }
    case 'b':
        return s.RotationBarcode(p, n);
    case '*':
        return s.ColumnImage(p, n);
    case '5':
        s.style.italic = false;
        return 2;
    case 0x0F:
        s.Event("condensed on (drawn at normal width)");
        return 2;
    case 'p': {
        if (n < 5) return kNeedMore;
        const uint8_t pin = p[2];
        if (pin > 1 && pin != '0' && pin != '1') break;
        s.Event("drawer " + std::to_string((pin & 1) + 1) + " pulse " + std::to_string(2 * p[3]) +
                " ms, off " + std::to_string(2 * p[4]) + " ms");
        return 5;
    }
    case 'B': {
        if (n < 4) return kNeedMore;
        s.Event("buzzer " + std::to_string(p[2]) + " x " + std::to_string(100 * p[3]) + " ms");
        return 4;
    }
    case '(': {
        if (n < 5) return kNeedMore;
        const size_t length = 5 + size_t(p[3] | p[4] << 8);
        if (n < length) return kNeedMore;
        if (p[2] == 'A') {
            // Buzzer pattern: pL pH n c t (the sound, how often, how long).
            std::string what = "buzzer";
            if (length >= 8)
                what += " pattern " + std::to_string(p[5]) + " x " + std::to_string(p[6]);
            s.Event(what);
        } else {
            s.Unknown(p, length);
        }
        return length;
    }
    default:
        break;
    }
    if (n < 3) return kNeedMore;
    const uint8_t v = p[2];
    switch (command) {
    case '!':
        s.style.font = (v & 0x01) ? CellFont::kB : CellFont::kA;
        s.style.bold = v & 0x08;
        s.style.heightScale = (v & 0x10) ? 2 : 1;
        s.style.widthScale = (v & 0x20) ? 2 : 1;
        s.style.underline = (v & 0x80) ? 1 : 0;
        return 3;
    case 'M':
        if (v <= 1 || v == '0' || v == '1') {
            s.style.font = (v & 1) ? CellFont::kB : CellFont::kA;
            return 3;
        }
        if (v == 2 || v == '2') { // font C: the smallest cells here are font B's
            s.style.font = CellFont::kB;
            s.Event("font C (drawn as font B)");
            return 3;
        }
        break;
    case '4':
        s.style.italic = v & 1;
        return 3;
    case '-':
        if (v <= 2 || (v >= '0' && v <= '2')) {
            s.style.underline = v & 0x03;
            return 3;
        }
        break;
    case 'E':
    case 'G':
        s.style.bold = v & 1;
        return 3;
    case '%':
        if (v == 'G' || v == 'H') {
            s.style.italic = v == 'G';
            return 3;
        }
        break;
    case 'V':
        if (v <= 1 || v == '0' || v == '1') {
            s.style.rotated = v & 1;
            return 3;
        }
        break;
    case '{':
        s.style.upsideDown = v & 1;
        return 3;
    case '3':
        s.lineSpacing = v;
        return 3;
    case ' ':
        s.rightSpacing = v;
        return 3;
    case 'a': {
        const int alignment = AlignmentOf(v);
        if (alignment < 0) break;
        s.alignment = alignment;
        return 3;
    }
    case 'd':
        s.FlushLine(v * s.lineSpacing);
        return 3;
    case 'J':
        s.FlushLine(v);
        return 3;
    case 'R':
        s.characterSet = v;
        return 3;
    case 't':
        s.codeTable = v;
        // A table that cannot be drawn is listed the first time it is chosen, not guessed.
        if (!CodeTableKnown(v) && s.unknownTables.insert(v).second) {
            const char* name = CodeTableName(v);
            s.NamedUnknown(p, 3,
                           "code table " + std::to_string(v) +
                               (name ? std::string(" (") + name + ")" : std::string()) +
                               " unknown");
        }
        return 3;
    case 'y':
        s.boldDialect = v == 2 ? 2 : 3;
        return 3;
    default:
        break;
    }
    const size_t skipped =
        IsOneOf(command, "!M-EG%V{ 3adJRty4") ? 3 : 2; // known command, parameter it does not take
    s.Unknown(p, skipped);
    return skipped;
}

size_t FsCommand(VirtualPrinter::State& s, const uint8_t* p, size_t n) {
    if (n < 2) return kNeedMore;
    switch (p[1]) {
    case '&':
        s.twoByteMode = true;
        return 2;
    case '.':
        s.twoByteMode = false;
        return 2;
    case 'q':
        return s.DefineNvImages(p, n);
    default:
        break;
    }
    if (p[1] == '!') {
        if (n < 3) return kNeedMore;
        s.style.twoByteWidthScale = (p[2] & 0x04) ? 2 : 1;
        s.style.twoByteHeightScale = (p[2] & 0x08) ? 2 : 1;
        s.style.twoByteUnderline = p[2] & 0x80;
        return 3;
    }
    if (p[1] == 'S') {
        if (n < 4) return kNeedMore;
        s.twoByteLeftSpacing = p[2];
        s.twoByteRightSpacing = p[3];
        return 4;
    }
    if (p[1] == 'p') {
        if (n < 4) return kNeedMore;
        s.PrintNvImage(p[2], p[3]);
        return 4;
    }
    s.Unknown(p, 2);
    return 2;
}

size_t GsCommand(VirtualPrinter::State& s, const uint8_t* p, size_t n) {
    if (n < 2) return kNeedMore;
    const uint8_t command = p[1];
    switch (command) {
    case 'v':
        return s.RasterImage(p, n);
    case 'k':
        return s.LinearBarcode(p, n);
    case kFf:
        s.FlushLine(0);
        return 2; // feed to the black mark, cut side
    default:
        break;
    }
    if (command == 'L' || command == 'W') {
        if (n < 4) return kNeedMore;
        const int value = p[2] | p[3] << 8;
        if (command == 'L')
            s.leftMargin = std::min(value, kPaperDots);
        else
            s.printWidth = value;
        return 4;
    }
    if (command == '(' || command == '8') {
        if (n < 3) return kNeedMore;
        if (p[2] == 'k' && command == '(') return s.SymbolCommand(p, n);
        if (p[2] == 'L') return s.GraphicsCommand(p, n);
        if (command == '8') {
            s.Unknown(p, 3);
            return 3;
        }
    }
    if (command == 'P') { // motion units: every distance here is in dots already
        if (n < 4) return kNeedMore;
        return 4;
    }
    if (command == '(') {
        if (n < 5) return kNeedMore;
        const size_t length = 5 + size_t(p[3] | p[4] << 8);
        if (n < length) return kNeedMore;
        if (p[2] == 'A') {
            s.FlushLine(0);
            s.PrintTextLines({"SELF TEST", s.conditions.name, "Virtual printer 576 dots"});
        } else {
            s.Unknown(p, length);
        }
        return length;
    }
    if (n < 3) return kNeedMore;
    const uint8_t v = p[2];
    switch (command) {
    case '!':
        s.style.widthScale = s.style.twoByteWidthScale = ((v >> 4) & 7) + 1;
        s.style.heightScale = s.style.twoByteHeightScale = (v & 7) + 1;
        return 3;
    case 'B':
        s.style.reverse = v & 1;
        return 3;
    case 'w':
        s.barcode.moduleWidth = v;
        return 3;
    case 'h':
        s.barcode.height = v;
        return 3;
    case 'f':
        s.barcode.hriFont = v & 1;
        return 3;
    case 'H':
        s.barcode.hriPosition = v & 3;
        return 3;
    case 'r':
        // Paper sensor (1) and drawer (2) status: paper near end and end, drawer closed.
        if (v == 1 || v == '1')
            s.replies.push_back(uint8_t(((s.conditions.status[4] & 0x0C) ? 0x03 : 0) |
                                        ((s.conditions.status[4] & 0x60) ? 0x0C : 0)));
        else if (v == 2 || v == '2')
            s.replies.push_back(0x00);
        else
            break;
        return 3;
    case 'I': {
        auto found = s.conditions.identity.find(v);
        if (found != s.conditions.identity.end())
            s.replies.insert(s.replies.end(), found->second.begin(),
                             found->second.begin() +
                                 long(std::min<size_t>(found->second.size(), 32)));
        return 3;
    }
    case 'V':
        if (v == 0 || v == 1 || v == '0' || v == '1') {
            s.EndReceipt();
            return 3;
        }
        if (v == 'A' || v == 'B') {
            if (n < 4) return kNeedMore;
            s.FlushLine(p[3]);
            s.EndReceipt();
            return 4;
        }
        break;
    default:
        break;
    }
    const size_t skipped =
        IsOneOf(command, "!BwhfHIVr") ? 3 : 2; // known command, parameter it does not take
    s.Unknown(p, skipped);
    return skipped;
}

// This printer family's 0x12 and 0x13 commands.
size_t FamilyCommand(VirtualPrinter::State& s, const uint8_t* p, size_t n) {
    if (n < 2) return kNeedMore;
    if (p[0] == 0x12) {
        if (p[1] != 'A') {
            // DC2 alone: cancel condensed; the next byte is the stream's own.
            s.Event("condensed off");
            return 1;
        }
        if (n < 3) return kNeedMore;
        s.cutterMode = p[2];
        return 3;
    }
    switch (p[1]) {
    case 'D':
    case 'v':
        return s.RotationCommand(p, n);
    case 'P':
        return s.QrCommand(p, n);
    case 'R':
        return s.QrModuleCommand(p, n);
    case kFf:
        s.PrintStoredQr();
        return 2;
    case 'u': {
        if (n < 3) return kNeedMore;
        const size_t length = 3 + size_t(p[2]);
        if (n < length) return kNeedMore;
        s.conditions.name.assign(p + 3, p + length);
        return length;
    }
    case 't': {
        if (n < 6) return kNeedMore;
        if ((p[2] == 0x33 || p[2] == 0x11) && p[3] == 0x78) {
            (p[2] == 0x33 ? s.markOffsetCut : s.markOffsetPrint) = p[4] << 8 | p[5];
            return 6;
        }
        s.Unknown(p, 2);
        return 2;
    }
    default:
        s.Unknown(p, 2);
        return 2;
    }
}

} // namespace

size_t VirtualPrinter::State::Step(const uint8_t* p, size_t n) {
    const uint8_t byte = p[0];
    if (byte >= 0x20) return TextByte(*this, p, n);
    switch (byte) {
    case kLf:
        FlushLine(lineSpacing);
        return 1;
    case kHt:
        HorizontalTab();
        return 1;
    case kCr:
        return 1; // carriage return alone prints nothing: the line feed does
    case kFf:
        FlushLine(0);
        return 1; // feed to the black mark
    case kVt:     // prints the rotation-mode lines; outside rotation mode there are none
        if (rotationMode) PrintRotationStrip();
        return 1;
    case kDle:
        return DleCommand(*this, p, n);
    case kEsc:
        return EscCommand(*this, p, n);
    case kFs:
        return FsCommand(*this, p, n);
    case kGs:
        return GsCommand(*this, p, n);
    case 0x11:
        return PageCommand(p, n);
    case 0x12:
    case 0x13:
        return FamilyCommand(*this, p, n);
    default:
        break;
    }
    Unknown(p, 1);
    return 1;
}
