// The stream core: bytes in (a command may be split across reads), the command table's
// handlers run one command at a time, what was not understood listed, events kept, receipts
// ended and handed on.
#include "virtual_printer.h"

#include "printer_state.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr int kLongestRotationStripDots = 4 * kPaperDots;
// Room kept for the bytes of a command still arriving once a large one is done.
constexpr size_t kKeptPendingBytes = size_t(1) << 20;

} // namespace

// Conditions add up: apart from "special-", which replaces its own byte, each changes some bits
// and leaves the rest, and only "ready" resets all five. From ready, "paper-near-end" makes the
// fourth byte 0x1E and "paper-end" after it 0x7E. An unknown name changes nothing.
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
        // The name is the 8-character prefix and two hex digits: "special-2F" stores 0x2F.
        unsigned value = 0;
        if (std::sscanf(name.c_str() + 8, "%2x", &value) != 1) return false;
        s[5] = uint8_t(value);
    } else {
        return false;
    }
    return true;
}

// Gives, for example, "offset 12: 1B 7A". The hex buffer just holds a space, two digits and the
// terminator.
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
    while (count > 0) {
        // A command waiting for its declared length takes only what it lacks, into room made
        // for it, so that holding it costs its own size once.
        size_t take = count;
        if (s.awaited > s.pending.size()) take = std::min(count, s.awaited - s.pending.size());
        s.pending.insert(s.pending.end(), bytes, bytes + take);
        bytes += take;
        count -= take;
        s.Interpret();
    }
    std::vector<uint8_t> replies;
    replies.swap(s.replies);
    return replies;
}

// An incomplete command can no longer be finished, so its bytes are listed as unknown. An open
// page and strip are printed before the receipt ends, so that they belong to it.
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
    state_->paper.EnsureHeight(state_->paperY); // blank rows fed are added only when asked for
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

void VirtualPrinter::State::Interpret() {
    awaited = 0;
    size_t at = 0;
    while (at < pending.size()) {
        commandOffset = pendingOffset + at;
        const size_t used = Step(pending.data() + at, pending.size() - at);
        if (used == kNeedMore) break;
        awaited = 0;
        at += used;
        KeepWithinBounds();
    }
    pending.erase(pending.begin(), pending.begin() + long(at));
    pendingOffset += at;
    if (awaited > pending.capacity()) {
        pending.reserve(awaited);
    } else if (awaited == 0 && pending.capacity() > kKeptPendingBytes &&
               pending.size() < kKeptPendingBytes / 2) {
        pending.shrink_to_fit(); // a large command is done: its room is given back
    }
}

size_t VirtualPrinter::State::Await(size_t length) {
    awaited = length;
    return kNeedMore;
}

void VirtualPrinter::State::Unknown(const uint8_t* p, size_t length) {
    if (unknown.size() >= kListedSequences) {
        ++unknownNotListed;
        return;
    }
    UnknownSequence entry;
    entry.offset = commandOffset;
    entry.bytes.assign(p, p + std::min(length, kShownBytes));
    unknown.push_back(std::move(entry));
}

// The name is set only if Unknown really added an entry. With the list full, the last entry
// belongs to an earlier command, which must not be renamed.
void VirtualPrinter::State::NamedUnknown(const uint8_t* p, size_t length, const std::string& name) {
    Unknown(p, length);
    if (unknownNotListed == 0 && !unknown.empty() && unknown.back().offset == commandOffset)
        unknown.back().name = name;
}

void VirtualPrinter::State::Event(const std::string& what) {
    if (events.size() >= kListedSequences) {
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
    escZKind = 0;
    line.clear();
    lineX = 0;
    lineDots = 0;
    pageMode = false;
    rotationMode = false;
}

void VirtualPrinter::State::KeepWithinBounds() {
    // The receipt's length is kept row by row as it is printed (target_rows.cpp); after each
    // command, a rotation-mode strip that can no longer fit across the paper is printed, and a
    // text view grown past its bound ends the receipt.
    if (rotationMode && stripY > kLongestRotationStripDots) PrintRotationStrip();
    if (paperTextBytes > kLongestReceiptText)
        CutReceipt("a receipt's text is at most " + std::to_string(kLongestReceiptText) + " bytes");
}

void VirtualPrinter::State::EndReceipt() {
    FlushLine(0);
    FinishReceipt();
}

void VirtualPrinter::State::FinishReceipt() {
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
    paperTextBytes = 0;
    emptyTableBytes.clear();
    paper.Clear(); // its room serves the next receipt
    paperY = 0;
    paperPrinted = false;
}

void VirtualPrinter::State::CutReceipt(const std::string& why) {
    // Listed only for a receipt that is handed out: blank paper fed past a bound is dropped.
    if (paperPrinted) Event("cut: " + why);
    FinishReceipt();
}
