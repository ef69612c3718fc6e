// Files that are not what they seem (a FIFO nobody writes to, a folder, a link to /dev/zero)
// given to every entry point of the SDK and the print data library that reads a picture, an
// NV list entry or Config.ini: each returns its failure at once, sends nothing, leaves no file
// behind and leaves the API mutex free. Every case runs in a child under a time limit, so a
// call that blocks or spins fails its case instead of hanging the suite.
#include "child_process.h"
#include "image_fixtures.h"
#include "orvelprintsdk.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <atomic>
#include <dlfcn.h>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kLimitMs = 5000; // a refusal is immediate: the limit only catches a blocked call

// What a case's child reports.
enum Verdict : int { kPassed = 0, kLinkNotOpen = 10, kWrongResult, kMutexHeld, kNoLibrary };

const Bytes kMark = TextBytes("MARK");

// Another thread sends the mark while the calling thread waits at most 2 s: true when it got
// the API mutex and the bytes went out.
bool MutexIsFree() {
    static std::atomic<int> sent{-1};
    std::thread([] {
        char mark[] = {'M', 'A', 'R', 'K'};
        sent = PrintTransmit(mark, sizeof mark);
    }).detach();
    for (int i = 0; i < 400 && sent.load() < 0; ++i)
        usleep(5000);
    return sent.load() == 0;
}

// The print data library, loaded by name as an application would.
class PrintData {
  public:
    PrintData() : library_(dlopen(ORVEL_LIB_DIR "/liborvelprintdata1.so", RTLD_NOW)) {}
    ~PrintData() {
        if (library_ != nullptr) dlclose(library_);
    }
    template <typename Function>
    Function entry(const char* name) const {
        return library_ ? reinterpret_cast<Function>(dlsym(library_, name)) : nullptr;
    }

  private:
    void* library_;
};

struct Entry {
    const char* name;
    int failure; // the documented failure result
    // Calls the entry point with the hostile path (and a readable BMP for list entries).
    std::function<int(const std::string& hostile, const std::string& good)> call;
};

TEST(HostileFiles, EveryPictureEntryPointRefusesAtOnceAndSendsNothing) {
    const PrintData data;
    const auto data1Print = data.entry<int (*)(const char*)>("Data1PrintDiskbmpfile");
    const auto data1Nv = data.entry<int (*)(int, const char*)>("Data1SetNvbmp");
    ASSERT_NE(data1Print, nullptr);
    ASSERT_NE(data1Nv, nullptr);
    const Entry entries[] = {
        {"PrintDiskbmpfile", 1, [](auto& h, auto&) { return PrintDiskbmpfile(h.c_str()); }},
        {"PrintDiskimgfile", 1, [](auto& h, auto&) { return PrintDiskimgfile(h.c_str()); }},
        {"GetBMPBuffer", -1,
         [](auto& h, auto&) {
             std::vector<unsigned char> columns(65536);
             int widthBytes = 0, heightUnits = 0;
             std::string path = h;
             return GetBMPBuffer(path.data(), &widthBytes, &heightUnits, columns.data());
         }},
        {"SetNvbmp, second list entry", 1,
         [](auto& h, auto& g) { return SetNvbmp(2, (g + ";" + h).c_str()); }},
        {"Data1PrintDiskbmpfile", 1, [&](auto& h, auto&) { return data1Print(h.c_str()); }},
        {"Data1SetNvbmp, second list entry", -1,
         [&](auto& h, auto& g) { return data1Nv(2, (g + ";" + h).c_str()); }},
    };

    TempDir dir;
    const std::string good = dir.file("good.bmp");
    WriteFileBytes(good, MakeBmp(8, 1, 1, kDarkFirstPalette, Bytes(4, 0)));
    ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0600), 0);
    ASSERT_EQ(symlink(dir.file("fifo").c_str(), dir.file("fifo-link").c_str()), 0);
    ASSERT_EQ(mkdir(dir.file("folder").c_str(), 0700), 0);
    ASSERT_EQ(symlink("/dev/zero", dir.file("zero-link").c_str()), 0);
    const std::pair<const char*, std::string> hostiles[] = {
        {"FIFO with no writer", dir.file("fifo")},
        {"link to a FIFO with no writer", dir.file("fifo-link")},
        {"folder", dir.file("folder")},
        {"link to /dev/zero", dir.file("zero-link")},
    };

    int number = 0;
    for (const Entry& entry : entries) {
        for (const auto& [kind, hostile] : hostiles) {
            const std::string what = std::string(entry.name) + ", " + kind;
            // Fresh folders for the temporary files and the working directory of each case.
            const std::string temporary = dir.file("tmp" + std::to_string(number));
            const std::string work = dir.file("work" + std::to_string(number));
            const std::string link = dir.file("link" + std::to_string(number++));
            ASSERT_EQ(mkdir(temporary.c_str(), 0700), 0);
            ASSERT_EQ(mkdir(work.c_str(), 0700), 0);
            WriteFileBytes(link, {});
            const ChildOutcome outcome = RunInChild(
                [&] {
                    if (chdir(work.c_str()) != 0) return int{kLinkNotOpen};
                    setenv("TMPDIR", temporary.c_str(), 1);
                    if (SetDevname(ORVEL_LINK_DEVFILE, link.c_str(), 0) != 0 || SetInit() != 0)
                        return int{kLinkNotOpen};
                    if (entry.call(hostile, good) != entry.failure) return int{kWrongResult};
                    if (!MutexIsFree()) return int{kMutexHeld};
                    SetClose();
                    return int{kPassed};
                },
                kLimitMs);
            EXPECT_TRUE(outcome.finished && outcome.exitCode == kPassed)
                << what << ": " << outcome.Describe();
            // Only the other thread's mark went out.
            EXPECT_EQ(Hex(ReadFileBytes(link)), Hex(kMark)) << what;
            // rmdir succeeds only on an empty folder.
            EXPECT_EQ(rmdir(temporary.c_str()), 0) << what << ": temporary file left";
            EXPECT_EQ(rmdir(work.c_str()), 0) << what << ": intermediate file left";
        }
    }
}

// A copy of the Config.ini probe in a folder of its own, next to which Config.ini goes.
std::string InstallProbe(const std::string& folder) {
    const std::string probe = folder + "/config_probe";
    WriteFileBytes(probe, ReadFileBytes(ORVEL_TEST_BIN_DIR "/config_probe"));
    chmod(probe.c_str(), 0755);
    return probe;
}

// Runs the probe with "init" from workDir under the time limit and returns what it printed.
std::string RunInitProbe(const std::string& probe, const std::string& workDir,
                         ChildOutcome& outcome) {
    const std::string output = workDir + "/probe-output.txt";
    outcome = RunInChild(
        [&] {
            const int out = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (out < 0 || dup2(out, STDOUT_FILENO) < 0 || chdir(workDir.c_str()) != 0) return 126;
            char* const argv[] = {const_cast<char*>(probe.c_str()), const_cast<char*>("init"),
                                  nullptr};
            execv(probe.c_str(), argv);
            return 127;
        },
        kLimitMs);
    const Bytes text = ReadFileBytes(output);
    unlink(output.c_str());
    return std::string(text.begin(), text.end());
}

TEST(HostileFiles, ConfigIniThatIsNotARegularFileCountsAsMissing) {
    TempDir program, work, targets;
    const std::string probe = InstallProbe(program.path());
    const std::string link = targets.file("printer");
    const std::string config = program.file("Config.ini");
    const std::string usbDefaults =
        "SetInit=1 DevType=3 PID=8211 Baudrate=115200 Timeout=3000 DevName=[";
    struct Case {
        const char* what;
        std::function<void()> make; // puts something under the name Config.ini
        std::string output;
        Bytes sent; // what reached the link file
    };
    const Case cases[] = {
        {"FIFO with no writer: no hang",
         [&] { mkfifo(config.c_str(), 0600); },
         usbDefaults + "]\n",
         {}},
        {"link to /dev/zero: no endless read",
         [&] { symlink("/dev/zero", config.c_str()); },
         usbDefaults + "]\n",
         {}},
        {"folder", [&] { mkdir(config.c_str(), 0700); }, usbDefaults + "]\n", {}},
        {"CR-LF line ends open the link named",
         [&] { WriteFileText(config, "[DevConfig]\r\nDevType=2\r\nDevName=" + link + "\r\n"); },
         "SetInit=0 DevType=2 PID=8211 Baudrate=115200 Timeout=3000 DevName=[" + link + "]\n",
         TextBytes("ok")},
        {"DevType=4294967298 is not 2",
         [&] { WriteFileText(config, "[DevConfig]\nDevType=4294967298\nDevName=" + link + "\n"); },
         usbDefaults + link + "]\n",
         {}},
    };
    for (const Case& c : cases) {
        WriteFileBytes(link, {});
        c.make();
        ChildOutcome outcome;
        const std::string output = RunInitProbe(probe, work.path(), outcome);
        EXPECT_TRUE(outcome.finished) << c.what << ": " << outcome.Describe();
        EXPECT_EQ(output, c.output) << c.what;
        EXPECT_EQ(Hex(ReadFileBytes(link)), Hex(c.sent)) << c.what;
        if (rmdir(config.c_str()) != 0) unlink(config.c_str());
    }
}

} // namespace
