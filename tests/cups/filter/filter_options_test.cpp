// The filter's options: the PPD's default lines, the job's options over them, and values that
// are out of range or unknown leaving the earlier value.
#include "filter_options.h"
#include "program_run.h"
#include "test_files.h"

#include <set>
#include <sstream>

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
           std::to_string(o.skipBlankTail) + ", keep lead " + std::to_string(o.keepBlankLead) +
           ", dither " + std::to_string(o.ditherMethod);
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
                       "*DefaultOrvelKeepBlankLead: True\n"
                       "*DefaultOrvelSkipBlankTail: " +
                           std::string(300, ' ') +
                           "False\n"                        // too long a line: skipped
                           "*DefaultOrvelFeedAfterJob: 3"); // no newline at the end
    const std::string fromPpd = "line 384, cut job, drawer1 before 250, drawer2 never 100, "
                                "feeds 40/24, blank feed 0, skip tail 1, keep lead 1, dither 2";
    struct Case {
        const char* name;
        const char* ppd; // "" none
        const char* options;
        std::string expected;
    } cases[] = {
        {"built in", nullptr, nullptr,
         "line 576, cut page, drawer1 never 100, drawer2 never 100, feeds 0/0, blank feed 1, "
         "skip tail 1, keep lead 0, dither 1"},
        {"the PPD's", ppd.c_str(), nullptr, fromPpd},
        {"the job's over the PPD's", ppd.c_str(),
         "OrvelCut=None OrvelDrawer2=AfterJob OrvelPulse2=50 OrvelFeedAfterJob=30 "
         "OrvelBlankFeed=True OrvelDither=Threshold OrvelKeepBlankLead=No",
         "line 384, cut never, drawer1 before 250, drawer2 after 50, feeds 40/240, blank feed 1, "
         "skip tail 1, keep lead 0, dither 0"},
        // A job cannot widen the printer's line; nonsense leaves the PPD's value.
        {"refused values", ppd.c_str(),
         "OrvelDotsPerLine=576 OrvelCut=Sometimes OrvelPulse1=511 OrvelPulse1=1 "
         "OrvelFeedAfterPage=101 OrvelFeedAfterPage=-1 OrvelFeedAfterPage=5mm OrvelDither=Fancy "
         "OrvelBlankFeed=maybe OrvelDrawer1=Later",
         fromPpd},
        {"an unreadable PPD", "/nonexistent.ppd", "OrvelCut=Job",
         "line 576, cut job, drawer1 never 100, drawer2 never 100, feeds 0/0, blank feed 1, "
         "skip tail 1, keep lead 0, dither 1"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Describe(ReadFilterOptions(c.ppd, c.options)), c.expected) << c.name;
}

// Every choice of every Orvel option in the built PPDs is one the filter reads: it changes the
// options unless it is the default. The PPDs pass cupstestppd (the filter is not installed
// here), and every page size is as wide as the line.
TEST(FilterOptions, EveryPpdChoiceReachesTheFilter) {
    for (const auto& [ppd, dots] : {std::pair<std::string, int>{ORVEL_PPD_DIR "/orvel-80.ppd", 576},
                                    {ORVEL_PPD_DIR "/orvel-58.ppd", 384}}) {
        const FilterOptions defaults = ReadFilterOptions(ppd.c_str(), nullptr);
        EXPECT_EQ(defaults.dotsPerLine, dots) << ppd;
        const Bytes bytes = ReadFileBytes(ppd);
        const std::string text(bytes.begin(), bytes.end());
        std::istringstream lines(text);
        std::string line, option;
        std::set<std::string> options;
        int choices = 0;
        while (std::getline(lines, line)) {
            if (line.rfind("*OpenUI *Orvel", 0) == 0) {
                option = line.substr(9, line.find_first_of("/:") - 9); // "*OpenUI *"
                options.insert(option);
            } else if (!option.empty() && line.rfind("*" + option + " ", 0) == 0) {
                const std::string choice =
                    line.substr(option.size() + 2, line.find_first_of("/:") - option.size() - 2);
                const bool isDefault =
                    text.find("*Default" + option + ": " + choice + "\n") != std::string::npos;
                const std::string job = option + "=" + choice;
                EXPECT_EQ(Describe(ReadFilterOptions(ppd.c_str(), job.c_str())) ==
                              Describe(defaults),
                          isDefault)
                    << ppd << ": " << job;
                ++choices;
            } else if (line.rfind("*CloseUI", 0) == 0) {
                option.clear();
            } else if (line.rfind("*PaperDimension ", 0) == 0) {
                const double width = strtod(line.substr(line.find('"') + 1).c_str(), nullptr);
                EXPECT_EQ(static_cast<int>(width * 203 / 72 + 0.5), dots) << line;
            }
        }
        EXPECT_EQ(options,
                  (std::set<std::string>{"OrvelCut", "OrvelFeedAfterPage", "OrvelFeedAfterJob",
                                         "OrvelBlankFeed", "OrvelSkipBlankTail",
                                         "OrvelKeepBlankLead", "OrvelDrawer1", "OrvelPulse1",
                                         "OrvelDrawer2", "OrvelPulse2", "OrvelDither"}))
            << ppd;
        EXPECT_GT(choices, 0);
        const ProgramRun check = RunProgram(
            {"/usr/bin/cupstestppd", "-W", "filters", "-W", "sizes", ppd}, {}, "", 20000);
        EXPECT_EQ(check.exitCode, 0)
            << ppd << ": " << std::string(check.output.begin(), check.output.end());
    }
}

} // namespace
