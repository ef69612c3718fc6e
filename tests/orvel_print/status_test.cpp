// orvel-print status against the virtual printer's conditions: one line per condition and the
// documented exit status (the first condition in GetStatus's order).
#include "test_files.h"
#include "tool_run.h"

#include <gtest/gtest.h>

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
        StatusRow{"paper_end_before_error", {"error", "paper-end"}, "paper end\nerror\n", 8}),
    [](const ::testing::TestParamInfo<StatusRow>& info) { return std::string(info.param.name); });

} // namespace
