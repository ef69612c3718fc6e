// Several stand-in printers of different links at once, each named as OpenPrinterHandle takes
// a printer: a pseudo-terminal as a serial port ("serial:PATH") or as a device file (PATH), a
// network printer on loopback ("socket://127.0.0.1:PORT"), or a plain file as a device file.
#ifndef ORVEL_TESTS_SEVERAL_PRINTERS_H
#define ORVEL_TESTS_SEVERAL_PRINTERS_H

#include "escpos_bytes.h"
#include "reply_rules.h"
#include "stand_in_printer.h"
#include "tcp_stand_in_printer.h"
#include "test_files.h"

#include <memory>
#include <string>
#include <vector>

enum class StandInKind { kSerialPty, kDevicePty, kTcp, kFile };

class SeveralPrinters {
  public:
    explicit SeveralPrinters(const std::vector<StandInKind>& kinds);
    // The first count kinds of a round of serial pty, device pty, TCP and file.
    static std::vector<StandInKind> Mixed(size_t count);

    size_t size() const { return printers_.size(); }
    StandInKind kind(size_t i) const { return printers_[i].kind; }
    // The printer name for OpenPrinterHandle.
    std::string name(size_t i) const;
    // Every byte printer i received so far, in order.
    Bytes received(size_t i) const;
    // Waits until printer i has received at least count bytes; false on timeout.
    bool waitForBytes(size_t i, size_t count, int timeoutMs = 10000) const;
    // The answering stand-in of printer i (null for a plain file).
    AnsweringStandIn* answering(size_t i) const;
    StandInPrinter* pty(size_t i) const { return printers_[i].pty.get(); }
    TcpStandInPrinter* tcp(size_t i) const { return printers_[i].tcp.get(); }

  private:
    struct One {
        StandInKind kind;
        std::unique_ptr<StandInPrinter> pty;
        std::unique_ptr<TcpStandInPrinter> tcp;
        std::string file;
    };
    TempDir folder_;
    std::vector<One> printers_;
};

#endif
