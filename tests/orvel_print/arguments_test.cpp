// orvel-print's refusals: bad arguments and printers give exit status 2 and one line naming
// the argument, input that cannot be printed gives 2 with nothing sent (a picture whose data
// ends part way: only its whole bands), a printer that cannot be opened gives 1. The printer is a
// regular file, which the SDK opens as a device file, so whatever is sent lands in it.
#include "image_fixtures.h"
#include "tcp_stand_in_printer.h"
#include "test_files.h"
#include "tool_run.h"

#include <algorithm>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <png.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Exactly one line on standard error, the tool's name first.
void ExpectOneLine(const ToolRun& run, const std::string& needle, const std::string& name) {
    EXPECT_EQ(run.err.rfind("orvel-print: ", 0), 0u) << name << ": " << run.err;
    ASSERT_FALSE(run.err.empty()) << name;
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << name << ": " << run.err;
    EXPECT_NE(run.err.find(needle), std::string::npos) << name << ": " << run.err;
}

TEST(OrvelPrintArguments, BadArgumentsGiveTwoAndOneLineNamingThem) {
    TempDir dir;
    const std::string capture = dir.file("printer.bin");
    WriteFileText(capture, "");
    WriteFileText(dir.file("text.txt"), "text\n");
    struct Row {
        std::vector<std::string> arguments;
        const char* named; // what the message must hold
    } rows[] = {
        // 1-4: the tool's own command line.
        {{}, "which subcommand"},
        {{"--bogus", "text", "A"}, "'--bogus'"},
        {{"frobnicate"}, "'frobnicate'"},
        {{"--printer"}, "'--printer' needs a value"},
        // 5-10: text.
        {{"text", "--bogus", "A"}, "'--bogus'"},
        {{"text", "--size", "9x1", "A"}, "--size takes WIDTHxHEIGHT"},
        {{"text", "--size"}, "'--size' needs a value"},
        {{"text", "--align", "middle", "A"}, "'middle'"},
        {{"text", "--bold=yes", "A"}, "'--bold' takes no value"},
        {{"text", "-f", dir.file("text.txt"), "extra"}, "'extra'"},
        // 11-13: picture.
        {{"picture"}, "which picture"},
        {{"picture", "--dither", "sepia", "x.png"}, "'sepia'"},
        {{"picture", "--fit", "-1", "x.png"}, "--fit takes a number from 0 to 65535, not '-1'"},
        // 14-17: qr; the data must fit a symbol.
        {{"qr", "--size", "17", "A"}, "--size takes a number from 1 to 16"},
        {{"qr", "--level", "X", "A"}, "'X'"},
        {{"qr", ""}, "DATA is empty"},
        {{"qr", std::string(3000, 'x')}, "more than a QR code at level M holds"},
        // 18-21: barcode; each type's data rule.
        {{"barcode", "--type", "ean14", "1"}, "'ean14'"},
        {{"barcode", "--type", "ean13", "12345"}, "ean13 takes 12 digits, not '12345'"},
        {{"barcode", "--width", "7", "A"}, "--width takes a number from 2 to 6"},
        {{"barcode", "--hri", "left", "A"}, "'left'"},
        {{"barcode", "--type", "itf", "12AB"}, "itf takes"},
        // 23-25: pdf417 and datamatrix.
        {{"pdf417", std::string(123, 'p')}, "at most 122"},
        {{"datamatrix", "--module", "1", "A"}, "--module takes a number from 2 to 55"},
        {{"datamatrix", "--module", "55", std::string(200, 'd')}, "does not fit"},
        // 26-30: raw, cut, feed, status.
        {{"raw"}, "which file"},
        {{"cut", "--feed", "256"}, "--feed takes a number from 0 to 255"},
        {{"feed", "0"}, "the line count takes a number from 1 to 255"},
        {{"feed", "--dots", "251"}, "the dot count takes a number from 1 to 250"},
        {{"status", "extra"}, "'extra'"},
        // 31-40: printers that are none of the forms, before or after the subcommand.
        {{"--printer", "ftp://host", "cut"}, "unknown printer 'ftp://host'"},
        {{"cut", "--printer", "lp0"}, "unknown printer 'lp0'"},
        {{"cut", "--printer", "socket:/127.0.0.1"}, "unknown printer 'socket:/127.0.0.1'"},
        {{"cut", "--printer", "usb:1234:5678"}, "vendor 0519 only"},
        {{"cut", "--printer", "usb:0519"}, "unknown printer 'usb:0519'"},
        {{"cut", "--printer", "serial:/dev/ttyS0?baud=1234"}, "?baud=N"},
        {{"cut", "--printer", "socket://:9100"}, "unknown printer 'socket://:9100'"},
        {{"cut", "--printer", "socket://host:0"}, "unknown printer 'socket://host:0'"},
        {{"cut", "--printer", "socket://[::1"}, "unknown printer 'socket://[::1'"},
        {{"cut", "--printer", "bluetooth:"}, "unknown printer 'bluetooth:'"},
        // 41-42: a folder, as a device file or a serial port, is refused before it is opened.
        {{"cut", "--printer", dir.path()}, "--printer: '/"},
        {{"cut", "--printer", "serial:" + dir.path()}, "' is a folder, not a printer"},
    };
    for (const Row& row : rows) {
        std::vector<std::string> arguments = {"--printer", capture};
        arguments.insert(arguments.end(), row.arguments.begin(), row.arguments.end());
        const std::string name = row.arguments.empty() ? "(none)" : row.arguments[0] + " ...";
        const ToolRun run = RunTool(row.arguments.empty() ? std::vector<std::string>{} : arguments);
        ASSERT_TRUE(run.finished) << name;
        EXPECT_EQ(run.status, 2) << name << ": " << run.err;
        ExpectOneLine(run, row.named, name);
        EXPECT_EQ(run.out, "") << name;
        EXPECT_TRUE(ReadFileBytes(capture).empty()) << name;
    }

    // The environment variable is read as --printer is, and named in the message.
    ToolOptions environment;
    environment.environment = {"ORVEL_PRINTER=bogus"};
    const ToolRun run = RunTool({"cut"}, environment);
    EXPECT_EQ(run.status, 2);
    ExpectOneLine(run, "ORVEL_PRINTER: unknown printer 'bogus'", "ORVEL_PRINTER");
    environment.environment = {"ORVEL_PRINTER=" + dir.path()};
    const ToolRun folder = RunTool({"text", "A"}, environment);
    EXPECT_EQ(folder.status, 2);
    ExpectOneLine(
        folder, "orvel-print: text: ORVEL_PRINTER: '" + dir.path() + "' is a folder, not a printer",
        "ORVEL_PRINTER folder");
}

TEST(OrvelPrintArguments, HelpAndVersionExitZero) {
    for (const char* subcommand : {"text", "picture", "qr", "barcode", "pdf417", "datamatrix",
                                   "raw", "cut", "feed", "status"}) {
        const ToolRun run = RunTool({subcommand, "--help"});
        EXPECT_EQ(run.status, 0) << subcommand;
        EXPECT_EQ(run.out.rfind(std::string("usage: orvel-print ") + subcommand, 0), 0u) << run.out;
        EXPECT_NE(run.out.find("--printer PRINTER"), std::string::npos) << subcommand;
        EXPECT_EQ(run.err, "") << subcommand;
        const ToolRun tool = RunTool({"--help"});
        EXPECT_NE(tool.out.find(std::string("  ") + subcommand + " "), std::string::npos)
            << subcommand;
    }
    const ToolRun version = RunTool({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out.rfind("orvel-print 1.", 0), 0u) << version.out;
}

// --printer wins over ORVEL_PRINTER, which wins over the Config.ini that the SDK reads from the
// program's folder (here a copy of the program in a folder of its own).
TEST(OrvelPrintArguments, PrinterComesFromTheOptionThenTheEnvironmentThenConfigIni) {
    TempDir dir;
    const std::string program = dir.file("orvel-print");
    WriteFileBytes(program, ReadFileBytes(std::string(ORVEL_TEST_BIN_DIR) + "/orvel-print"));
    ASSERT_EQ(chmod(program.c_str(), 0755), 0);
    WriteFileText(dir.file("Config.ini"),
                  "[DevConfig]\nDevType=2\nDevName=" + dir.file("config.bin") + "\n");
    struct Row {
        bool option, environment;
        const char* reached; // the one file of the three that gets the bytes
    } rows[] = {
        {true, true, "option.bin"},
        {false, true, "environment.bin"},
        {false, false, "config.bin"},
    };
    for (const Row& row : rows) {
        for (const char* name : {"option.bin", "environment.bin", "config.bin"})
            WriteFileText(dir.file(name), "");
        ToolOptions options;
        options.program = program;
        if (row.environment) options.environment = {"ORVEL_PRINTER=" + dir.file("environment.bin")};
        std::vector<std::string> arguments = {"feed", "2"};
        if (row.option) arguments.insert(arguments.end(), {"--printer", dir.file("option.bin")});
        const ToolRun run = RunTool(arguments, options);
        EXPECT_EQ(run.status, 0) << row.reached << ": " << run.err;
        for (const char* name : {"option.bin", "environment.bin", "config.bin"}) {
            const Bytes expected = std::string(name) == row.reached ? Bytes{0x1B, 'd', 2} : Bytes{};
            EXPECT_EQ(ReadFileBytes(dir.file(name)), expected)
                << row.reached << " expected, " << name << " holds";
        }
    }
}

// Started by bare name, as a shell starts it through PATH, the program still reads the Config.ini
// beside itself and never one in the working folder.
TEST(OrvelPrintArguments, ConfigIniIsNeverTakenFromTheWorkingFolder) {
    TempDir programFolder, workingFolder;
    const std::string program = programFolder.file("orvel-print");
    WriteFileBytes(program, ReadFileBytes(std::string(ORVEL_TEST_BIN_DIR) + "/orvel-print"));
    ASSERT_EQ(chmod(program.c_str(), 0755), 0);
    for (const TempDir* folder : {&programFolder, &workingFolder}) {
        WriteFileText(folder->file("Config.ini"),
                      "[DevConfig]\nDevType=2\nDevName=" + folder->file("printer.bin") + "\n");
        WriteFileText(folder->file("printer.bin"), "");
    }
    ToolOptions options;
    options.program = program;
    options.argv0 = "orvel-print";
    options.folder = workingFolder.path();
    const ToolRun run = RunTool({"feed", "3"}, options);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(ReadFileBytes(programFolder.file("printer.bin")), (Bytes{0x1B, 'd', 3}));
    EXPECT_TRUE(ReadFileBytes(workingFolder.file("printer.bin")).empty());
}

TEST(OrvelPrintArguments, PrinterThatCannotBeOpenedGivesOne) {
    RefusingPort refusing;
    ASSERT_NE(refusing.port(), 0);
    const std::string network = "socket://127.0.0.1:" + std::to_string(refusing.port());
    TempDir dir;
    const std::string fifo = dir.file("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    struct Row {
        std::vector<std::string> arguments;
        std::vector<std::string> environment;
        std::string named; // the printer as named, then the reason when the tool can tell
    } rows[] = {
        {{"--printer", "/nonexistent/folder/lp0", "cut"},
         {},
         "'/nonexistent/folder/lp0': No such file or directory"},
        {{"text", "--printer", network, "hello"}, {}, "'" + network + "'\n"},
        {{"status"}, {"ORVEL_PRINTER=/nonexistent/lp1"}, "'/nonexistent/lp1'"},
        {{"feed", "--printer", "serial:/nonexistent/ttyUSB9?baud=9600"}, {}, "ttyUSB9"},
        // A FIFO that no program reads: the SDK does not wait for one.
        {{"text", "--printer", fifo, "hello"},
         {},
         "'" + fifo + "': no program is reading the FIFO"},
        {{"feed", "--printer", "serial:" + fifo}, {}, "': not a serial port"},
    };
    for (const Row& row : rows) {
        ToolOptions options;
        options.environment = row.environment;
        const ToolRun run = RunTool(row.arguments, options);
        ASSERT_TRUE(run.finished) << row.named;
        EXPECT_EQ(run.status, 1) << row.named << ": " << run.err;
        ExpectOneLine(run, std::string("cannot open the printer ") + "", row.named);
        EXPECT_NE(run.err.find(row.named), std::string::npos) << run.err;
    }
}

// A FIFO that a program reads is a printer as a device file is: the job's bytes arrive.
TEST(OrvelPrintArguments, FifoWithAReaderTakesTheJob) {
    TempDir dir;
    const std::string fifo = dir.file("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    const ToolRun run = RunTool({"feed", "--printer", fifo, "3"});
    EXPECT_EQ(run.status, 0) << run.err;
    uint8_t got[16];
    const ssize_t count = read(reader, got, sizeof got); // the writer has gone: all is there
    close(reader);
    EXPECT_EQ(Bytes(got, got + std::max<ssize_t>(count, 0)), (Bytes{ESC, 'd', 3}));
}

// Text that is not UTF-8, NUL bytes and files that cannot be read: a message saying where, exit
// status 2, and not one byte sent. A line of megabytes is printed whole.
TEST(OrvelPrintArguments, BadInputSendsNothing) {
    TempDir dir;
    const std::string capture = dir.file("printer.bin");
    struct Row {
        const char* name;
        std::string content;                // written to input.txt
        std::vector<std::string> arguments; // "input.txt" is replaced by its path
        const char* named;
    } rows[] = {
        {"NUL",
         std::string("ab\0cd\n", 6),
         {"text", "-f", "input.txt"},
         "NUL byte at line 1, byte 3"},
        {"NUL on standard input",
         std::string("one\ntw\0o", 8),
         {"text"},
         "standard input holds a NUL byte at line 2, byte 3"},
        {"a byte that starts nothing",
         "ok\n\xFF",
         {"text", "-f", "input.txt"},
         "byte FF at line 2, byte 1"},
        {"a character cut short at the end",
         "caf\xC3",
         {"text", "-f", "input.txt"},
         "byte C3 at line 1, byte 4"},
        {"an overlong form", "\xC0\x80", {"text", "-f", "input.txt"}, "byte C0"},
        {"a surrogate", "x\xED\xA0\x80", {"text", "-f", "input.txt"}, "byte ED at line 1, byte 2"},
        {"above U+10FFFF", "\xF4\x90\x80\x80", {"text", "-f", "input.txt"}, "byte F4"},
        {"a lone continuation byte",
         "a\n\n\x80",
         {"text", "-f", "input.txt"},
         "byte 80 at line 3, byte 1"},
        {"invalid in an argument", "", {"text", "ok", "caf\xC3"}, "the text is not UTF-8"},
        {"a missing file",
         "",
         {"text", "-f", "missing.txt"},
         "cannot read 'missing.txt': No such file or directory"},
        {"a folder", "", {"raw", "."}, "'.' is a folder"},
        {"a missing raw file", "", {"raw", "missing.bin"}, "cannot read 'missing.bin'"},
        {"a picture that is none",
         "plain text",
         {"picture", "input.txt"},
         "is not a JPEG, PNG or BMP picture"},
        {"a PNG cut short",
         std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16) + "\xAE\x42\x60\x82",
         {"picture", "input.txt"},
         "txt': cut short"},
        {"a JPEG with a quantisation table numbered 5",
         std::string("\xFF\xD8\xFF\xDB\x00\x43\x05", 7) + std::string(80, '\0') + "\xFF\xD9",
         {"picture", "input.txt"},
         "txt': corrupt"},
        {"a missing picture", "", {"picture", "missing.png"}, "cannot read 'missing.png'"},
    };
    for (const Row& row : rows) {
        WriteFileText(capture, "");
        const std::string input = dir.file("input.txt");
        WriteFileBytes(input, Bytes(row.content.begin(), row.content.end()));
        std::vector<std::string> arguments = {"--printer", capture};
        for (const std::string& argument : row.arguments)
            arguments.push_back(argument == "input.txt" ? input : argument);
        ToolOptions options;
        options.input = input;
        const ToolRun run = RunTool(arguments, options);
        ASSERT_TRUE(run.finished) << row.name;
        EXPECT_EQ(run.status, 2) << row.name << ": " << run.err;
        ExpectOneLine(run, row.named, row.name);
        EXPECT_TRUE(ReadFileBytes(capture).empty()) << row.name;
    }

    // Three megabytes in one line go out whole, followed by the line feed; the SDK may choose
    // the character set and code table (1B 52 n, 1B 74 n) on the way.
    WriteFileText(capture, "");
    const std::string line(3 << 20, 'm');
    WriteFileText(dir.file("long.txt"), line + "\n");
    const ToolRun run = RunTool({"--printer", capture, "text", "-f", dir.file("long.txt")});
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.status, 0) << run.err;
    const Bytes sent = ReadFileBytes(capture);
    std::string printed;
    for (size_t i = 0; i < sent.size(); ++i) {
        if (sent[i] == 0x1B && i + 2 < sent.size() && (sent[i + 1] == 'R' || sent[i + 1] == 't'))
            i += 2;
        else
            printed += char(sent[i]);
    }
    EXPECT_TRUE(printed == line + "\n") << printed.size() << " bytes printed";
}

// A picture whose data ends part way: the whole bands before the fault have gone, nothing of
// the band it ends in and no cut, and the message says how far it got.
TEST(OrvelPrintArguments, PictureCutShortPartWaySendsOnlyWholeBands) {
    TempDir dir;
    const int width = 576, height = 800; // rows that do not compress, cut three quarters in
    Bytes noise(size_t(width) * height);
    uint32_t state = 1;
    for (uint8_t& value : noise)
        value = uint8_t((state = state * 1103515245u + 12345u) >> 24);
    WritePng(dir.file("noise.png"), width, height, PNG_COLOR_TYPE_GRAY, 8, noise);
    const Bytes whole = ReadFileBytes(dir.file("noise.png"));
    WriteFileBytes(dir.file("cut.png"),
                   Bytes(whole.begin(), whole.begin() + long(whole.size() * 3 / 4)));
    const std::string capture = dir.file("printer.bin");
    WriteFileText(capture, "");
    const ToolRun run = RunTool({"picture", "--cut", "--printer", capture, dir.file("cut.png")});
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.status, 2) << run.err;
    ExpectOneLine(run, "cut.png': cut short after its first 384 rows", "cut short");
    const Bytes sent = ReadFileBytes(capture);
    ASSERT_EQ(sent.size(), 8u + 384 * 72);
    EXPECT_EQ(Bytes(sent.begin(), sent.begin() + 8), (Bytes{GS, 0x76, 0x30, 0, 72, 0, 0x80, 1}));
}

} // namespace
