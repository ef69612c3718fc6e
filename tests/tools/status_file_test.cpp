// The virtual printer program's --status-file: the conditions a running printer answers change
// with the file, read again before each request, and a file it cannot use changes nothing.
#include "connection/link_state.h"
#include "orvelprintsdk.h"
#include "program_output.h"
#include "test_files.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace {

constexpr int kWaitMs = 10000;

// Replaced in one step, as the option's documentation asks, so no request sees a half-written
// file.
void ReplaceFile(const std::string& path, const std::string& text) {
    WriteFileText(path + ".new", text);
    ASSERT_EQ(rename((path + ".new").c_str(), path.c_str()), 0);
}

} // namespace

TEST(VirtualPrinterStatusFile, ConditionsFollowTheFileWhileThePrinterRuns) {
    TempDir dir;
    const std::string conditions = dir.file("conditions");
    ReplaceFile(conditions, "paper-end\n");
    const ProgramOutput started =
        StartVirtualPrinter({"--listen", "127.0.0.1:0", "--out", dir.file("r.png"), "--status",
                             "cover-open", "--status-file", conditions});
    ASSERT_GE(started.child, 0);
    char line[512] = {};
    pollfd ready = {started.fd, POLLIN, 0};
    ASSERT_EQ(poll(&ready, 1, kWaitMs), 1);
    ASSERT_NE(fgets(line, sizeof line, started.output), nullptr);
    const std::string shown(line);
    ASSERT_EQ(shown.rfind("listening on ", 0), 0u) << shown;
    const std::string name = "socket://" + shown.substr(13, shown.size() - 14);
    ASSERT_EQ(SetDevname(2, name.c_str(), 0), 0);
    ASSERT_EQ(SetInit(), 0);
    m_Timeout = 500; // the virtual printer answers within a millisecond

    // In order: each row's file is in place before its status request. GetStatus codes:
    // 0 ready, 3 cover open, 7 paper end, 8 near end.
    struct Row {
        const char* text; // nullptr: the file is removed
        int code;
    } rows[] = {
        {"paper-end\n", 7},                    // the file wins over --status from the start
        {"", 0},                               // empty: ready
        {"paper-near-end", 8},                 // no line end needed
        {"cover-open\npaper-near-end\n", 3},   // several, one a line: cover open comes first
        {"  paper-near-end   paper-end  ", 7}, // spaces between names; paper end beats near end
        {"paper-end bogus-condition\n", 7},    // an unknown name: the last conditions stay
        {nullptr, 7},                          // no file: the last conditions stay
        {"ready\n", 0},                        // back again
    };
    for (const Row& row : rows) {
        if (row.text)
            ReplaceFile(conditions, row.text);
        else
            ASSERT_EQ(unlink(conditions.c_str()), 0);
        EXPECT_EQ(GetStatus(), row.code) << (row.text ? row.text : "(removed)");
    }
    SetClose();
    const ProgramStopped stopped = StopVirtualPrinter(started, 20, kWaitMs);
    EXPECT_TRUE(WIFEXITED(stopped.status) && WEXITSTATUS(stopped.status) == 0) << stopped.listing;

    // Only a printer that answers while it runs reads the file.
    const std::string program = std::string(ORVEL_TEST_BIN_DIR) + "/orvel-virtual-printer";
    const std::string capture = dir.file("capture.bin");
    WriteFileText(capture, "x");
    const int refused = std::system(
        (program + " --capture " + capture + " --status-file " + conditions + " >/dev/null 2>&1")
            .c_str());
    EXPECT_TRUE(WIFEXITED(refused) && WEXITSTATUS(refused) == 2);
}

// The pseudo-terminal printer reads the file the same way.
TEST(VirtualPrinterStatusFile, ThePseudoTerminalPrinterReadsItToo) {
    TempDir dir;
    const std::string conditions = dir.file("conditions");
    ReplaceFile(conditions, "paper-end");
    const ProgramOutput started =
        StartVirtualPrinter({"--pty", "--out", dir.file("r.png"), "--status-file", conditions});
    ASSERT_GE(started.child, 0);
    char line[512] = {};
    pollfd ready = {started.fd, POLLIN, 0};
    ASSERT_EQ(poll(&ready, 1, kWaitMs), 1);
    ASSERT_NE(fgets(line, sizeof line, started.output), nullptr);
    std::string path(line);
    ASSERT_EQ(path.back(), '\n') << path;
    path.pop_back();
    ASSERT_EQ(SetDevname(2, path.c_str(), 0), 0);
    ASSERT_EQ(SetInit(), 0);
    m_Timeout = 500;
    EXPECT_EQ(GetStatus(), 7);
    ReplaceFile(conditions, "ready");
    EXPECT_EQ(GetStatus(), 0);
    SetClose();
    const ProgramStopped stopped = StopVirtualPrinter(started, 20, kWaitMs);
    EXPECT_TRUE(WIFEXITED(stopped.status) && WEXITSTATUS(stopped.status) == 0) << stopped.listing;
}
