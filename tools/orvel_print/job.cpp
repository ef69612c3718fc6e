/*
 * Carries a job from its chosen printer to the tool's exit status. RunJob and the picture command
 * both go through OpenedJob, where a non-null stopSignals_ is the mark of an open link. Open sets
 * it only once the printer has opened and Finish clears it, so the destructor closes just a link
 * that an early return left open.
 */
#include "job.h"

#include "orvelprintsdk.h"
#include "stop_signals.h"
#include "tool.h"

namespace {

constexpr int kLinesBeforeCut = 4; // from the print head past a typical cutter

} // namespace

bool PrepareJob(const std::string& subcommand, const ParsedArguments& parsed, Job* job) {
    job->subcommand = subcommand;
    job->cut = parsed.Has("--cut");
    return ChoosePrinter(subcommand, parsed.Has("--printer"), parsed.Value("--printer"),
                         &job->printer);
}

OpenedJob::OpenedJob(const Job& job, const std::string& what) : job_(job), what_(what) {}

OpenedJob::~OpenedJob() {
    if (!opened()) return;
    ClosePrinter();
    stopSignals_.reset();
}

bool OpenedJob::Open() {
    if (!OpenPrinter(job_.subcommand, job_.printer)) return false;
    stopSignals_ = std::make_unique<StopSignals>(job_.subcommand);
    return true;
}

int OpenedJob::Finish(bool sent) {
    // The feed comes first and a failed one skips the cut; either failure counts as the job not
    // taken.
    if (sent && job_.cut && !StopRequested())
        sent = PrintFeedline(kLinesBeforeCut) == 0 && PrintCutpaper(0) == 0;
    ClosePrinter();
    stopSignals_.reset();
    if (!sent)
        Complain(job_.subcommand,
                 "the printer " + DescribePrinter(job_.printer) + " did not take " + what_);
    EndIfStopped();
    return sent ? kExitOk : kExitPrinter;
}

int RunJob(const Job& job, const std::function<bool()>& send, const std::string& what) {
    OpenedJob opened(job, what);
    if (!opened.Open()) return kExitPrinter;
    return opened.Finish(send());
}
