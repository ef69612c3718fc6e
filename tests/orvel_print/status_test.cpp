// orvel-print status against the virtual printer's conditions: one line per condition and the
// documented exit status (the first condition in GetStatus's order); --watch through a status
// file that changes while it runs.
#include "test_files.h"
#include "tool_run.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>

namespace {

struct StatusRow {
    const char* name;
    std::vector<std::string> conditions; // --status of the virtual printer
    std::string lines;
    int exitStatus;
};

void PrintTo(const StatusRow& row, std::ostream* out) {
    *out << row.name;
}

class OrvelPrintStatus : public ::testing::TestWithParam<StatusRow> {};

TEST_P(OrvelPrintStatus, OneLinePerConditionAndItsExitStatus) {
    const StatusRow& row = GetParam();
    TempDir dir;
    std::vector<std::string> options;
    for (const std::string& condition : row.conditions)
        options.insert(options.end(), {"--status", condition});
    VirtualPrinterRun printer(dir.path(), false, options);
    ASSERT_TRUE(printer.started());
    const ToolRun run = RunTool({"status", "--printer", printer.printerName()});
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.out, row.lines);
    EXPECT_EQ(run.status, row.exitStatus) << run.err;
    EXPECT_EQ(run.err, "");
}

// The virtual printer's condition bits, and what the status table makes of them.
INSTANTIATE_TEST_SUITE_P(
    Conditions, OrvelPrintStatus,
    ::testing::Values(
        StatusRow{"ready", {"ready"}, "ready\n", 0},
        StatusRow{"offline", {"offline"}, "offline (printer status 12)\n", 3},
        StatusRow{"cover_open", {"cover-open"}, "cover open\n", 4},
        StatusRow{"cutter_error", {"cutter-error"}, "cutter error\n", 5},
        StatusRow{"recoverable_error", {"recoverable-error"}, "recoverable error\n", 6},
        StatusRow{"error", {"error"}, "error\n", 7},
        StatusRow{"paper_end", {"paper-end"}, "paper end\n", 8},
        StatusRow{"paper_near_end", {"paper-near-end"}, "paper near end\n", 9},
        // Several at once: every line, the exit status of the first in order.
        StatusRow{"several",
                  {"paper-near-end", "error", "cover-open"},
                  "cover open\nerror\npaper near end\n",
                  4},
        StatusRow{"paper_end_before_error", {"error", "paper-end"}, "paper end\nerror\n", 8},
        // Offline, the other conditions are still reported.
        StatusRow{"offline_and_paper_end",
                  {"offline", "paper-end"},
                  "offline (printer status 12)\npaper end\n",
                  3}),
    [](const ::testing::TestParamInfo<StatusRow>& info) { return std::string(info.param.name); });

// Replaced whole, so the printer never reads half a list.
void WriteStatusFile(const std::string& path, const std::string& conditions) {
    WriteFileText(path + ".new", conditions);
    ASSERT_EQ(std::rename((path + ".new").c_str(), path.c_str()), 0);
}

TEST(OrvelPrintStatusWatch, PrintsEachNewStateUntilStopped) {
    TempDir dir;
    const std::string file = dir.file("conditions");
    WriteStatusFile(file, "");
    VirtualPrinterRun printer(dir.path(), true, {"--status-file", file});
    ASSERT_TRUE(printer.started());
    // Each state the file names in turn, the next written once the tool has shown this one;
    // SIGTERM once the last has been shown.
    struct Step {
        const char* conditions;
        const char* shown; // the output by the time the step's state has been shown
    };
    const Step steps[] = {
        {"", "ready\n"},
        {"cover-open paper-end", "ready\ncover open\npaper end\n"},
        {"", "ready\ncover open\npaper end\nready\n"},
        {"paper-end", "ready\ncover open\npaper end\nready\npaper end\n"},
    };
    size_t step = 0;
    ToolOptions options;
    options.watch = [&](pid_t child, const ToolRun& soFar) {
        if (step >= std::size(steps) || soFar.out != steps[step].shown) return;
        if (++step < std::size(steps))
            WriteStatusFile(file, steps[step].conditions);
        else
            kill(child, SIGTERM);
    };
    const ToolRun run = RunTool({"status", "--watch", "--printer", printer.printerName()}, options);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.out, steps[std::size(steps) - 1].shown);
    EXPECT_EQ(run.status, 8) << run.err; // the last state's: paper end
    EXPECT_EQ(run.err, "");
}

} // namespace
