// orvel: the CUPS backend for Orvel receipt printers on any of the SDK's links.
//
//   orvel                                          lists the device it offers (lpinfo -v)
//   orvel job-id user title copies options [file]  prints the file, or standard input
//
// The device URI comes from DEVICE_URI (or the program name); device_uri.h lists its forms.
// Messages (STATE:, INFO:, ERROR:, DEBUG:) go to standard error, as the scheduler reads them,
// none longer than kLongestMessageLine.
// SIGTERM cancels the job.
#include "device_uri.h"
#include "fileio/regular_file.h"
#include "message_lines.h"
#include "printer_job.h"

#include <cups/backend.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

volatile sig_atomic_t gCancelled = 0;

void OnTerminate(int) {
    gCancelled = 1;
}

// Without SA_RESTART: a read or a pause in progress ends at once and sees the flag.
void CatchTerminate() {
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = OnTerminate;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
    signal(SIGPIPE, SIG_IGN);
}

// Copies from the command line: a whole number from 1, anything else 1.
int CopiesArgument(const char* text) {
    char* end = nullptr;
    const long copies = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || copies < 1 || copies > 9999) return 1;
    return static_cast<int>(copies);
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 1) {
        std::printf("direct orvel://usb \"Orvel\" \"Orvel receipt printer (USB)\"\n");
        return CUPS_BACKEND_OK;
    }
    if (argc != 6 && argc != 7) {
        std::fprintf(stderr, "Usage: %s job-id user title copies options [file]\n",
                     ShortenedText(argv[0], kLongestShownName).c_str());
        return CUPS_BACKEND_FAILED;
    }
    CatchTerminate();
    const char* variable = std::getenv("DEVICE_URI");
    const std::string uri = variable ? variable : argv[0];
    PrinterLink link;
    std::string error;
    if (!ParseDeviceUri(uri, &link, &error)) {
        std::fprintf(stderr, "ERROR: Device URI not understood: %s\n", error.c_str());
        return CUPS_BACKEND_STOP;
    }
    JobInput input;
    if (argc == 7) {
        input.fd = OpenRegularFileDescriptor(argv[6]);
        if (input.fd < 0) {
            std::fprintf(stderr, "ERROR: Cannot open the print file\n");
            return CUPS_BACKEND_FAILED;
        }
        input.fromFilter = false;
        input.copies = CopiesArgument(argv[4]);
    }
    const int result = RunPrinterJob(link, input, JobTiming{}, &gCancelled, stderr);
    if (input.fd != 0) close(input.fd);
    return result;
}
