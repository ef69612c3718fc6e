// orvel-print raw: a file of bytes (or standard input) sent as it is, read whole first.
#include "arguments.h"
#include "input_files.h"
#include "job.h"
#include "progress.h"
#include "tool.h"

int RunRaw(const std::vector<std::string>& arguments) {
    const char* name = "raw";
    ParsedArguments parsed;
    const ParseResult result = ParseArguments(name, arguments, {kCutOption}, &parsed);
    if (result != ParseResult::kParsed) return ExitStatusOf(result);
    // A lone "-" is an operand like a file name, so standard input must be named; without an
    // operand the command stops here.
    if (parsed.operands.size() != 1)
        return UsageError(name, parsed.operands.empty()
                                    ? "which file? (orvel-print raw FILE, - for standard input)"
                                    : "one file at a time, not also " + Quoted(parsed.operands[1]));
    Job job;
    if (!PrepareJob(name, parsed, &job)) return kExitUsage;
    std::string bytes;
    // Read before RunJob is called, so input that cannot be read ends with kExitUsage and the
    // sending function never runs.
    if (!ReadInput(name, parsed.operands[0], &bytes)) return kExitUsage;
    return RunJob(
        job,
        [&] {
            // Progress and SendInPieces get the same total, known because the input is already
            // whole in memory.
            Progress progress(bytes.size());
            return SendInPieces(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                                &progress);
        },
        "the bytes");
}
