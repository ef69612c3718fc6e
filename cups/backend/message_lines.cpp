/*
 * Shortens text in the middle to a byte limit, and collects what is written to descriptor 2 during
 * an object's lifetime to pass it on as prefixed lines. The constructor puts a memory file in
 * place of descriptor 2; the destructor restores it before printing, since the message stream may
 * itself write there.
 */
#include "message_lines.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

constexpr size_t kMostHeldBytes = 4096;

bool InsideUtf8Sequence(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

void CloseIfOpen(int* fd) {
    if (*fd >= 0) close(*fd);
    *fd = -1;
}

} // namespace

std::string ShortenedText(const std::string& text, size_t most) {
    if (text.size() <= most) return text;
    const std::string gap = "...";
    // With most = 80 the head gets 38 bytes and the tail 39, plus 3 dots. The loops below only
    // shrink both parts, so the limit holds.
    size_t headEnd = (most - gap.size()) / 2;
    size_t tailStart = text.size() - (most - gap.size() - headEnd);
    while (headEnd > 0 && InsideUtf8Sequence(text[headEnd]))
        --headEnd;
    while (tailStart < text.size() && InsideUtf8Sequence(text[tailStart]))
        ++tailStart;
    return text.substr(0, headEnd) + gap + text.substr(tailStart);
}

SdkLinesAsDebug::SdkLinesAsDebug(FILE* messages) : messages_(messages) {
    held_ = memfd_create("orvel-sdk-lines", MFD_CLOEXEC);
    if (held_ < 0) return;
    fflush(stderr);
    saved_ = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    if (saved_ < 0 || dup2(held_, STDERR_FILENO) < 0) {
        CloseIfOpen(&saved_);
        CloseIfOpen(&held_);
    }
}

SdkLinesAsDebug::~SdkLinesAsDebug() {
    if (held_ < 0) return;
    fflush(stderr);
    dup2(saved_, STDERR_FILENO);
    CloseIfOpen(&saved_);
    char bytes[kMostHeldBytes];
    // Reads from offset 0 explicitly, because writes through descriptor 2 moved the file offset it
    // shares with held_.
    const ssize_t got = pread(held_, bytes, sizeof bytes, 0);
    CloseIfOpen(&held_);
    const std::string held(bytes, got > 0 ? static_cast<size_t>(got) : 0);
    for (size_t start = 0; start < held.size();) {
        size_t end = held.find('\n', start);
        if (end == std::string::npos) end = held.size();
        if (end > start)
            std::fprintf(messages_, "DEBUG: %s\n",
                         ShortenedText(held.substr(start, end - start), kLongestSdkLine).c_str());
        start = end + 1;
    }
    fflush(messages_);
}
