// orvel-print text: UTF-8 in many scripts comes out of the virtual printer as the same
// characters, on a pseudo-terminal and on TCP, from arguments, a file and standard input;
// characters no code table has print as '?' with a warning and exit status 0.
#include "test_files.h"
#include "tool_run.h"

#include <gtest/gtest.h>

namespace {

// One line per script; each must come back as itself.
const char kScripts[] = "Grüße, café — 5 €\n"    // WPC1252
                        "Καλημέρα κόσμε\n"       // Greek
                        "Привет, мир\n"          // Cyrillic
                        "Łódź, Kraków\n"         // Central European
                        "İstanbul ğüşöç\n"       // Turkish
                        "中文打印测试，全角！\n" // Chinese and full-width forms
                        "カタカナ テスト\n";     // kana

struct Printed {
    ToolRun run;
    std::string text; // the text view of the first receipt
};

Printed PrintText(bool tcp, const std::vector<std::string>& arguments, const ToolOptions& options) {
    TempDir dir;
    VirtualPrinterRun printer(dir.path(), tcp);
    Printed printed;
    if (!printer.started()) return printed;
    std::vector<std::string> withPrinter = arguments;
    withPrinter.insert(withPrinter.begin() + 1, {"--printer", printer.printerName()});
    printed.run = RunTool(withPrinter, options);
    printer.Stop();
    printed.text = printer.Text(1);
    return printed;
}

TEST(OrvelPrintText, ScriptsComeOutAsTheSameCharacters) {
    TempDir dir;
    WriteFileText(dir.file("scripts.txt"), kScripts);
    // The same text with Windows line ends and a byte order mark.
    std::string windows = "\xEF\xBB\xBF";
    for (const char* c = kScripts; *c; ++c)
        windows += *c == '\n' ? std::string("\r\n") : std::string(1, *c);
    WriteFileText(dir.file("windows.txt"), windows);
    struct Row {
        const char* name;
        bool tcp;
        std::vector<std::string> arguments;
        std::string input;
    } rows[] = {
        {"a file on a pseudo-terminal",
         false,
         {"text", "-f", dir.file("scripts.txt")},
         "/dev/null"},
        {"standard input on TCP", true, {"text"}, dir.file("scripts.txt")},
        {"'-' on a pseudo-terminal", false, {"text", "-"}, dir.file("windows.txt")},
    };
    for (const Row& row : rows) {
        ToolOptions options;
        options.input = row.input;
        const Printed printed = PrintText(row.tcp, row.arguments, options);
        ASSERT_TRUE(printed.run.finished) << row.name;
        EXPECT_EQ(printed.run.status, 0) << row.name << ": " << printed.run.err;
        EXPECT_EQ(printed.run.err, "") << row.name;
        EXPECT_EQ(printed.text, kScripts) << row.name;
    }
    // Arguments are joined by spaces into one line.
    const Printed words = PrintText(true, {"text", "Привет,", "мир", "—", "中文"}, ToolOptions{});
    EXPECT_EQ(words.run.status, 0) << words.run.err;
    EXPECT_EQ(words.text, "Привет, мир — 中文\n");
}

// A line longer than the pieces it is sent in, with two- and three-byte characters across every
// piece boundary, wraps on the paper but loses and breaks no character.
TEST(OrvelPrintText, LongLineKeepsEveryCharacter) {
    TempDir dir;
    std::string line = "a";
    for (int i = 0; i < 3000; ++i)
        line += i % 3 == 0 ? "é" : i % 3 == 1 ? "€" : "ж";
    WriteFileText(dir.file("long.txt"), line + "\n");
    const Printed printed = PrintText(false, {"text", "-f", dir.file("long.txt")}, ToolOptions{});
    EXPECT_EQ(printed.run.status, 0) << printed.run.err;
    std::string joined;
    for (char c : printed.text)
        if (c != '\n') joined += c;
    EXPECT_EQ(joined, line);
}

// No code table has an emoji: it prints as '?', the job counts as done, and a warning says so.
TEST(OrvelPrintText, CharactersWithoutATablePrintAsQuestionMarksWithAWarning) {
    const Printed printed = PrintText(true, {"text", "smile 😀 please"}, ToolOptions{});
    EXPECT_EQ(printed.run.status, 0);
    EXPECT_EQ(printed.text, "smile ? please\n");
    EXPECT_EQ(printed.run.err,
              "orvel-print: text: some characters are in no code table of the printer: printed as "
              "'?'\n");
}

} // namespace
