// orvel-print text: UTF-8 text from the arguments, a file or standard input, one printed line
// per input line, with size, bold, underline and alignment for the whole job.
#include "arguments.h"
#include "input_files.h"
#include "job.h"
#include "orvelprintsdk.h"
#include "progress.h"
#include "stop_signals.h"
#include "tool.h"
#include "utf8.h"

#include <cstdio>

namespace {

const char kName[] = "text";
// A line goes out in pieces of at most this many bytes, cut between characters, so that a line
// of megabytes needs no second copy and shows its progress.
constexpr size_t kPiece = 4096;

const std::vector<std::string> kAlignments = {"left", "center", "right"};

// Where a UTF-8 check failed, for people: "line 3, byte 7 (offset 123)".
std::string Position(const std::string& text, size_t offset) {
    size_t line = 1, lineStart = 0;
    for (size_t i = 0; i < offset; ++i)
        if (text[i] == '\n') ++line, lineStart = i + 1;
    return "line " + std::to_string(line) + ", byte " + std::to_string(offset - lineStart + 1) +
           " (offset " + std::to_string(offset) + ")";
}

// The input's lines: CR LF read as LF, a byte order mark at the start dropped, a last line
// feed ending the last line rather than adding an empty one.
std::vector<std::string> SplitLines(std::string text) {
    if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        size_t stop = end;
        if (stop > start && text[stop - 1] == '\r') --stop;
        lines.push_back(text.substr(start, stop - start));
        start = end + 1;
    }
    return lines;
}

// The longest prefix of at most kPiece bytes of text + at that ends between characters.
size_t PieceLength(const std::string& text, size_t at) {
    size_t length = std::min(kPiece, text.size() - at);
    while (at + length < text.size() && (text[at + length] & 0xC0) == 0x80)
        --length;
    return length;
}

// Prints the lines, each in pieces; *replaced tells whether a character printed as '?'. Stopped,
// the text ends after the piece in progress, a line cut there ended with a line feed so that
// the next job starts a line of its own. False when the printer did not take a piece.
bool PrintLines(const std::vector<std::string>& lines, size_t total, bool* replaced) {
    Progress progress(total);
    for (const std::string& line : lines) {
        if (StopRequested()) return true;
        size_t at = 0;
        do {
            const size_t length = PieceLength(line, at);
            const bool last = at + length == line.size();
            const int sent = PrintStringUtf8(line.substr(at, length).c_str(), last ? 0 : 1);
            if (sent == 1) return false;
            *replaced = *replaced || sent == 2;
            progress.Advance(length);
            at += length;
        } while (at < line.size() && !StopRequested());
        if (at < line.size()) {
            char lineFeed[] = {'\n'};
            return PrintTransmit(lineFeed, 1) == 0;
        }
        progress.Advance(1); // the line's end
    }
    return true;
}

} // namespace

int RunText(const std::vector<std::string>& arguments) {
    ParsedArguments parsed;
    const ParseResult result = ParseArguments(kName, arguments,
                                              {{"-f", true},
                                               {"--size", true},
                                               {"--bold", false},
                                               {"--underline", false},
                                               {"--align", true},
                                               kCutOption},
                                              &parsed);
    if (result != ParseResult::kParsed) return ExitStatusOf(result);

    long width = 1, height = 1;
    if (parsed.Has("--size")) {
        const std::string size = parsed.Value("--size");
        const size_t x = size.find('x');
        if (x == std::string::npos || !ParseNumber(size.substr(0, x), 1, 8, &width) ||
            !ParseNumber(size.substr(x + 1), 1, 8, &height))
            return UsageError(kName,
                              "--size takes WIDTHxHEIGHT, each 1 to 8 (2x2), not " + Quoted(size));
    }
    size_t alignment = 0;
    if (parsed.Has("--align") && !ParseChoice(parsed.Value("--align"), kAlignments, &alignment))
        return ChoiceError(kName, "--align", parsed.Value("--align"), kAlignments);
    const bool fromFile = parsed.Has("-f");
    const std::vector<std::string>& words = parsed.operands;
    const bool fromInput = !fromFile && (words.empty() || (words.size() == 1 && words[0] == "-"));
    if (fromFile && !words.empty())
        return UsageError(kName, "give the text as arguments or with -f FILE, not both (" +
                                     Quoted(words[0]) + ")");
    Job job;
    if (!PrepareJob(kName, parsed, &job)) return kExitUsage;

    std::string text, source = "the text";
    if (fromFile || fromInput) {
        const std::string path = fromFile ? parsed.Value("-f") : "-";
        source = path == "-" ? "standard input" : Quoted(path);
        if (!ReadInput(kName, path, &text)) return kExitUsage;
    } else {
        for (size_t i = 0; i < words.size(); ++i)
            text += (i == 0 ? "" : " ") + words[i];
    }
    // The text goes to the printer whole or not at all: every check comes before the first byte.
    const size_t nul = text.find('\0');
    if (nul != std::string::npos)
        return UsageError(kName, source + " holds a NUL byte at " + Position(text, nul) +
                                     ": not text (orvel-print raw sends bytes as they are)");
    const size_t invalid = FirstInvalidUtf8(text.data(), text.size());
    if (invalid != kAllValid) {
        char byte[8];
        std::snprintf(byte, sizeof byte, "%02X", static_cast<unsigned char>(text[invalid]));
        return UsageError(kName, source + " is not UTF-8: byte " + byte + " at " +
                                     Position(text, invalid) + " starts no character");
    }
    const std::vector<std::string> lines = SplitLines(text);

    bool replaced = false;
    const int exitStatus = RunJob(
        job,
        [&] {
            bool ok = true;
            if (alignment != 0) ok = ok && SetAlignment(int(alignment)) == 0;
            if (width != 1 || height != 1) ok = ok && SetSizetext(int(height), int(width)) == 0;
            if (parsed.Has("--bold")) ok = ok && SetBold(1) == 0;
            if (parsed.Has("--underline")) ok = ok && SetUnderline(1) == 0;
            ok = ok && PrintLines(lines, text.size(), &replaced);
            // The next job starts from the printer's plain settings.
            if (parsed.Has("--underline")) ok = SetUnderline(0) == 0 && ok;
            if (parsed.Has("--bold")) ok = SetBold(0) == 0 && ok;
            if (width != 1 || height != 1) ok = SetSizetext(1, 1) == 0 && ok;
            if (alignment != 0) ok = SetAlignment(0) == 0 && ok;
            return ok;
        },
        "the text");
    if (exitStatus == kExitOk && replaced)
        Complain(kName, "some characters are in no code table of the printer: printed as '?'");
    return exitStatus;
}
