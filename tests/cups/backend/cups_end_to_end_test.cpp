// End to end through a private scheduler: a cupsd of the test's own (its folders in a temporary
// tree, listening on a free loopback port) with a queue of our 80 mm PPD whose device is the
// virtual printer on TCP. A PDF printed with lp comes out as its receipt; while the printer is
// out of paper the queue shows media-empty-error and the job waits, and once paper is back the
// job prints. The scheduler is stopped on every path.
#include "printed_dots.h"
#include "program_run.h"
#include "tcp_server.h"
#include "tcp_stand_in_printer.h"
#include "test_files.h"
#include "virtual_printer.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <grp.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr int kJobMs = 60000;
#else
constexpr int kJobMs = 30000;
#endif
constexpr int kCommandMs = 15000;
constexpr int kPollMs = 100;
const std::string kSystemServerBin = "/usr/lib/cups";
// The system's filters that take a PDF to raster for ours (cost 66 + 99): the only ones offered,
// so filters that other packages install cannot change the chain.
const char* const kSystemFilters[] = {"pdftopdf", "gstoraster"};
// What the filter and the backend load: the SDK, its sibling and libmonobmp.
const char* const kOurLibraries[] = {"liborvelprintsdk.so", "liborvelprintdata1.so",
                                     "libmonobmp.so"};

using Clock = std::chrono::steady_clock;

std::string Text(const Bytes& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// Polls condition every kPollMs until it holds; false after limitMs.
template <typename Condition>
bool Eventually(Condition condition, int limitMs) {
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(limitMs);
    for (;;) {
        if (condition()) return true;
        if (Clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
    }
}

// Copies a file of the build, with its mode set: false when it could not be read or written whole.
bool CopyFile(const std::string& from, const std::string& to, mode_t mode) {
    const Bytes bytes = ReadFileBytes(from);
    WriteFileBytes(to, bytes);
    struct stat copied {};
    return !bytes.empty() && stat(to.c_str(), &copied) == 0 &&
           copied.st_size == static_cast<off_t>(bytes.size()) && chmod(to.c_str(), mode) == 0;
}

// A cupsd of our own: configuration, spool, cache, state, logs and its programs under one fresh
// folder in /tmp. The scheduler runs the filters and a backend that others may run as lp, who
// may not enter the checkout (a home folder of mode 0700), so the build's backend, filter and
// libraries are copied into build/, in their places relative to each other: their run paths
// are relative to their own folders. build/cups, the ServerBin, holds the copies (mode 0755, as
// installed) beside the system's daemon programs and the fixed list of its filters.
class PrivateScheduler {
  public:
    PrivateScheduler() {
        chmod(dir_.path().c_str(), 0755);
        for (const char* folder : {"conf", "spool", "cache", "state", "tmp", "log"})
            mkdir(dir_.file(folder).c_str(), 0755);
        // As the scheduler's own: the filters (as lp) write their temporary files there.
        if (const group* lp = getgrnam("lp")) chown(dir_.file("tmp").c_str(), 0, lp->gr_gid);
        chmod(dir_.file("tmp").c_str(), 01770);
        copyFault_ = MakeServerBin();
        const int probe = BindLoopback(IpFamily::V4, 0);
        port_ = PortOf(probe);
        close(probe);
        server_ = "127.0.0.1:" + std::to_string(port_);
        WriteFileText(dir_.file("conf/cupsd.conf"),
                      "Listen " + server_ +
                          "\n"
                          "LogLevel debug\n"
                          "Browsing Off\n"
                          "WebInterface No\n"
                          "DefaultAuthType None\n"
                          "PreserveJobHistory Yes\n"
                          "<Location />\nOrder allow,deny\nAllow all\n</Location>\n"
                          "<Policy default>\n<Limit All>\nOrder allow,deny\nAllow all\n</Limit>\n"
                          "</Policy>\n");
        WriteFileText(dir_.file("conf/cups-files.conf"),
                      "ServerRoot " + dir_.file("conf") + "\nRequestRoot " + dir_.file("spool") +
                          "\nCacheDir " + dir_.file("cache") + "\nStateDir " + dir_.file("state") +
                          "\nTempDir " + dir_.file("tmp") + "\nErrorLog " +
                          dir_.file("log/error_log") + "\nAccessLog " +
                          dir_.file("log/access_log") + "\nPageLog " + dir_.file("log/page_log") +
                          "\nPrintcap " + dir_.file("printcap") + "\nServerBin " + ServerBin() +
                          "\nDataDir /usr/share/cups\nUser lp\nGroup lp\n");
    }
    ~PrivateScheduler() { Stop(); }

    // Starts cupsd in the foreground and waits until it takes connections; false at once when the
    // build's programs could not be copied.
    bool Start() {
        if (!copyFault_.empty()) return false;
        const std::string conf = dir_.file("conf/cupsd.conf");
        const std::string files = dir_.file("conf/cups-files.conf");
        pid_ = fork();
        if (pid_ == 0) {
            execl("/usr/sbin/cupsd", "cupsd", "-f", "-c", conf.c_str(), "-s", files.c_str(),
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        return pid_ > 0 && Eventually([&] { return Accepting() || Exited(); }, kCommandMs) &&
               !Exited();
    }

    // SIGTERM, and SIGKILL when it has not ended within a few seconds; it stops its jobs.
    void Stop() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        int status = 0;
        if (!Eventually([&] { return waitpid(pid_, &status, WNOHANG) == pid_; }, 10000)) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
        }
        pid_ = -1;
    }

    // A client command (lpadmin, lp, lpstat) against this scheduler.
    ProgramRun Run(const std::string& program, std::vector<std::string> arguments) const {
        arguments.insert(arguments.begin(), {program, "-h", server_});
        return RunProgram(arguments, {"CUPS_SERVER=" + server_}, "", kCommandMs);
    }

    // What went wrong in making the copies, or the scheduler's log.
    std::string Log() const {
        return copyFault_.empty() ? Text(ReadFileBytes(dir_.file("log/error_log"))) : copyFault_;
    }
    const TempDir& dir() const { return dir_; }

  private:
    // Where a file or folder of the build goes in the copy.
    std::string InCopy(const std::string& buildPath) const {
        return dir_.file("build") + buildPath.substr(std::strlen(ORVEL_BUILD_DIR));
    }
    std::string ServerBin() const { return InCopy(ORVEL_BUILD_DIR "/cups"); }

    // The folders of path below the temporary folder, each made 0755.
    void MakeFolders(const std::string& path) const {
        for (size_t slash = dir_.path().size() + 1; slash != std::string::npos;) {
            slash = path.find('/', slash + 1);
            mkdir(path.substr(0, slash).c_str(), 0755);
        }
    }

    // Empty, or what could not be made.
    std::string MakeServerBin() {
        const std::string bin = ServerBin();
        MakeFolders(bin + "/filter");
        MakeFolders(bin + "/backend");
        MakeFolders(InCopy(ORVEL_LIB_DIR));
        // cups-exec, which starts each filter and backend, and cups-deviced for the listing.
        symlink((kSystemServerBin + "/daemon").c_str(), (bin + "/daemon").c_str());
        for (const char* filter : kSystemFilters)
            symlink((kSystemServerBin + "/filter/" + filter).c_str(),
                    (bin + "/filter/" + filter).c_str());
        const std::string programs[][2] = {{ORVEL_FILTER_PROGRAM, bin + "/filter/rastertoorvel"},
                                           {ORVEL_BACKEND_PROGRAM, bin + "/backend/orvel"}};
        for (const auto& [program, copy] : programs) {
            if (InCopy(program) != copy) return program + " is not where the ServerBin needs it";
            if (!CopyFile(program, copy, 0755)) return "cannot copy " + program;
        }
        for (const char* library : kOurLibraries) {
            const std::string file = std::string(ORVEL_LIB_DIR) + "/" + library;
            if (!CopyFile(file, InCopy(file), 0644)) return "cannot copy " + file;
        }
        return "";
    }

    bool Accepting() const {
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port_));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const bool accepted =
            connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
        close(fd);
        return accepted;
    }

    bool Exited() {
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) != pid_) return false;
        pid_ = -1;
        return true;
    }

    TempDir dir_{"/tmp"};
    std::string copyFault_;
    int port_ = 0;
    std::string server_;
    pid_t pid_ = -1;
};

// One page of the 80 x 100 mm size: a black bar 144 x 36 pt (406 x 101.5 dots at 203 dpi),
// 20 pt from the left and top edges, the rest blank. Written out by hand, with its offsets.
std::string WriteBarPdf(const std::string& path) {
    const std::string content = "0 g 20 227.46 144 36 re f\n";
    const std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 204.3 283.46] /Contents 4 0 R "
        "/Resources << >> >>",
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "endstream",
    };
    std::string pdf = "%PDF-1.4\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const size_t xref = pdf.size();
    pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t offset : offsets) {
        char entry[24];
        std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offset);
        pdf += entry;
    }
    pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) +
           " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    WriteFileText(path, pdf);
    return path;
}

// The bar where the page puts it: 406 x 101 dots, about 56 dots from the left edge.
void ExpectBar(const DotSurface& receipt, const std::string& which) {
    const DotBox box = PrintedBox(receipt);
    EXPECT_NEAR(box.left, 56, 3) << which << " " << box;
    EXPECT_NEAR(box.right - box.left, 406, 3) << which << " " << box;
    EXPECT_NEAR(box.bottom - box.top, 101, 3) << which << " " << box;
    EXPECT_EQ(PrintedDots(receipt).size(), size_t(box.right - box.left) * (box.bottom - box.top))
        << which << ": the bar is solid and nothing else is printed";
}

class CupsEndToEnd : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(printer_server_.Start("127.0.0.1:0", &error)) << error;
        ASSERT_TRUE(scheduler_.Start()) << scheduler_.Log();
        const ProgramRun added = scheduler_.Run(
            "/usr/sbin/lpadmin",
            {"-p", "Receipt", "-E", "-v", "orvel://socket/" + printer_server_.address(), "-P",
             std::string(ORVEL_PPD_DIR) + "/orvel-80.ppd"});
        ASSERT_EQ(added.exitCode, 0) << added.Describe();
        pdf_ = WriteBarPdf(scheduler_.dir().file("bar.pdf"));
    }

    void SetCondition(const char* condition) {
        printer_server_.WithPrinter([&](VirtualPrinter& printer) {
            ApplyCondition(&printer.conditions(), "ready");
            ApplyCondition(&printer.conditions(), condition);
        });
    }

    size_t Receipts() {
        size_t count = 0;
        printer_server_.WithPrinter(
            [&](VirtualPrinter& printer) { count = printer.receipts().size(); });
        return count;
    }

    DotSurface Receipt(size_t index) {
        DotSurface receipt;
        printer_server_.WithPrinter(
            [&](VirtualPrinter& printer) { receipt = printer.receipts().at(index); });
        return receipt;
    }

    // The job number lp reports ("request id is Receipt-1 (1 file(s))").
    std::string PrintPdf() {
        const ProgramRun printed =
            scheduler_.Run("/usr/bin/lp", {"-d", "Receipt", "-o", "media=Roll80x100mm", pdf_});
        EXPECT_EQ(printed.exitCode, 0) << printed.Describe();
        const std::string said = Text(printed.output);
        const size_t id = said.find("Receipt-");
        return id == std::string::npos ? "" : said.substr(id, said.find(' ', id) - id);
    }

    // The jobs not yet completed, one a line.
    std::string Queued() {
        return Text(scheduler_.Run("/usr/bin/lpstat", {"-o", "Receipt"}).output);
    }
    std::string PrinterState() {
        return Text(scheduler_.Run("/usr/bin/lpstat", {"-l", "-p", "Receipt"}).output);
    }

    VirtualPrinter printer_;
    TcpPrinterServer printer_server_{&printer_};
    PrivateScheduler scheduler_;
    std::string pdf_;
};

} // namespace

TEST_F(CupsEndToEnd, PrintsAPdfAndWaitsWhileThePrinterIsOutOfPaper) {
    // The scheduler's device listing runs the backend without arguments.
    const ProgramRun devices = scheduler_.Run("/usr/sbin/lpinfo", {"-v"});
    EXPECT_NE(Text(devices.output).find("direct orvel://usb\n"), std::string::npos)
        << devices.Describe();

    // Ready: lp of the PDF finishes and its receipt comes out.
    const std::string first = PrintPdf();
    ASSERT_FALSE(first.empty());
    ASSERT_TRUE(Eventually([&] { return Receipts() == 1 && Queued().empty(); }, kJobMs))
        << "queued: " << Queued() << "\n"
        << scheduler_.Log();
    ExpectBar(Receipt(0), "first receipt");

    // Out of paper: the queue shows why, and the job waits with nothing printed.
    SetCondition("paper-end");
    const std::string second = PrintPdf();
    ASSERT_FALSE(second.empty());
    // The filters' messages may replace the backend's while they still run: it says it again.
    std::string waiting;
    ASSERT_TRUE(Eventually(
        [&] {
            waiting = PrinterState();
            return waiting.find("media-empty-error") != std::string::npos &&
                   waiting.find("Waiting: the printer is out of paper") != std::string::npos;
        },
        kJobMs))
        << waiting << scheduler_.Log();
    EXPECT_NE(waiting.find("Alerts: media-empty-error"), std::string::npos) << waiting;
    EXPECT_NE(Queued().find(second), std::string::npos) << Queued();
    EXPECT_EQ(Receipts(), 1u);

    // Paper is back: the job prints and the reason is gone.
    SetCondition("ready");
    ASSERT_TRUE(Eventually([&] { return Receipts() == 2 && Queued().empty(); }, kJobMs))
        << "queued: " << Queued() << "\n"
        << scheduler_.Log();
    ExpectBar(Receipt(1), "second receipt");
    EXPECT_EQ(PrinterState().find("media-empty-error"), std::string::npos) << PrinterState();
    const std::string completed =
        Text(scheduler_.Run("/usr/bin/lpstat", {"-W", "completed", "-o", "Receipt"}).output);
    EXPECT_NE(completed.find(first), std::string::npos) << completed;
    EXPECT_NE(completed.find(second), std::string::npos) << completed;
}
