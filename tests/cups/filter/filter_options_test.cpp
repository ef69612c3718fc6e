// The filter's options: the PPD's default lines, the job's options over them, and values that
// are out of range or unknown leaving the earlier value.
#include "filter_options.h"
#include "test_files.h"

#include <gtest/gtest.h>

namespace {

std::string Describe(const FilterOptions& o) {
    const auto when = [](DrawerWhen w) {
        return w == DrawerWhen::kNever ? "never" : w == DrawerWhen::kBeforeJob ? "before" : "after";
    };
    const char* cut = o.cut == CutWhen::kNever      ? "never"
                      : o.cut == CutWhen::kEachPage ? "page"
                                                    : "job";
    return "line " + std::to_string(o.dotsPerLine) + ", cut " + cut + ", drawer1 " +
           when(o.drawers[0].when) + " " + std::to_string(o.drawers[0].pulseMs) + ", drawer2 " +
           when(o.drawers[1].when) + " " + std::to_string(o.drawers[1].pulseMs) + ", feeds " +
           std::to_string(o.feedAfterPageDots) + "/" + std::to_string(o.feedAfterJobDots) +
           ", blank feed " + std::to_string(o.blankLinesAsFeeds) + ", skip tail " +
           std::to_string(o.skipBlankTail) + ", dither " + std::to_string(o.ditherMethod);
}

TEST(FilterOptions, PpdDefaultsThenJobOptions) {
    TempDir dir;
    const std::string ppd = dir.file("test.ppd");
    WriteFileText(ppd, "*PPD-Adobe: \"4.3\"\n"
                       "*OrvelDotsPerLine: \"384\"\n"
                       "*DefaultOrvelCut: Job\n"
                       "*DefaultOrvelDrawer1: BeforeJob\n"
                       "*DefaultOrvelPulse1: 250\n"
                       "*DefaultOrvelFeedAfterPage: 5\n"
                       "*DefaultOrvelBlankFeed: False\n"
                       "*DefaultOrvelDither: Atkinson\n"
                       "*DefaultOrvelSkipBlankTail: " +
                           std::string(300, ' ') +
                           "False\n"                        // too long a line: skipped
                           "*DefaultOrvelFeedAfterJob: 3"); // no newline at the end
    const std::string fromPpd = "line 384, cut job, drawer1 before 250, drawer2 never 100, "
                                "feeds 40/24, blank feed 0, skip tail 1, dither 2";
    struct Case {
        const char* name;
        const char* ppd; // "" none
        const char* options;
        std::string expected;
    } cases[] = {
        {"built in", nullptr, nullptr,
         "line 576, cut page, drawer1 never 100, drawer2 never 100, feeds 0/0, blank feed 1, "
         "skip tail 1, dither 1"},
        {"the PPD's", ppd.c_str(), nullptr, fromPpd},
        {"the job's over the PPD's", ppd.c_str(),
         "OrvelCut=None OrvelDrawer2=AfterJob OrvelPulse2=50 OrvelFeedAfterJob=30 "
         "OrvelBlankFeed=True OrvelDither=Threshold",
         "line 384, cut never, drawer1 before 250, drawer2 after 50, feeds 40/240, blank feed 1, "
         "skip tail 1, dither 0"},
        // A job cannot widen the printer's line; nonsense leaves the PPD's value.
        {"refused values", ppd.c_str(),
         "OrvelDotsPerLine=576 OrvelCut=Sometimes OrvelPulse1=511 OrvelPulse1=1 "
         "OrvelFeedAfterPage=101 OrvelFeedAfterPage=-1 OrvelFeedAfterPage=5mm OrvelDither=Fancy "
         "OrvelBlankFeed=maybe OrvelDrawer1=Later",
         fromPpd},
        {"an unreadable PPD", "/nonexistent.ppd", "OrvelCut=Job",
         "line 576, cut job, drawer1 never 100, drawer2 never 100, feeds 0/0, blank feed 1, "
         "skip tail 1, dither 1"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Describe(ReadFilterOptions(c.ppd, c.options)), c.expected) << c.name;
}

} // namespace
