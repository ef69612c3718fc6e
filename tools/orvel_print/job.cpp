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

int RunJob(const Job& job, const std::function<bool()>& send, const std::string& what) {
    if (!OpenPrinter(job.subcommand, job.printer)) return kExitPrinter;
    bool sent = false;
    {
        StopSignals stopSignals(job.subcommand);
        sent = send();
        if (sent && job.cut && !StopRequested())
            sent = PrintFeedline(kLinesBeforeCut) == 0 && PrintCutpaper(0) == 0;
        ClosePrinter();
    }
    if (!sent)
        Complain(job.subcommand,
                 "the printer " + DescribePrinter(job.printer) + " did not take " + what);
    EndIfStopped();
    return sent ? kExitOk : kExitPrinter;
}
