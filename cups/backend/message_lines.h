// The backend's message lines stay short whatever the device URI holds: names from it are
// shortened before they go into a line, and what the SDK itself writes on standard error while it
// opens the link (the Bluetooth link's "opening socket: ...") comes out as DEBUG: lines, which
// the scheduler would otherwise log as bare text.
#ifndef ORVEL_CUPS_BACKEND_MESSAGE_LINES_H
#define ORVEL_CUPS_BACKEND_MESSAGE_LINES_H

#include <cstddef>
#include <cstdio>
#include <string>

// No line the backend writes is longer than this many bytes (its line end not counted).
constexpr size_t kLongestMessageLine = 255;
// A name or path from the URI within a message line.
constexpr size_t kLongestShownName = 80;
// One line of the SDK's, after "DEBUG: ".
constexpr size_t kLongestSdkLine = 200;

// text itself when it has at most most bytes (most at least 8), else its start and its end with
// "..." between them, most bytes in all; a UTF-8 sequence is never cut.
std::string ShortenedText(const std::string& text, size_t most);

// While it lives, what is written to descriptor 2 is held in a memory file; when it ends,
// descriptor 2 is back and the held lines go to messages as "DEBUG: " lines, each shortened to
// kLongestSdkLine, the first 4 KiB of them. When no memory file can be made, nothing is held.
class SdkLinesAsDebug {
  public:
    explicit SdkLinesAsDebug(FILE* messages);
    ~SdkLinesAsDebug();
    SdkLinesAsDebug(const SdkLinesAsDebug&) = delete;
    SdkLinesAsDebug& operator=(const SdkLinesAsDebug&) = delete;

  private:
    FILE* messages_;
    int held_ = -1;  // the memory file
    int saved_ = -1; // descriptor 2 as it was
};

#endif
