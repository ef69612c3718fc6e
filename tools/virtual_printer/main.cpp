// orvel-virtual-printer: a virtual 80 mm receipt printer.
//
//   orvel-virtual-printer --pty [options]        serve a pseudo-terminal; prints its path
//   orvel-virtual-printer --listen [HOST:]PORT   serve TCP as a network printer; prints
//                                                "listening on HOST:PORT"
//   orvel-virtual-printer --capture FILE [opts]  interpret a file of captured bytes
//
// Options:
//   --out NAME          receipt pictures: NAME for the first, NAME with -2, -3 ... before the
//                       extension for the next ones (default "receipt.png")
//   --text              also write each receipt's printed lines as text beside its picture
//                       (receipt.txt beside receipt.png, UTF-8, one printed line a line)
//   --link PATH         with --pty, also make PATH a symbolic link to the terminal (an old link
//                       there is replaced; any other file is left alone and the program stops)
//   --idle-timeout S    with --listen, close a connection that sends and takes nothing for S
//                       seconds, so the next client gets its turn (default 90)
//   --status COND       a printer condition: ready, offline, cover-open, error, cutter-error,
//                       recoverable-error, paper-near-end, paper-end, special-XX (repeatable)
//   --status-file FILE  with --pty or --listen: the conditions named in FILE (separated by
//                       spaces or lines; empty means ready), read again before each piece of
//                       received bytes is interpreted, so a running printer can run out of
//                       paper and be refilled; an unreadable file or an unknown name leaves
//                       the conditions as they were
//   --name TEXT         the name answered to 13 76
//
// --listen takes HOST as a name, an IPv4 address or a bracketed IPv6 address ([::1]:9100),
// 127.0.0.1 without one; PORT 0 picks a free port. Connections are served one after another
// and their bytes make one stream, as a printer keeps its buffer between connections.
// With --pty or --listen it runs until SIGINT or SIGTERM, writes a picture at every cut and one
// for what is left at the end, lists the events without a picture (drawer pulses, buzzer) and
// the byte sequences it did not understand.
//
// Whatever arrives, it holds under 256 MB and spends a bounded time per byte: the usage text
// states the bounds that virtual_printer.h and tcp_server.h define.
#include "png_output.h"
#include "pty_server.h"
#include "tcp_server.h"
#include "virtual_printer.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

constexpr int kLongestIdleSeconds = 86400;

// SIGINT and SIGTERM are held off in every thread (the serving threads inherit the mask) and
// taken here, so a signal arriving at any moment stops the program.
sigset_t BlockStopSignals() {
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGINT);
    sigaddset(&stop, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);
    return stop;
}

void WaitForStopSignal(const sigset_t& stop) {
    int signal = 0;
    while (sigwait(&stop, &signal) != 0) {
    }
}

// The text view's name: the picture's name with .txt for its extension.
std::string TextFileName(const std::string& picture) {
    const size_t dot = picture.rfind('.');
    const size_t slash = picture.rfind('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return picture + ".txt";
    return picture.substr(0, dot) + ".txt";
}

bool WriteTextLines(const std::vector<std::string>& lines, const std::string& name) {
    FILE* file = std::fopen(name.c_str(), "w");
    if (!file) return false;
    bool ok = true;
    for (const std::string& line : lines)
        ok = ok && std::fprintf(file, "%s\n", line.c_str()) >= 0;
    return std::fclose(file) == 0 && ok;
}

std::string ReceiptFileName(const std::string& first, int number) {
    if (number == 1) return first;
    const size_t dot = first.rfind('.');
    const size_t slash = first.rfind('/');
    const std::string suffix = "-" + std::to_string(number);
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return first + suffix;
    return first.substr(0, dot) + suffix + first.substr(dot);
}

// --status-file: the printer's conditions as a file names them, so a test (or a person) can
// change them while the printer runs. Read before each piece of received bytes; parsed only
// when the text has changed.
class StatusFile {
  public:
    static constexpr size_t kLongestText = 4096;

    explicit StatusFile(std::string path) : path_(std::move(path)) {}

    void Refresh(PrinterConditions* conditions) {
        std::string text;
        if (!Read(&text) || text == last_) return;
        last_ = text;
        PrinterConditions named = *conditions;
        ApplyCondition(&named, "ready");
        std::istringstream words(text);
        std::string word;
        while (words >> word) {
            if (!ApplyCondition(&named, word)) {
                std::fprintf(stderr, "%s: unknown condition: %s\n", path_.c_str(), word.c_str());
                return;
            }
        }
        std::memcpy(conditions->status, named.status, sizeof named.status);
    }

  private:
    // A regular file only (a FIFO would block the serving thread), its first kLongestText bytes.
    bool Read(std::string* text) const {
        const int fd = open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) return false;
        struct stat about;
        bool ok = fstat(fd, &about) == 0 && S_ISREG(about.st_mode);
        char buffer[kLongestText];
        size_t have = 0;
        while (ok && have < sizeof buffer) {
            const ssize_t got = read(fd, buffer + have, sizeof buffer - have);
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) ok = false;
            if (got <= 0) break;
            have += size_t(got);
        }
        close(fd);
        if (ok) text->assign(buffer, have);
        return ok;
    }

    std::string path_;
    std::string last_;
};

constexpr const char* kUsage =
    "usage: orvel-virtual-printer (--pty [--link PATH] | --listen [HOST:]PORT "
    "[--idle-timeout SECONDS] | --capture FILE)\n"
    "                             [--out NAME] [--text] [--status COND]... [--status-file FILE]\n"
    "                             [--name TEXT]\n"
    "  --pty                   serve a pseudo-terminal; prints its path\n"
    "  --listen [HOST:]PORT    serve TCP, one connection after another; HOST is a name, an IPv4\n"
    "                          address or [IPv6 address] (default 127.0.0.1), PORT 0 picks a\n"
    "                          free port; prints one line: listening on HOST:PORT\n"
    "                          (\"listening on 127.0.0.1:40123\", \"listening on [::1]:9100\")\n"
    "  --capture FILE          interpret a file of captured bytes\n"
    "  --out NAME              the first receipt picture (default receipt.png), then NAME with\n"
    "                          -2, -3 ... before the extension\n"
    "  --text                  also write each receipt's printed lines beside its picture\n"
    "                          (receipt.txt beside receipt.png)\n"
    "  --link PATH             with --pty: also make PATH a symbolic link to the terminal\n"
    "  --idle-timeout SECONDS  with --listen: close a connection silent that long (default 90)\n"
    "  --status COND           ready (default), offline, cover-open, error, cutter-error,\n"
    "                          recoverable-error, paper-near-end, paper-end, special-XX\n"
    "  --status-file FILE      with --pty or --listen: the conditions named in FILE (spaces or\n"
    "                          lines between them, empty for ready), read again before each\n"
    "                          piece of bytes received; unreadable or unknown: unchanged\n"
    "                          (default: none; --status gives the conditions until then)\n"
    "  --name TEXT             the name answered to 13 76 (default VP-80)\n"
    "Bounds, whatever arrives (every connection of --listen alike; they make one stream):\n"
    "  memory under 256 MB, and a bounded time per byte received;\n"
    "  a receipt is at most 65536 dots long (about 8 m): a longer one is cut there and goes on\n"
    "  as the next receipt, the cut listed among the events; so is one whose text passes 8 MiB;\n"
    "  a command's data is taken only up to 16 MiB (GS v 0, GS 8 L; the others are smaller by\n"
    "  their form): a longer command is listed and its bytes read as what follows;\n"
    "  the first 10000 byte sequences not understood are listed, 64 bytes of each, and the\n"
    "  first 10000 events; the rest are counted;\n"
    "  --listen reads 64 KiB of a connection at a time, queues 64 KiB of answers for it, and\n"
    "  lets 256 clients that connect at once wait for their turn.\n";

int Usage() {
    std::fputs(kUsage, stderr);
    return 2;
}

void ListEvents(const VirtualPrinter& printer) {
    if (printer.events().empty()) return;
    std::printf("events:\n");
    for (const PrinterEvent& event : printer.events())
        std::printf("  %s\n", DescribeEvent(event).c_str());
    if (printer.eventsNotListed() != 0)
        std::printf("  ... and %zu more\n", printer.eventsNotListed());
}

void ListUnknown(const VirtualPrinter& printer) {
    ListEvents(printer);
    if (printer.unknown().empty()) return;
    std::printf("byte sequences not understood:\n");
    for (const UnknownSequence& unknown : printer.unknown())
        std::printf("  %s\n", DescribeUnknown(unknown).c_str());
    if (printer.unknownNotListed() != 0)
        std::printf("  ... and %zu more\n", printer.unknownNotListed());
}

} // namespace

int main(int argc, char** argv) {
    bool pty = false, text = false;
    std::string capture, listen, out = "receipt.png", link, statusFile;
    int idleSeconds = 0;
    VirtualPrinter printer;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        const bool hasValue = i + 1 < argc;
        if (option == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (option == "--pty") {
            pty = true;
        } else if (option == "--listen" && hasValue) {
            listen = argv[++i];
        } else if (option == "--idle-timeout" && hasValue) {
            idleSeconds = std::atoi(argv[++i]);
            if (idleSeconds < 1 || idleSeconds > kLongestIdleSeconds ||
                std::to_string(idleSeconds) != argv[i]) {
                std::fprintf(stderr, "not an idle time (1 to %d seconds): %s\n",
                             kLongestIdleSeconds, argv[i]);
                return 2;
            }
        } else if (option == "--capture" && hasValue) {
            capture = argv[++i];
        } else if (option == "--out" && hasValue) {
            out = argv[++i];
        } else if (option == "--text") {
            text = true;
        } else if (option == "--link" && hasValue) {
            link = argv[++i];
        } else if (option == "--status" && hasValue) {
            if (!ApplyCondition(&printer.conditions(), argv[++i])) {
                std::fprintf(stderr, "unknown condition: %s\n", argv[i]);
                return 2;
            }
        } else if (option == "--status-file" && hasValue) {
            statusFile = argv[++i];
        } else if (option == "--name" && hasValue) {
            printer.conditions().name = argv[++i];
        } else {
            return Usage();
        }
    }
    if (int(pty) + int(!listen.empty()) + int(!capture.empty()) != 1) return Usage();
    if ((!link.empty() && !pty) || (idleSeconds != 0 && listen.empty())) return Usage();
    if (!statusFile.empty() && !capture.empty()) return Usage();
    StatusFile conditionsFile(statusFile);
    const auto refreshConditions = [&](VirtualPrinter& served) {
        conditionsFile.Refresh(&served.conditions());
    };
    if (!listen.empty()) {
        std::string host, error;
        int port = 0;
        if (!ParseListenAddress(listen, &host, &port, &error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 2;
        }
    }
    if (!printer.fontsLoaded()) std::fprintf(stderr, "fonts not found: text prints blank\n");

    bool written = true;
    printer.KeepReceipts(false); // each one is written out as it is finished
    printer.OnReceipt([&](const DotSurface& receipt, int number) {
        const std::string name = ReceiptFileName(out, number);
        if (WriteDotsPng(receipt, name)) {
            std::printf("%s: %d x %d dots\n", name.c_str(), receipt.width(), receipt.height());
        } else {
            std::fprintf(stderr, "cannot write %s\n", name.c_str());
            written = false;
        }
        std::fflush(stdout);
    });
    if (text)
        printer.OnReceiptText([&](const std::vector<std::string>& lines, int number) {
            const std::string name = TextFileName(ReceiptFileName(out, number));
            if (WriteTextLines(lines, name)) {
                std::printf("%s: %zu lines\n", name.c_str(), lines.size());
            } else {
                std::fprintf(stderr, "cannot write %s\n", name.c_str());
                written = false;
            }
            std::fflush(stdout);
        });

    if (!capture.empty()) {
        if (!FeedCaptureFile(&printer, capture)) {
            std::fprintf(stderr, "cannot read %s\n", capture.c_str());
            return 1;
        }
        ListUnknown(printer);
        return written ? 0 : 1;
    }

    const sigset_t stop = BlockStopSignals();
    if (!listen.empty()) {
        TcpServerLimits limits;
        if (idleSeconds != 0) limits.idleMs = idleSeconds * 1000;
        TcpPrinterServer server(&printer, limits);
        if (!statusFile.empty()) server.BeforeFeed(refreshConditions);
        std::string error;
        if (!server.Start(listen, &error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 1;
        }
        std::printf("listening on %s\n", server.address().c_str());
        std::fflush(stdout);
        WaitForStopSignal(stop);
        server.Stop();
        printer.Finish();
        if (server.replyBytesDropped() != 0)
            std::fprintf(stderr, "%zu answer bytes dropped: a client did not read them\n",
                         server.replyBytesDropped());
        ListUnknown(printer);
        return written ? 0 : 1;
    }
    PtyPrinterServer server(&printer);
    if (!statusFile.empty()) server.BeforeFeed(refreshConditions);
    std::string error;
    if (!server.Start(&error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    if (!link.empty()) {
        // Only an old link is replaced, never a file that happens to have the name.
        struct stat existing;
        if (lstat(link.c_str(), &existing) == 0 && !S_ISLNK(existing.st_mode)) {
            std::fprintf(stderr, "%s exists and is not a symbolic link\n", link.c_str());
            return 1;
        }
        unlink(link.c_str());
        if (symlink(server.path().c_str(), link.c_str()) != 0) {
            std::perror(link.c_str());
            return 1;
        }
    }
    std::printf("%s\n", server.path().c_str());
    std::fflush(stdout);
    WaitForStopSignal(stop);
    server.Stop();
    printer.Finish();
    if (!link.empty()) unlink(link.c_str());
    ListUnknown(printer);
    return written ? 0 : 1;
}
