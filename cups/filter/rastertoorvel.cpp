// rastertoorvel: the CUPS filter from CUPS raster to the printer's commands. CUPS starts it as
// "rastertoorvel job user title copies options [file]" with the PPD in $PPD; it reads the raster
// from the file or standard input and writes the commands to standard output. Messages go to
// standard error as CUPS reads them (ERROR:, INFO:, PAGE:). Exit status 0 when the job was sent
// or cancelled, 1 when it failed.
#include "filter_messages.h"
#include "filter_options.h"
#include "raster_job.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace {

volatile sig_atomic_t cancelled = 0;

void OnTerminate(int) {
    cancelled = 1;
}

// SIGTERM (CUPS cancelling the job) stops the job at the next row; a read it interrupts is not
// restarted. SIGPIPE is ignored, so a vanished backend is a write error like any other.
void SetUpSignals() {
    struct sigaction action = {};
    action.sa_handler = OnTerminate;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
    signal(SIGPIPE, SIG_IGN);
}

int Fail(const std::string& message) {
    fprintf(stderr, "ERROR: %s\n", message.c_str());
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    namespace m = filter_messages;
    if (argc != 6 && argc != 7) return Fail(m::kUsage);
    SetUpSignals();
    int fd = 0;
    if (argc == 7) {
        fd = open(argv[6], O_RDONLY | O_CLOEXEC);
        if (fd < 0) return Fail(m::CannotOpen(argv[6]));
    }
    const FilterOptions options = ReadFilterOptions(getenv("PPD"), argv[5]);
    FileSink sink(stdout);
    const JobOutcome outcome = ConvertRasterJob(fd, options, sink, stderr, &cancelled);
    if (fd != 0) close(fd);
    const bool flushed = fflush(stdout) == 0;
    if (outcome.result == JobOutcome::kCancelled) {
        fprintf(stderr, "INFO: %s\n", m::kCancelled);
        return 0;
    }
    if (outcome.result == JobOutcome::kFailed) return Fail(outcome.error);
    if (!flushed) return Fail(m::kCannotWrite);
    return 0;
}
