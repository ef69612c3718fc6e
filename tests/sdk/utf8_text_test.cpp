// PrintStringUtf8: UTF-8 text comes out of the virtual printer (over a pseudo-terminal and over
// TCP) as the same characters; the exact bytes show where code tables and the two-byte mode are
// switched and switched back; invalid UTF-8 and characters without a code give "?" and result 2;
// failures, threads and megabyte lines.
#include "child_process.h"
#include "code_pages.h"
#include "commands/utf8_encoding.h"
#include "connection/link_state.h"
#include "orvelprintsdk.h"
#include "printer_fixture.h"
#include "program_output.h"
#include "pty_server.h"
#include "repeat_text.h"
#include "stand_in_printer.h"
#include "test_files.h"
#include "virtual_printer.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kWaitMs = 5000; // for what must happen; never reached when all is well
constexpr int kReplyBudgetMs = 200;
constexpr TwoByteMode kOff = TwoByteMode::kOff;
constexpr TwoByteMode kOn = TwoByteMode::kOn;
constexpr TwoByteMode kUnknownMode = TwoByteMode::kUnknown;

// A status request and its reply: everything sent before it has been interpreted.
bool Interpreted() {
    char request[] = {DLE, EOT, 1};
    char reply[8];
    return GetTransmit(request, sizeof request, reply, sizeof reply) > 0;
}

// Lines printed one call each, and what the text view must show for them. The caller has chosen
// PC866 first; after the lines a raw 8F byte must still print as PC866's letter.
struct PrintedLine {
    const char* text;
    const char* shown;
    int result;
};
const PrintedLine kLines[] = {
    // 1-3 Western European: PC866 lacks them; é and ü are in PC437, € only in WPC1252.
    {"Café", "Café", 0},
    {"Müller 5 €", "Müller 5 €", 0},
    {"Smørrebrød", "Smørrebrød", 0},
    // 4 Central European: PC852 alone holds all of them.
    {"Łódź, Žluťoučký kůň", "Łódź, Žluťoučký kůň", 0},
    // 5 Cyrillic, in the caller's own table.
    {"Съешь же ещё этих булок", "Съешь же ещё этих булок", 0},
    // 6 Greek: ISO 8859-7, with its accented letters.
    {"Καλημέρα κόσμε", "Καλημέρα κόσμε", 0},
    // 7 Chinese with a full-width comma: GB18030 two-byte codes.
    {"你好，世界", "你好，世界", 0},
    // 8 four tables and the two-byte mode in one line, and back.
    {"Café 你好 € Привет Ωμέγα ž", "Café 你好 € Привет Ωμέγα ž", 0},
    // 9 an emoji and Thai: no table and no two-byte code has them.
    {"a\xF0\x9F\x98\x80"
     "b ไทย",
     "a?b ???", 2},
    // 10 a surrogate (three maximal invalid subsequences) and a truncated character at the end.
    {"x\xED\xA0\x80y\xE4\xBD", "x???y?", 2},
    // 11 ESC would start a command: it is replaced, the letter after it printed.
    {"1\x1B"
     "E2",
     "1?E2", 2},
};

// Prints every line of kLines on the open link, then the raw PC866 byte.
void PrintTheLines() {
    ASSERT_EQ(SetCodepage(0, 17), 0);
    for (const PrintedLine& line : kLines)
        EXPECT_EQ(PrintStringUtf8(line.text, 0), line.result) << line.text;
    ASSERT_EQ(PrintString("\x8F", 0), 0);
    ASSERT_TRUE(Interpreted());
}

void ExpectTheLines(const std::vector<std::string>& shown) {
    ASSERT_EQ(shown.size(), std::size(kLines) + 1);
    for (size_t i = 0; i < std::size(kLines); ++i)
        EXPECT_EQ(shown[i], kLines[i].shown) << "line " << i + 1;
    EXPECT_EQ(shown.back(), "П") << "the caller's table is back after the text";
}

TEST(Utf8TextPrinted, OverAPseudoTerminalAsTheSameCharacters) {
    VirtualPrinter printer;
    PtyPrinterServer server(&printer);
    std::string error;
    ASSERT_TRUE(server.Start(&error)) << error;
    ASSERT_EQ(SetDevname(ORVEL_LINK_DEVFILE, server.path().c_str(), 0), 0);
    ASSERT_EQ(SetInit(), 0);
    m_Timeout = kReplyBudgetMs;
    PrintTheLines();
    SetClose();
    server.Stop();
    printer.Finish();
    ASSERT_EQ(printer.textLines().size(), 1u);
    ExpectTheLines(printer.textLines()[0]);
    EXPECT_TRUE(printer.unknown().empty()) << DescribeUnknown(printer.unknown().at(0));
}

TEST(Utf8TextPrinted, OverTcpToTheProgramAsTheSameCharacters) {
    TempDir dir;
    const ProgramOutput started =
        StartVirtualPrinter({"--listen", "127.0.0.1:0", "--text", "--out", dir.file("r.png")});
    ASSERT_GE(started.child, 0);
    ASSERT_NE(started.output, nullptr);
    char line[512] = {};
    pollfd ready = {started.fd, POLLIN, 0};
    ASSERT_EQ(poll(&ready, 1, kWaitMs), 1);
    ASSERT_NE(fgets(line, sizeof line, started.output), nullptr);
    const std::string shown(line);
    const std::string prefix = "listening on ";
    ASSERT_EQ(shown.rfind(prefix, 0), 0u) << shown;
    const std::string address = shown.substr(prefix.size(), shown.size() - prefix.size() - 1);
    ASSERT_EQ(SetDevname(ORVEL_LINK_DEVFILE, ("socket://" + address).c_str(), 0), 0);
    ASSERT_EQ(SetInit(), 0);
    m_Timeout = kReplyBudgetMs;
    PrintTheLines();
    SetClose();
    const ProgramStopped stopped = StopVirtualPrinter(started, 20, kWaitMs);
    EXPECT_TRUE(WIFEXITED(stopped.status) && WEXITSTATUS(stopped.status) == 0) << stopped.listing;
    EXPECT_EQ(stopped.listing.find("not understood"), std::string::npos) << stopped.listing;
    const Bytes file = ReadFileBytes(dir.file("r.txt"));
    std::vector<std::string> lines;
    std::string current;
    for (uint8_t byte : file) {
        if (byte != '\n') {
            current.push_back(char(byte));
            continue;
        }
        lines.push_back(current);
        current.clear();
    }
    ExpectTheLines(lines);
}

// Every character the encoder finds in a table, and a run of CJK, through the virtual printer's
// own decoding: the SDK's tables and the printer's agree character for character.
TEST(Utf8TextPrinted, EveryTableCharacterRoundTripsThroughThePrinter) {
    // Lines of at most 48 bytes of UTF-8 (24 characters), short enough not to wrap.
    std::vector<std::string> expected(1);
    auto add = [&](uint32_t c) {
        AppendUtf8(&expected.back(), c);
        if (expected.back().size() >= 16 * 3) expected.emplace_back();
    };
    for (int table : Utf8CodeTables())
        for (int byte = 0x80; byte <= 0xFF; ++byte) {
            // C1 controls (ISO 8859-7 has them at 80-9F) are no characters to print.
            const uint32_t c = DecodeCodeTableByte(table, uint8_t(byte));
            if (c >= 0xA0) add(c);
        }
    for (uint32_t c = 0x4E00; c < 0x4E00 + 256; ++c)
        add(c);
    for (uint32_t c : {0x3001u, 0x3002u, 0x3042u, 0x30A2u, 0xFF01u, 0xFF5Eu, 0xFFE5u})
        add(c);
    std::string text;
    for (const std::string& line : expected)
        text += line + "\n";

    const EncodedText encoded =
        EncodeUtf8Text(text.data(), text.size(), {0, 0, kOff}, {0, 0, kOff});
    EXPECT_FALSE(encoded.replaced);
    VirtualPrinter printer;
    printer.Feed(encoded.bytes);
    printer.Finish();
    ASSERT_EQ(printer.textLines().size(), 1u);
    const std::vector<std::string>& shown = printer.textLines()[0];
    ASSERT_EQ(shown.size(), expected.size());
    for (size_t i = 0; i < shown.size(); ++i)
        ASSERT_EQ(shown[i], expected[i]) << "line " << i + 1;
    EXPECT_TRUE(printer.unknown().empty());
}

// The encoder's bytes for a text, the printer in the state the caller chose (and brought back to
// it). Each row names the rule it shows.
TEST(Utf8Encoding, SwitchesOnlyWhereNeededAndBringsTheCallersStateBack) {
    const CodePageState pc437 = {0, 0, kOff};
    struct Case {
        const char* name;
        CodePageState state;
        const char* text;
        Bytes bytes;
    } cases[] = {
        {"1 mode not known: FS . before the first table byte",
         {0, 0, kUnknownMode},
         "Café",
         {'C', 'a', 'f', FS, '.', 0x82}},
        {"2 all in the current table: no command", pc437, "Café", {'C', 'a', 'f', 0x82}},
        {"3 the euro sign only in WPC1252, and back",
         pc437,
         "5 €",
         {'5', ' ', ESC, 't', 16, 0x80, ESC, 't', 0}},
        {"4 ü is in WPC1252 too: one switch for the line",
         pc437,
         "€ ü €",
         {ESC, 't', 16, 0x80, ' ', 0xFC, ' ', 0x80, ESC, 't', 0}},
        {"5 the caller's PC850 holds ø: kept though WPC1252 comes first",
         {2, 0, kOff},
         "ø",
         {0x9B}},
        {"6 after a switch the caller's PC737 comes before ISO8859-7",
         {14, 0, kOff},
         "€α",
         {ESC, 't', 16, 0x80, ESC, 't', 14, 0x98}},
        {"7 Chinese: two-byte mode on and off",
         pc437,
         "你好",
         {FS, '&', 0xC4, 0xE3, 0xBA, 0xC3, FS, '.'}},
        {"8 the caller's two-byte mode kept on",
         {0, 0, kOn},
         "中é",
         {0xD6, 0xD0, FS, '.', 0x82, FS, '&'}},
        {"9 mode never chosen: left off after Chinese",
         {0, 0, kUnknownMode},
         "中",
         {FS, '&', 0xD6, 0xD0, FS, '.'}},
        {"10 '#' under set 2 goes out in set 0",
         {0, 2, kOff},
         "a#b",
         {'a', ESC, 'R', 0, '#', 'b', ESC, 'R', 2}},
        {"11 Ä under set 2 from the table, not from the set", {0, 2, kOff}, "Ä", {0x8E}},
        {"12 a symbol in no table, with a two-byte code",
         pc437,
         "→",
         {FS, '&', 0xA1, 0xFA, FS, '.'}},
        {"13 half-width katakana", pc437, "ｱ", {ESC, 't', 1, 0xB1, ESC, 't', 0}},
        {"14 Thai 42 has no iconv table: its letters come from one that has",
         {20, 0, kOff},
         "é",
         {ESC, 't', 16, 0xE9, ESC, 't', 20}},
        {"15 LF, CR and HT pass", pc437, "\t\r\n", {HT, 0x0D, LF}},
    };
    for (const Case& c : cases) {
        const EncodedText encoded = EncodeUtf8Text(c.text, strlen(c.text), c.state, c.state);
        EXPECT_EQ(Hex(encoded.bytes), Hex(c.bytes)) << c.name;
        EXPECT_FALSE(encoded.replaced) << c.name;
        // Every row that touches the two-byte mode leaves it known.
        const CodePageState after = {c.state.table, c.state.set,
                                     c.state.twoByte == kUnknownMode ? kOff : c.state.twoByte};
        EXPECT_TRUE(encoded.after == after) << c.name;
    }
    // A printer in an unknown state (after a failed write): the caller's set and table go out
    // again even for plain ASCII.
    const EncodedText encoded = EncodeUtf8Text("x", 1, UnknownCodePages(), {0, 0, kUnknownMode});
    EXPECT_EQ(Hex(encoded.bytes), Hex({'x', ESC, 'R', 0, ESC, 't', 0}));
}

// One "?" per maximal invalid subsequence, as Unicode recommends for U+FFFD, and one for each
// character that is not sent.
TEST(Utf8Encoding, InvalidUtf8GivesOneReplacementPerMaximalSubpart) {
    const std::pair<std::string, std::string> cases[] = {
        {"\xC0\xAF", "??"},                // overlong: C0 starts nothing
        {"\xE0\x80\xAF", "???"},           // overlong three-byte: 80 cannot follow E0
        {"\xED\xA0\x80", "???"},           // a surrogate
        {"\xF4\x90\x80\x80", "????"},      // above U+10FFFF
        {"\xF5\x80", "??"},                // F5 starts nothing
        {"\x80\xBF", "??"},                // lone continuation bytes
        {"\xE4\xBD", "?"},                 // truncated at the end
        {"\xE4\xBDx", "?x"},               // cut short by an ASCII byte
        {"\xF0\x9F\x98z", "?z"},           // a four-byte form missing its last byte
        {"\xF0\x9F\x98\xC3\xA9", "?\x82"}, // ... and a valid é after it
        {"a\xFF"
         "b",
         "a?b"},
        // Controls other than LF, CR and HT (NUL and DEL among them), a C1 control, a
        // private-use character and an emoji are not sent either.
        {std::string("\x07\0\x7F", 3), "???"},
        {"\xC2\x85\xEE\x80\x80\xF0\x9F\x98\x80", "???"},
    };
    for (const auto& [text, expected] : cases) {
        const EncodedText encoded =
            EncodeUtf8Text(text.data(), text.size(), {0, 0, kOff}, {0, 0, kOff});
        EXPECT_EQ(Hex(encoded.bytes), Hex(TextBytes(expected))) << Hex(TextBytes(text));
        EXPECT_TRUE(encoded.replaced) << Hex(TextBytes(text));
    }
}

// The bytes on the link: what SetCodepage and SetReadZKmode chose is remembered and brought back,
// the line feed rides in the same write.
TEST_F(PrinterOnDeviceFile, Utf8TextBringsBackWhatTheCallerChose) {
    m_Timeout = kReplyBudgetMs;
    printer.answer({DLE, EOT, 1}, {0x16});
    struct Step {
        const char* name;
        int (*call)();
        Bytes bytes;
        int result;
    } steps[] = {
        {"1 after SetInit neither table nor two-byte mode is known",
         [] { return PrintStringUtf8("é", 1); },
         {FS, '.', ESC, 't', 0, 0x82, ESC, 'R', 0},
         0},
        {"2 now known off", [] { return PrintStringUtf8("é", 0); }, {0x82, LF}, 0},
        {"3 set 2, PC866", [] { return SetCodepage(2, 17); }, {ESC, 'R', 2, ESC, 't', 17}, 0},
        {"4 both brought back",
         [] { return PrintStringUtf8("#€", 0); },
         {ESC, 'R', 0, '#', ESC, 't', 16, 0x80, ESC, 'R', 2, ESC, 't', 17, LF},
         0},
        {"5 two-byte mode on", [] { return SetReadZKmode(0); }, {FS, '&'}, 0},
        {"6 and brought back too",
         [] { return PrintStringUtf8("é", 1); },
         {FS, '.', ESC, 't', 16, 0xE9, ESC, 't', 17, FS, '&'},
         0},
        {"7 replaced, still sent", [] { return PrintStringUtf8("\xFF", 1); }, {'?'}, 2},
        {"8 empty text: the line feed alone", [] { return PrintStringUtf8("", 0); }, {LF}, 0},
        {"9 null: nothing", [] { return PrintStringUtf8(nullptr, 0); }, {}, 1},
        {"10 ESC @ undoes the choice", [] { return SetClean(); }, {ESC, '@'}, 0},
        {"11 so table 0 and set 0 come back",
         [] { return PrintStringUtf8("П", 1); },
         {FS, '.', ESC, 't', 17, 0x8F, ESC, 'R', 0, ESC, 't', 0},
         0},
    };
    for (const Step& step : steps) {
        printer.clear();
        EXPECT_EQ(step.call(), step.result) << step.name;
        // A status request behind it: the step's bytes have all arrived when it is answered.
        ASSERT_TRUE(Interpreted()) << step.name;
        Bytes got = printer.received();
        got.resize(got.size() - 3);
        EXPECT_EQ(Hex(got), Hex(step.bytes)) << step.name;
    }
}

TEST(Utf8TextLink, ClosedOrFailedLinkGivesOneAndTheNextTextSetsTheTablesAgain) {
    EXPECT_EQ(PrintStringUtf8("é", 0), 1) << "no link open";
    StandInPrinter first;
    ASSERT_EQ(SetDevname(ORVEL_LINK_DEVFILE, first.path().c_str(), 0), 0);
    ASSERT_EQ(SetInit(), 0);
    ASSERT_EQ(SetCodepage(0, 17), 0);
    first.vanish();
    EXPECT_EQ(PrintStringUtf8("€", 0), 1) << "the write fails";
    // Whatever part of the failed text reached the printer, the next text assumes nothing.
    StandInPrinter second;
    ASSERT_EQ(SetDevname(ORVEL_LINK_DEVFILE, second.path().c_str(), 0), 0);
    ASSERT_EQ(SetInit(), 0);
    EXPECT_EQ(PrintStringUtf8("Пé", 1), 0);
    const Bytes expected = {FS, '.',  ESC, 't', 17, 0x8F, ESC, 't',
                            16, 0xE9, ESC, 'R', 0,  ESC,  't', 17};
    ASSERT_TRUE(second.waitForBytes(expected.size()));
    EXPECT_EQ(Hex(second.received()), Hex(expected));
    SetClose();
}

// Two threads printing at once: each call's bytes arrive whole, never interleaved.
TEST_F(PrinterOnDeviceFile, Utf8TextFromTwoThreadsNeverInterleaves) {
    ASSERT_EQ(SetCodepage(0, 0), 0);
    ASSERT_EQ(SetReadZKmode(1), 0);
    const char* texts[2] = {"Привет €", "你好 Ωμέγα"};
    Bytes blocks[2];
    for (int i = 0; i < 2; ++i) {
        blocks[i] = EncodeUtf8Text(texts[i], strlen(texts[i]), {0, 0, kOff}, {0, 0, kOff}).bytes;
        blocks[i].push_back(LF);
    }
    // ESC t 0, ESC R 0 and FS & reach the stand-in on its own time: forget them only once in.
    ASSERT_TRUE(printer.waitForBytes(8));
    printer.clear();
    constexpr int kCalls = 50;
    auto print = [&](int which) {
        for (int i = 0; i < kCalls; ++i)
            PrintStringUtf8(texts[which], 0);
    };
    std::thread other(print, 1);
    print(0);
    other.join();
    const size_t total = kCalls * (blocks[0].size() + blocks[1].size());
    ASSERT_TRUE(printer.waitForBytes(total));
    const Bytes got = printer.received();
    ASSERT_EQ(got.size(), total);
    for (size_t at = 0; at < got.size();) {
        const Bytes* block = nullptr;
        for (const Bytes& candidate : blocks)
            if (candidate.size() <= got.size() - at &&
                std::equal(candidate.begin(), candidate.end(), got.begin() + long(at)))
                block = &candidate;
        ASSERT_NE(block, nullptr) << "bytes of two calls mixed at offset " << at;
        at += block->size();
    }
}

// A megabyte line of mixed scripts goes out in one call, in bounded time and memory.
TEST(Utf8TextLink, AMegabyteLineInBoundedTimeAndMemory) {
#if defined(__SANITIZE_ADDRESS__)
    constexpr int kLimitMs = 60000;
    constexpr long kPeakRssKb = 0; // ASan's shadow and quarantine: not measured
#else
    constexpr int kLimitMs = 10000;
    constexpr long kPeakRssKb = 64 * 1024;
#endif
    const std::string unit = "Müller € Łódź Привет Ωμέγα 你好，世界 ";
    const ChildOutcome outcome = RunInChild(
        [&] {
            // Whole copies only, so that no character is cut at the end.
            const std::string text = Repeat(unit, ((1 << 20) / unit.size() + 1) * unit.size());
            const EncodedText encoded =
                EncodeUtf8Text(text.data(), text.size(), {0, 0, kOff}, {0, 0, kOff});
            StandInPrinter printer;
            if (SetDevname(ORVEL_LINK_DEVFILE, printer.path().c_str(), 0) != 0 || SetInit() != 0)
                return 10;
            if (SetCodepage(0, 0) != 0 || SetReadZKmode(1) != 0) return 11;
            if (PrintStringUtf8(text.c_str(), 0) != 0) return 12;
            const size_t expected = 6 + 2 + encoded.bytes.size() + 1;
            if (!printer.waitForBytes(expected, kLimitMs)) return 13;
            return printer.received().size() == expected ? 0 : 14;
        },
        kLimitMs);
    ASSERT_TRUE(outcome.finished) << outcome.Describe();
    EXPECT_EQ(outcome.exitCode, 0) << outcome.Describe();
    if (kPeakRssKb > 0) {
        EXPECT_LT(outcome.peakRssKb, kPeakRssKb) << outcome.Describe();
    }
}

} // namespace
