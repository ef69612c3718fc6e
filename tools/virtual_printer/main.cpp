// orvel-virtual-printer: a virtual 80 mm receipt printer.
//
//   orvel-virtual-printer --pty [options]        serve a pseudo-terminal; prints its path
//   orvel-virtual-printer --capture FILE [opts]  interpret a file of captured bytes
//
// Options:
//   --out NAME          receipt pictures: NAME for the first, NAME with -2, -3 ... before the
//                       extension for the next ones (default "receipt.png")
//   --link PATH         also make PATH a symbolic link to the terminal (an old link there is
//                       replaced; any other file is left alone and the program stops)
//   --status COND       a printer condition: ready, offline, cover-open, error, cutter-error,
//                       recoverable-error, paper-near-end, paper-end, special-XX (repeatable)
//   --name TEXT         the name answered to 13 76
//
// With --pty it runs until SIGINT or SIGTERM, writes a picture at every cut and one for what
// is left at the end, and lists the byte sequences it did not understand.
#include "png_output.h"
#include "pty_server.h"
#include "virtual_printer.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

volatile std::sig_atomic_t gStop = 0;

void OnStopSignal(int) {
    gStop = 1;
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

int Usage() {
    std::fprintf(stderr,
                 "usage: orvel-virtual-printer (--pty | --capture FILE) [--out NAME] [--link PATH] "
                 "[--status COND]... [--name TEXT]\n");
    return 2;
}

void ListUnknown(const VirtualPrinter& printer) {
    if (printer.unknown().empty()) return;
    std::printf("byte sequences not understood:\n");
    for (const UnknownSequence& unknown : printer.unknown())
        std::printf("  %s\n", DescribeUnknown(unknown).c_str());
}

} // namespace

int main(int argc, char** argv) {
    bool pty = false;
    std::string capture, out = "receipt.png", link;
    VirtualPrinter printer;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        const bool hasValue = i + 1 < argc;
        if (option == "--pty") {
            pty = true;
        } else if (option == "--capture" && hasValue) {
            capture = argv[++i];
        } else if (option == "--out" && hasValue) {
            out = argv[++i];
        } else if (option == "--link" && hasValue) {
            link = argv[++i];
        } else if (option == "--status" && hasValue) {
            if (!ApplyCondition(&printer.conditions(), argv[++i])) {
                std::fprintf(stderr, "unknown condition: %s\n", argv[i]);
                return 2;
            }
        } else if (option == "--name" && hasValue) {
            printer.conditions().name = argv[++i];
        } else {
            return Usage();
        }
    }
    if (pty == !capture.empty()) return Usage();
    if (!printer.fontsLoaded()) std::fprintf(stderr, "fonts not found: text prints blank\n");

    bool written = true;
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

    if (!capture.empty()) {
        if (!FeedCaptureFile(&printer, capture)) {
            std::fprintf(stderr, "cannot read %s\n", capture.c_str());
            return 1;
        }
        ListUnknown(printer);
        return written ? 0 : 1;
    }

    std::signal(SIGINT, OnStopSignal);
    std::signal(SIGTERM, OnStopSignal);
    PtyPrinterServer server(&printer);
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
    while (!gStop)
        pause();
    server.Stop();
    printer.Finish();
    if (!link.empty()) unlink(link.c_str());
    ListUnknown(printer);
    return written ? 0 : 1;
}
