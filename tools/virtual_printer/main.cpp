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
//   --keep-files N      keep only the newest N receipts' files (and 1 GiB of them), deleting
//                       older ones as new ones are written
//   --http [HOST:]PORT  with --pty or --listen, a live view in the browser (live_view.h)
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
#include "live_view.h"
#include "png_output.h"
#include "pty_server.h"
#include "receipt_files.h"
#include "status_conditions.h"
#include "tcp_server.h"
#include "virtual_printer.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <pthread.h>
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

bool WriteTextLines(const std::vector<std::string>& lines, const std::string& name) {
    FILE* file = std::fopen(name.c_str(), "w");
    if (!file) return false;
    bool ok = true;
    for (const std::string& line : lines)
        ok = ok && std::fprintf(file, "%s\n", line.c_str()) >= 0;
    return std::fclose(file) == 0 && ok;
}

constexpr const char* kUsage =
    "usage: orvel-virtual-printer (--pty [--link PATH] | --listen [HOST:]PORT "
    "[--idle-timeout SECONDS] | --capture FILE)\n"
    "                             [--out NAME] [--text] [--keep-files N] [--status COND]...\n"
    "                             [--status-file FILE] [--name TEXT] [--http [HOST:]PORT]\n"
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
    "  --keep-files N          keep only the newest N receipts' files (default 1000), and at\n"
    "                          most 1 GiB of them: older ones are deleted as new ones come\n"
    "  --link PATH             with --pty: also make PATH a symbolic link to the terminal\n"
    "  --idle-timeout SECONDS  with --listen: close a connection silent that long (default 90)\n"
    "  --status COND           ready (default), offline, cover-open, error, cutter-error,\n"
    "                          recoverable-error, paper-near-end, paper-end, special-XX\n"
    "  --status-file FILE      with --pty or --listen: the conditions named in FILE (spaces or\n"
    "                          lines between them, empty for ready), read again before each\n"
    "                          piece of bytes received; unreadable or unknown: unchanged\n"
    "                          (default: none; --status gives the conditions until then)\n"
    "  --name TEXT             the name answered to 13 76 (default VP-80)\n"
    "  --http [HOST:]PORT      with --pty or --listen: serve a live view, a web page showing\n"
    "                          each receipt as it is printed, newest first, with its text,\n"
    "                          events and what was not understood, and the printer's\n"
    "                          conditions, which the page changes (in --status-file when\n"
    "                          given); HOST as for --listen (default 127.0.0.1); prints one\n"
    "                          line: live view on http://HOST:PORT/\n"
    "Bounds, whatever arrives (every connection of --listen alike; they make one stream):\n"
    "  memory under 256 MB, and a bounded time per byte received;\n"
    "  a receipt is at most 65536 dots long (about 8 m): a longer one is cut there and goes on\n"
    "  as the next receipt, the cut listed among the events; so is one whose text passes 8 MiB;\n"
    "  a command's data is taken only up to 16 MiB (GS v 0, GS 8 L; the others are smaller by\n"
    "  their form): a longer command is listed and its bytes read as what follows;\n"
    "  the first 10000 byte sequences not understood are listed, 64 bytes of each, and the\n"
    "  first 10000 events; the rest are counted;\n"
    "  --listen reads 64 KiB of a connection at a time, queues 64 KiB of answers for it, and\n"
    "  lets 256 clients that connect at once wait for their turn;\n"
    "  --http keeps the newest 50 receipts, at most 64 MiB of their pictures,\n"
    "  32 KiB of each one's text and 100 of its events and of its sequences not understood;\n"
    "  it serves 8 connections at once (one more is answered 503), one request each,\n"
    "  its head at most 8 KiB (431 beyond) and its body at most 4 KiB (413 beyond),\n"
    "  closes a connection idle for 10 s, and serves no path but /, /receipts,\n"
    "  /receipts/N.png and /status;\n"
    "  the newest 1000 receipts' files are kept (--keep-files), at most 1 GiB of them.\n";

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

// The newest receipts' events and sequences not understood since the last receipt, for the
// live view: both lists only grow, so what is new starts where the last receipt's ended.
struct ListedSoFar {
    size_t events = 0, unknown = 0;
};

void TakeNewListings(const VirtualPrinter& printer, ListedSoFar* seen, GalleryReceipt* receipt) {
    for (; seen->events < printer.events().size(); ++seen->events)
        receipt->events.push_back(DescribeEvent(printer.events()[seen->events]));
    for (; seen->unknown < printer.unknown().size(); ++seen->unknown)
        receipt->unknown.push_back(DescribeUnknown(printer.unknown()[seen->unknown]));
}

bool WriteBytes(const std::string& bytes, const std::string& name) {
    FILE* file = std::fopen(name.c_str(), "wb");
    if (!file) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && ok;
}

// A count from 1 to most, written plainly; 0 otherwise.
long CountArgument(const char* text, long most) {
    const long value = std::atol(text);
    return value >= 1 && value <= most && std::to_string(value) == text ? value : 0;
}

} // namespace

int main(int argc, char** argv) {
    bool pty = false, text = false;
    std::string capture, listen, out = "receipt.png", link, statusFile, http, statusNames;
    int idleSeconds = 0;
    size_t keepFiles = kKeptReceiptFiles;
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
        } else if (option == "--http" && hasValue) {
            http = argv[++i];
        } else if (option == "--idle-timeout" && hasValue) {
            idleSeconds = int(CountArgument(argv[++i], kLongestIdleSeconds));
            if (idleSeconds == 0) {
                std::fprintf(stderr, "not an idle time (1 to %d seconds): %s\n",
                             kLongestIdleSeconds, argv[i]);
                return 2;
            }
        } else if (option == "--keep-files" && hasValue) {
            keepFiles = size_t(CountArgument(argv[++i], long(kMostKeptReceiptFiles)));
            if (keepFiles == 0) {
                std::fprintf(stderr, "not a number of receipts (1 to %zu): %s\n",
                             kMostKeptReceiptFiles, argv[i]);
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
            if (std::string(argv[i]) == "ready")
                statusNames.clear();
            else
                statusNames += (statusNames.empty() ? "" : " ") + std::string(argv[i]);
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
    if ((!statusFile.empty() || !http.empty()) && !capture.empty()) return Usage();
    for (const std::string* address : {&listen, &http}) {
        std::string host, error;
        int port = 0;
        if (!address->empty() && !ParseListenAddress(*address, &host, &port, &error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 2;
        }
    }
    StatusConditions conditions(statusFile, statusNames);
    const auto refreshConditions = [&](VirtualPrinter& served) {
        conditions.Refresh(&served.conditions());
    };
    const bool conditionsChange = !statusFile.empty() || !http.empty();
    if (!printer.fontsLoaded()) std::fprintf(stderr, "fonts not found: text prints blank\n");

    bool written = true;
    ReceiptFiles files(out, keepFiles);
    ReceiptGallery gallery;
    ListedSoFar listed;
    GalleryReceipt shown;        // the receipt being handed on: its picture, then its text
    printer.KeepReceipts(false); // each one is written out as it is finished
    printer.OnReceipt([&](const DotSurface& receipt, int number) {
        const std::string name = files.PictureName(number);
        bool ok;
        if (http.empty()) {
            ok = WriteDotsPng(receipt, name);
        } else {
            auto png = std::make_shared<std::string>();
            ok = EncodeDotsPng(receipt, png.get()) && WriteBytes(*png, name);
            shown = GalleryReceipt();
            shown.number = number;
            shown.width = receipt.width();
            shown.height = receipt.height();
            shown.png = std::move(png);
            TakeNewListings(printer, &listed, &shown);
        }
        if (ok) {
            files.Written(number, name);
            std::printf("%s: %d x %d dots\n", name.c_str(), receipt.width(), receipt.height());
        } else {
            std::fprintf(stderr, "cannot write %s\n", name.c_str());
            written = false;
        }
        std::fflush(stdout);
    });
    if (text || !http.empty())
        printer.OnReceiptText([&](const std::vector<std::string>& lines, int number) {
            if (!http.empty()) {
                shown.text = lines;
                gallery.Add(std::move(shown));
                shown = GalleryReceipt();
            }
            if (!text) return;
            const std::string name = files.TextName(number);
            if (WriteTextLines(lines, name)) {
                files.Written(number, name);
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
    HttpServer view([&](const HttpRequest& request) {
        return LiveViewResponse(request, gallery, &conditions);
    });
    const auto startView = [&]() {
        if (http.empty()) return true;
        std::string error;
        if (!view.Start(http, &error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return false;
        }
        std::printf("live view on http://%s/\n", view.address().c_str());
        std::fflush(stdout);
        return true;
    };
    if (!listen.empty()) {
        TcpServerLimits limits;
        if (idleSeconds != 0) limits.idleMs = idleSeconds * 1000;
        TcpPrinterServer server(&printer, limits);
        if (conditionsChange) server.BeforeFeed(refreshConditions);
        std::string error;
        if (!server.Start(listen, &error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 1;
        }
        std::printf("listening on %s\n", server.address().c_str());
        std::fflush(stdout);
        if (!startView()) return 1;
        WaitForStopSignal(stop);
        view.Stop();
        server.Stop();
        printer.Finish();
        if (server.replyBytesDropped() != 0)
            std::fprintf(stderr, "%zu answer bytes dropped: a client did not read them\n",
                         server.replyBytesDropped());
        ListUnknown(printer);
        return written ? 0 : 1;
    }
    PtyPrinterServer server(&printer);
    if (conditionsChange) server.BeforeFeed(refreshConditions);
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
    if (!startView()) return 1;
    WaitForStopSignal(stop);
    view.Stop();
    server.Stop();
    printer.Finish();
    if (!link.empty()) unlink(link.c_str());
    ListUnknown(printer);
    return written ? 0 : 1;
}
