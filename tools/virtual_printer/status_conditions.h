// The printer's conditions as names ("paper-end cover-open"), from --status-file or, without
// one, held in memory; the live view reads and changes them, and the serving thread applies
// them before each piece of received bytes. Safe to use from several threads.
#ifndef ORVEL_TOOLS_STATUS_CONDITIONS_H
#define ORVEL_TOOLS_STATUS_CONDITIONS_H

#include "virtual_printer.h"

#include <cstddef>
#include <mutex>
#include <string>

class StatusConditions {
  public:
    // The most of the file that is read, and the longest names Set takes.
    static constexpr size_t kLongestText = 4096;

    // path: the file naming the conditions (empty: they are held here, starting as initial).
    StatusConditions(std::string path, std::string initial);

    // Applies the names to conditions when they have changed since the last call: an
    // unreadable file (not a regular file, say) or an unknown name leaves them as they were.
    void Refresh(PrinterConditions* conditions);
    // The names now in force ("" for ready); from the file when there is one.
    std::string Names() const;
    // Replaces the names (the file in one step, by a rename); false with the reason when a
    // name is unknown, the text too long, or the file cannot be written.
    bool Set(const std::string& names, std::string* error);

  private:
    bool Read(std::string* text) const;

    const std::string path_;
    mutable std::mutex mutex_;
    std::string held_; // without a file
    std::string last_; // the text last applied
};

#endif
