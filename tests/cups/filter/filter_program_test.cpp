// The rastertoorvel program as CUPS starts it: its arguments, the PPD in $PPD, the raster on
// standard input or in a file, commands on standard output, ERROR: and PAGE: lines on standard
// error, its exit status, and its memory whatever the page size.
#include "child_process.h"
#include "program_run.h"
#include "raster_fixtures.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const std::string kFilter = ORVEL_FILTER_PROGRAM;
const std::string kPeakRss = ORVEL_TEST_BIN_DIR "/cups_filter_peak_rss";
const std::string kPpd80 = ORVEL_PPD_DIR "/orvel-80.ppd";
const std::string kPpd58 = ORVEL_PPD_DIR "/orvel-58.ppd";
constexpr int kLimitMs = 20000;

ProgramRun RunFilter(const std::string& ppd, const std::string& options, const std::string& file,
                     bool fromStandardInput = false) {
    std::vector<std::string> arguments = {kFilter, "7", "tester", "receipt", "1", options};
    if (!fromStandardInput) arguments.push_back(file);
    return RunProgram(arguments, {"PPD=" + ppd}, fromStandardInput ? file : "", kLimitMs);
}

// A copy of the 80 mm PPD with one default line changed.
std::string PpdWithDefault(const TempDir& dir, const std::string& from, const std::string& to) {
    std::ifstream in(kPpd80);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t at = text.find(from);
    if (at != std::string::npos) text.replace(at, from.size(), to);
    const std::string path = dir.file("changed.ppd");
    WriteFileText(path, text);
    return path;
}

TEST(FilterProgram, OptionsComeFromTheJobThenThePpd) {
    TempDir dir;
    const std::string raster = dir.file("job.ras");
    const auto page = ArtPage({"##", "..", "##"});
    WriteFileBytes(raster, WriteRaster({page, page}));
    const std::string noCut =
        PpdWithDefault(dir, "*DefaultOrvelCut: Page", "*DefaultOrvelCut: None");
    struct Case {
        const char* name;
        std::string ppd;
        std::string options;
        bool fromStandardInput;
        const char* expected;
    } cases[] = {
        {"PPD defaults, from a file", kPpd80, "", false, "@ v2x1 J1 v2x1 V v2x1 J1 v2x1 V"},
        {"PPD defaults, standard input", kPpd80, "", true, "@ v2x1 J1 v2x1 V v2x1 J1 v2x1 V"},
        {"job options", kPpd80,
         "OrvelCut=Job OrvelDrawer2=AfterJob OrvelPulse2=300 OrvelFeedAfterJob=10", false,
         "@ v2x1 J1 v2x1 v2x1 J1 v2x1 J80 V p1:150"},
        {"blank lines as rows", kPpd80, "OrvelBlankFeed=False OrvelDrawer1=BeforeJob", false,
         "@ p0:50 v2x3 V v2x3 V"},
        {"a PPD default changed", noCut, "", false, "@ v2x1 J1 v2x1 v2x1 J1 v2x1"},
        {"the job's option over the PPD's", noCut, "OrvelCut=Page", false,
         "@ v2x1 J1 v2x1 V v2x1 J1 v2x1 V"},
    };
    for (const Case& c : cases) {
        const ProgramRun run = RunFilter(c.ppd, c.options, raster, c.fromStandardInput);
        ASSERT_TRUE(run.finished) << c.name;
        EXPECT_EQ(run.exitCode, 0) << c.name << ": " << run.Describe();
        EXPECT_EQ(LinesStartingWith(run.errors, "PAGE: "), "PAGE: 1 1\nPAGE: 2 1") << c.name;
        EXPECT_EQ(CommandSummary(run.output), c.expected) << c.name;
    }
}

// Exit status 1 and one ERROR: line; on standard output only whole commands, none of a refused
// page (the 58 mm PPD's line is 384 dots).
TEST(FilterProgram, BadInputFailsWithAnErrorLine) {
    TempDir dir;
    const auto file = [&](const std::string& name, const Bytes& bytes) {
        WriteFileBytes(dir.file(name), bytes);
        return dir.file(name);
    };
    const Bytes tall = WriteRaster({BlackPage(16, 130)});
    const std::string cutShort = file("short.ras", Bytes(tall.begin(), tall.end() - 2));
    const std::string wide = file("wide.ras", WriteRaster({BlackPage(385, 1)}));
    const std::string text = file("text.txt", TextBytes("not a raster stream\n"));
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        std::string ppd;
        const char* error;
        const char* output;
    } cases[] = {
        {"too few arguments",
         {kFilter, "1", "u", "t", "1"},
         kPpd80,
         "ERROR: Usage: rastertoorvel job-id user title copies options [file]",
         ""},
        {"no such file",
         {kFilter, "1", "u", "t", "1", "", dir.file("none.ras")},
         kPpd80,
         "ERROR: Cannot open the raster file '",
         ""},
        {"not raster",
         {kFilter, "1", "u", "t", "1", "", text},
         kPpd80,
         "ERROR: The input is not a CUPS raster stream",
         ""},
        {"rows cut short",
         {kFilter, "1", "u", "t", "1", "", cutShort},
         kPpd80,
         "ERROR: Page 1: the raster data ends or is corrupt at row 129 of 130",
         "@ v2x64 v2x64"},
        {"wider than 58 mm",
         {kFilter, "1", "u", "t", "1", "", wide},
         kPpd58,
         "ERROR: Page 1 is 385 dots wide; the printer prints 384",
         ""},
    };
    for (const Case& c : cases) {
        const ProgramRun run = RunProgram(c.arguments, {"PPD=" + c.ppd}, "", kLimitMs);
        ASSERT_TRUE(run.finished) << c.name;
        EXPECT_EQ(run.exitCode, 1) << c.name << ": " << run.Describe();
        const std::string errors = LinesStartingWith(run.errors, "ERROR: ");
        EXPECT_EQ(errors.compare(0, strlen(c.error), c.error), 0) << c.name << ": " << errors;
        EXPECT_EQ(errors.find('\n'), std::string::npos) << c.name << ": " << errors;
        EXPECT_EQ(CommandSummary(run.output), c.output) << c.name;
    }
}

// CUPS cancels a job with SIGTERM, here while the filter waits for the rest of a page: it stops
// at once, exits 0 and has sent the whole band it had, nothing of the next.
TEST(FilterProgram, SigtermWhileWaitingCancelsTheJob) {
    TempDir dir;
    const Bytes page = WriteRaster({BlackPage(16, 130)});
    const Bytes firstRows(page.begin(), page.begin() + 4 + 1796 + 70 * 2);
    const std::string out = dir.file("out"), err = dir.file("err");
    int input[2];
    ASSERT_EQ(pipe(input), 0);
    const std::string ppd = "PPD=" + kPpd80;
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        dup2(input[0], 0);
        close(input[1]);
        if (freopen(out.c_str(), "w", stdout) == nullptr ||
            freopen(err.c_str(), "w", stderr) == nullptr)
            _exit(126);
        putenv(const_cast<char*>(ppd.c_str()));
        execl(kFilter.c_str(), "rastertoorvel", "1", "u", "t", "1", "",
              static_cast<char*>(nullptr));
        _exit(127);
    }
    ASSERT_EQ(write(input[1], firstRows.data(), firstRows.size()),
              static_cast<ssize_t>(firstRows.size()));
    // Until the filter has read all of it (at most 10 s), then a moment to convert the rows.
    int unread = 1;
    for (int i = 0; i < 5000 && ioctl(input[0], FIONREAD, &unread) == 0 && unread > 0; ++i)
        usleep(2000);
    EXPECT_EQ(unread, 0);
    usleep(50000);
    kill(child, SIGTERM);
    int status = 0;
    for (int i = 0; i < 5000 && waitpid(child, &status, WNOHANG) == 0; ++i)
        usleep(2000);
    if (waitpid(child, &status, WNOHANG) == 0) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        FAIL() << "the filter did not stop";
    }
    close(input[0]);
    close(input[1]);
    ASSERT_TRUE(WIFEXITED(status)) << "signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    const Bytes errors = ReadFileBytes(err);
    EXPECT_NE(std::string(errors.begin(), errors.end()).find("INFO: Job cancelled"),
              std::string::npos);
    EXPECT_EQ(CommandSummary(ReadFileBytes(out)), "@ v2x64");
}

long PeakRssKb(const TempDir& dir, const std::string& raster, int* exitCode) {
    const std::string figure = dir.file("peak");
    const ProgramRun run = RunProgram({kPeakRss, figure, kFilter, "1", "u", "t", "1", "", raster},
                                      {"PPD=" + kPpd80}, "", kLimitMs);
    *exitCode = run.exitCode;
    const Bytes text = ReadFileBytes(figure);
    return strtol(std::string(text.begin(), text.end()).c_str(), nullptr, 10);
}

// One band and one row whatever the page: the longest page of 8-bit gray (576 x 24000, 13.8 MB
// of pixels) takes no more memory than a page of one row, and a header that declares that page
// over ten rows of data fails without more either.
TEST(FilterProgram, MemoryStaysAtOneBandWhateverThePage) {
    TempDir dir;
    RasterPage longest;
    longest.width = 576;
    longest.height = 24000;
    longest.bits = 8;
    longest.space = CUPS_CSPACE_SW;
    longest.value = [](unsigned x, unsigned y) { return (x * 7 + y * 3) % 256; };
    RasterPage small = longest;
    small.height = 1;
    const Bytes declared = WriteRaster({longest});
    WriteFileBytes(dir.file("longest.ras"), declared);
    WriteFileBytes(dir.file("small.ras"), WriteRaster({small}));
    WriteFileBytes(dir.file("declared.ras"),
                   Bytes(declared.begin(), declared.begin() + 4 + 1796 + 10 * 576));
    int smallExit = -1, longestExit = -1, declaredExit = -1;
    const long smallKb = PeakRssKb(dir, dir.file("small.ras"), &smallExit);
    const long longestKb = PeakRssKb(dir, dir.file("longest.ras"), &longestExit);
    const long declaredKb = PeakRssKb(dir, dir.file("declared.ras"), &declaredExit);
    EXPECT_EQ(smallExit, 0);
    EXPECT_EQ(longestExit, 0);
    EXPECT_EQ(declaredExit, 1);
    ASSERT_GT(smallKb, 0);
    EXPECT_LT(longestKb, smallKb + 1024) << longestKb << " KiB against " << smallKb;
    EXPECT_LT(declaredKb, smallKb + 1024) << declaredKb << " KiB against " << smallKb;
#if !defined(__SANITIZE_ADDRESS__)
    EXPECT_LT(longestKb, kSmallCasePeakRssKb);
#endif
}

} // namespace
