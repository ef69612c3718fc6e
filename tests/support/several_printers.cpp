#include "several_printers.h"

#include "wait_until.h"

SeveralPrinters::SeveralPrinters(const std::vector<StandInKind>& kinds) {
    for (StandInKind kind : kinds) {
        One one{kind, nullptr, nullptr, ""};
        switch (kind) {
        case StandInKind::kSerialPty:
        case StandInKind::kDevicePty:
            one.pty = std::make_unique<StandInPrinter>();
            break;
        case StandInKind::kTcp:
            one.tcp = std::make_unique<TcpStandInPrinter>();
            break;
        case StandInKind::kFile:
            // Numbered by position among all printers, so the file at index 3 is printer3 even if
            // it is the only one.
            one.file = folder_.file("printer" + std::to_string(printers_.size()));
            WriteFileBytes(one.file, {});
            break;
        }
        printers_.push_back(std::move(one));
    }
}

// Mixed(6) gives serial, TCP, device, file, serial, TCP.
std::vector<StandInKind> SeveralPrinters::Mixed(size_t count) {
    static const StandInKind kRound[] = {StandInKind::kSerialPty, StandInKind::kTcp,
                                         StandInKind::kDevicePty, StandInKind::kFile};
    std::vector<StandInKind> kinds;
    for (size_t i = 0; i < count; ++i)
        kinds.push_back(kRound[i % 4]);
    return kinds;
}

std::string SeveralPrinters::name(size_t i) const {
    const One& one = printers_[i];
    switch (one.kind) {
    case StandInKind::kSerialPty:
        return "serial:" + one.pty->path();
    case StandInKind::kDevicePty:
        return one.pty->path();
    case StandInKind::kTcp:
        return one.tcp->uri();
    case StandInKind::kFile:
        return one.file;
    }
    return "";
}

Bytes SeveralPrinters::received(size_t i) const {
    const One& one = printers_[i];
    if (one.pty) return one.pty->received();
    if (one.tcp) return one.tcp->received();
    return ReadFileBytes(one.file);
}

bool SeveralPrinters::waitForBytes(size_t i, size_t count, int timeoutMs) const {
    const One& one = printers_[i];
    if (one.pty) return one.pty->waitForBytes(count, timeoutMs);
    if (one.tcp) return one.tcp->waitForBytes(count, timeoutMs);
    return WaitUntil([&] { return ReadFileBytes(one.file).size() >= count; }, timeoutMs);
}

AnsweringStandIn* SeveralPrinters::answering(size_t i) const {
    const One& one = printers_[i];
    if (one.pty) return one.pty.get();
    return one.tcp.get();
}
