/*
 * Turns a text of condition names into printer status values, taking it from a file when a path is
 * set and from held_ otherwise. Set checks and stores a new text; Refresh reads the text and
 * applies it if it differs from last_. A change, by Set or by an edit of the file, therefore takes
 * effect at the next Refresh.
 */
#include "status_conditions.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <iterator>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

// The conditions named in text on top of ready; false at the first unknown name.
bool NamedConditions(const std::string& text, PrinterConditions* named, std::string* unknown) {
    ApplyCondition(named, "ready");
    std::istringstream words(text);
    std::string word;
    while (words >> word)
        if (!ApplyCondition(named, word)) {
            *unknown = word;
            return false;
        }
    return true;
}

bool WriteWhole(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t wrote = write(fd, text.data() + done, text.size() - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) return false;
        done += size_t(wrote);
    }
    return true;
}

} // namespace

// Without a path the initial text counts as already applied, so Refresh changes nothing until Set
// stores a different one.
StatusConditions::StatusConditions(std::string path, std::string initial)
    : path_(std::move(path)), held_(initial), last_(path_.empty() ? initial : std::string()) {}

void StatusConditions::Refresh(PrinterConditions* conditions) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::string text;
    if (!Read(&text) || text == last_) return;
    // Remembered before parsing, so a text with an unknown name is reported once, not at every
    // refresh.
    last_ = text;
    // Names are applied to a copy, so an unknown one halfway leaves the conditions untouched.
    PrinterConditions named = *conditions;
    std::string unknown;
    if (!NamedConditions(text, &named, &unknown)) {
        std::fprintf(stderr, "%s: unknown condition: %s\n",
                     path_.empty() ? "status" : path_.c_str(), unknown.c_str());
        return;
    }
    std::copy(std::begin(named.status), std::end(named.status), conditions->status);
}

std::string StatusConditions::Names() const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::string text;
    Read(&text);
    std::istringstream words(text);
    std::string word, names;
    while (words >> word)
        names += (names.empty() ? "" : " ") + word;
    return names;
}

bool StatusConditions::Set(const std::string& names, std::string* error) {
    PrinterConditions named;
    std::string unknown;
    // The same bound as in Read: names of exactly kLongestText bytes lose only the added newline
    // there.
    if (names.size() > kLongestText) {
        *error = "at most " + std::to_string(kLongestText) + " bytes of names";
        return false;
    }
    if (!NamedConditions(names, &named, &unknown)) {
        *error = "unknown condition: " + unknown;
        return false;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    if (path_.empty()) {
        held_ = names;
        return true;
    }
    // Replaced in one step, so the serving thread never reads half of it.
    const std::string replacement = path_ + ".new";
    const int fd = open(replacement.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    bool ok = fd >= 0 && WriteWhole(fd, names + "\n");
    // A write error may surface only at close, and then the old file must stay.
    if (fd >= 0 && close(fd) != 0) ok = false;
    ok = ok && rename(replacement.c_str(), path_.c_str()) == 0;
    if (!ok) {
        *error = "cannot write " + path_;
        unlink(replacement.c_str());
    }
    return ok;
}

// A regular file only (a FIFO would block the serving thread), its first kLongestText bytes.
bool StatusConditions::Read(std::string* text) const {
    if (path_.empty()) {
        *text = held_;
        return true;
    }
    // O_NONBLOCK lets the open of a FIFO return at once, so that fstat can then reject it.
    const int fd = open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat about;
    bool ok = fstat(fd, &about) == 0 && S_ISREG(about.st_mode);
    char buffer[kLongestText];
    size_t have = 0;
    while (ok && have < sizeof buffer) {
        const ssize_t got = read(fd, buffer + have, sizeof buffer - have);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) ok = false;
        // End of file leaves ok set, so a short or empty file is a valid text.
        if (got <= 0) break;
        have += size_t(got);
    }
    close(fd);
    if (ok) text->assign(buffer, have);
    return ok;
}
