// orvel-print raw: a file of bytes (or standard input) sent as it is, read whole first. The
// bytes are the user's own commands, unknown to the tool: a stopped job ends after the piece in
// progress, and a command the file had cut there stays the user's to complete.
#include "arguments.h"
#include "command_sending.h"
#include "input_files.h"
#include "job.h"
#include "tool.h"

int RunRaw(const std::vector<std::string>& arguments) {
    const char* name = "raw";
    ParsedArguments parsed;
    const ParseResult result = ParseArguments(name, arguments, {kCutOption}, &parsed);
    if (result != ParseResult::kParsed) return ExitStatusOf(result);
    if (parsed.operands.size() != 1)
        return UsageError(name, parsed.operands.empty()
                                    ? "which file? (orvel-print raw FILE, - for standard input)"
                                    : "one file at a time, not also " + Quoted(parsed.operands[1]));
    Job job;
    if (!PrepareJob(name, parsed, &job)) return kExitUsage;
    std::string bytes;
    if (!ReadInput(name, parsed.operands[0], &bytes)) return kExitUsage;
    return RunJob(
        job,
        [&] {
            Progress progress(bytes.size());
            return SendStream(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                              &progress);
        },
        "the bytes");
}
