/*
 * Reads a file or standard input to its end into memory, or reports one problem and leaves the
 * result empty.
 */
#include "input_files.h"

#include "tool.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

bool ReadInput(const std::string& subcommand, const std::string& path, std::string* bytes) {
    const bool standardInput = path == "-";
    const std::string shown = standardInput ? "standard input" : Quoted(path);
    const int fd = standardInput ? 0 : open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        Complain(subcommand, "cannot read " + shown + ": " + std::strerror(errno));
        return false;
    }
    std::string problem;
    struct stat info;
    // Asks about the opened descriptor, not the path, so the answer belongs to what will be read.
    if (fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) problem = shown + " is a folder";
    bytes->clear();
    char buffer[65536];
    while (problem.empty()) {
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got == 0) break;
        if (got < 0) {
            // A signal interrupted the read before any data came; it is simply tried again.
            if (errno == EINTR) continue;
            problem = "cannot read " + shown + ": " + std::strerror(errno);
        } else if (bytes->size() + size_t(got) > kLargestInput) {
            problem = shown + " holds more than 64 MiB";
        } else {
            bytes->append(buffer, size_t(got));
        }
    }
    if (!standardInput) close(fd);
    if (problem.empty()) return true;
    // Drops what was read before the problem, so no caller can send half an input.
    bytes->clear();
    Complain(subcommand, problem);
    return false;
}
