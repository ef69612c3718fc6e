// orvel-print cut and feed: the paper alone.
#include "arguments.h"
#include "job.h"
#include "orvelprintsdk.h"
#include "tool.h"

// Checks the options and refuses any operand before PrepareJob and RunJob are reached, so a
// mistyped command ends with nothing fed or cut.
int RunCut(const std::vector<std::string>& arguments) {
    const char* name = "cut";
    ParsedArguments parsed;
    const ParseResult result =
        ParseArguments(name, arguments, {{"--partial", false}, {"--feed", true}}, &parsed);
    if (result != ParseResult::kParsed) return ExitStatusOf(result);
    // Four lines are fed ahead of the cut unless --feed gives 0 to 255.
    long lines = 4;
    if (parsed.Has("--feed") && !ParseNumber(parsed.Value("--feed"), 0, 255, &lines))
        return NumberError(name, "--feed", parsed.Value("--feed"), 0, 255);
    if (!parsed.operands.empty())
        return UsageError(name, "takes no operand, not " + Quoted(parsed.operands[0]));
    Job job;
    if (!PrepareJob(name, parsed, &job)) return kExitUsage;
    return RunJob(
        job,
        [&] {
            // A feed of 0 skips PrintFeedline altogether, and a feed that fails stops the &&
            // before the paper is cut. With --feed 2 --partial this is PrintFeedline(2), then
            // PrintCutpaper(1).
            return (lines == 0 || PrintFeedline(int(lines)) == 0) &&
                   PrintCutpaper(parsed.Has("--partial") ? 1 : 0) == 0;
        },
        "the cut");
}

int RunFeed(const std::vector<std::string>& arguments) {
    const char* name = "feed";
    ParsedArguments parsed;
    const ParseResult result = ParseArguments(name, arguments, {{"--dots", false}}, &parsed);
    if (result != ParseResult::kParsed) return ExitStatusOf(result);
    const bool dots = parsed.Has("--dots");
    // Dot feeds stop at 250 and line feeds at 255, so feed 252 is accepted while feed --dots 252
    // is refused.
    const long highest = dots ? 250 : 255;
    long count = 1;
    if (parsed.operands.size() > 1)
        return UsageError(name, "one count, not also " + Quoted(parsed.operands[1]));
    if (!parsed.operands.empty() && !ParseNumber(parsed.operands[0], 1, highest, &count))
        return NumberError(name, dots ? "the dot count" : "the line count", parsed.operands[0], 1,
                           highest);
    Job job;
    if (!PrepareJob(name, parsed, &job)) return kExitUsage;
    return RunJob(
        job, [&] { return (dots ? PrintFeedDot(int(count)) : PrintFeedline(int(count))) == 0; },
        "the feed");
}
