#include "connection/config_ini.h"

#include "connection/c_boundary.h"
#include "connection/link_state.h"
#include "fileio/regular_file.h"
#include "orvelprintsdk.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {

constexpr int kPathSize = 256;
constexpr int kLineSize = 1024;           // a line keeps at most 1023 bytes; the rest is cut off
constexpr size_t kConfigMaxBytes = 65536; // bytes past these are never read
const char kSection[] = "DevConfig";
const char kFileName[] = "Config.ini";

// The running program's own file, as the kernel knows it: a program started by bare name
// through PATH, or with any first word its starter chose, is still found where it lies.
int ReadProgramPath(char* path, int size) {
    const ssize_t got = readlink("/proc/self/exe", path, static_cast<size_t>(size));
    // A path that fills the whole buffer may have been cut: its folder would be the wrong one.
    if (got <= 0 || got >= size) return -1;
    path[got] = '\0';
    return 0;
}

// atoi's rule (white space, an optional sign, digits up to the first non-digit), except that a
// number outside int is no number at all: 0, like a text without digits.
int ParseIniInt(const char* text) {
    while (isspace(static_cast<unsigned char>(*text)))
        ++text;
    const bool negative = *text == '-';
    if (*text == '-' || *text == '+') ++text;
    const long long limit = negative ? -static_cast<long long>(INT_MIN) : INT_MAX;
    long long value = 0;
    for (; isdigit(static_cast<unsigned char>(*text)); ++text) {
        value = value * 10 + (*text - '0');
        if (value > limit) return 0;
    }
    return static_cast<int>(negative ? -value : value);
}

// Checks one complete line against the key: its value (within line) when it is the wanted key
// line, else null.
const char* MatchKeyLine(const char* line, const char* header, const char* key, bool* sectionSeen) {
    const char* equals = strchr(line, '=');
    if (equals != nullptr && *sectionSeen)
        return line[0] != '#' && strstr(line, key) != nullptr ? equals + 1 : nullptr;
    if (strncmp(line, header, strlen(header)) == 0) *sectionSeen = true;
    return nullptr;
}

} // namespace

int GetCurrentPath(char* buffer, const char* fileName) {
    buffer[0] = '\0';
    char program[PATH_MAX];
    if (ReadProgramPath(program, sizeof program) != 0) return -1;
    // Keep the folder up to and including its last '/'. The result must fit the 256 bytes of a
    // path buffer; a longer one reads nothing rather than a file of another folder.
    const char* slash = strrchr(program, '/');
    if (slash == nullptr) return -1;
    const size_t dirLength = static_cast<size_t>(slash - program) + 1;
    const size_t nameLength = strlen(fileName);
    if (dirLength + nameLength + 1 > static_cast<size_t>(kPathSize)) return -1;
    memcpy(buffer, program, dirLength);
    memcpy(buffer + dirLength, fileName, nameLength + 1);
    return 0;
}

std::string GetIniKeyString(const char* section, const char* key, const char* path) {
    if (section == nullptr || key == nullptr || path == nullptr || path[0] == '\0') return {};
    const int fd = OpenRegularFileDescriptor(path);
    if (fd < 0) return {};
    // "[section]", which the section's header line begins with; cut as a line is.
    char header[kLineSize];
    snprintf(header, sizeof header, "[%s]", section);
    char line[kLineSize];
    int length = 0;
    bool cut = false;
    bool sectionSeen = false;
    const char* found = nullptr; // the value, within line, once the key line is read
    char chunk[4096];
    size_t unread = kConfigMaxBytes;
    while (!found && unread > 0) {
        const ssize_t got = read(fd, chunk, std::min(sizeof chunk, unread));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        unread -= static_cast<size_t>(got);
        for (ssize_t i = 0; i < got && !found; ++i) {
            const char c = chunk[i];
            if (c != '\n') {
                if (length < kLineSize - 1)
                    line[length++] = c;
                else
                    cut = true;
                continue;
            }
            // CR-LF files (edited on Windows): the CR belongs to the line end, not the value.
            if (!cut && length > 0 && line[length - 1] == '\r') --length;
            line[length] = '\0';
            length = 0;
            cut = false;
            found = MatchKeyLine(line, header, key, &sectionSeen);
        }
    }
    close(fd); // a last line without a line feed is never examined
    return found ? std::string(found) : std::string();
}

int GetIniKeyInt(const char* section, const char* key, const char* path) {
    return ParseIniInt(GetIniKeyString(section, key, path).c_str());
}

extern "C" void ReadConfig(void) {
    Guarded([] {
        char path[kPathSize];
        GetCurrentPath(path, kFileName);
        int type = GetIniKeyInt(kSection, "DevType", path);
        CurrentLink().m_iDevType = type == 0 ? kLinkUsb : type;
        if (CurrentLink().m_iDevType == kLinkUsb) {
            int pid = GetIniKeyInt(kSection, "PID", path);
            if (pid > 0) CurrentLink().m_iPID = pid;
        }
        int baudrate = GetIniKeyInt(kSection, "Baudrate", path);
        if (baudrate > 0) CurrentLink().m_iBaudrate = baudrate;
        int timeout = GetIniKeyInt(kSection, "ReadTimeout", path);
        if (timeout > 0) CurrentLink().m_Timeout = timeout;
        StoreDevName(GetIniKeyString(kSection, "DevName", path).c_str());
    });
}
