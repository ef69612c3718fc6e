// What every kind of document shares: the job's start (paper awaited, ESC @, drawers before
// the job) and end (the job's feed, the cut still due, drawers after the job), and a page's
// end (blank tail, page feed, the page's cut, sent when the next page starts or the job ends,
// so the job's feed comes before it as in the CUPS filter).
#ifndef ORVEL_PRINTER_APP_RECEIPT_JOB_H
#define ORVEL_PRINTER_APP_RECEIPT_JOB_H

#include "device_sink.h"
#include "filter_options.h"
#include "receipt_stream.h"

#include <pappl/pappl.h>

class ReceiptJob {
  public:
    ReceiptJob(pappl_job_t* job, pappl_device_t* device, const FilterOptions& options)
        : job_(job), device_(device), options_(options), sink_(device),
          stream_(sink_, options.blankLinesAsFeeds) {}

    bool Start();
    // A page of bytesPerRow-byte dot rows; sends the cut the page before left due.
    bool BeginPage(int bytesPerRow);
    // A dot row; blank rows before the page's first printed row are dropped when the blank
    // ends are dropped.
    bool AddRow(const unsigned char* dots);
    bool EndPage();
    bool Finish();

    const FilterOptions& options() const { return options_; }
    pappl_job_t* job() const { return job_; }

  private:
    bool IsBlank(const unsigned char* dots) const;

    pappl_job_t* job_;
    pappl_device_t* device_;
    FilterOptions options_;
    DeviceSink sink_;
    ReceiptStream stream_;
    int bytesPerRow_ = 0;
    bool printedOnPage_ = false;
    bool cutDue_ = false;
};

#endif
