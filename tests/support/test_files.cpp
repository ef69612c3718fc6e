/*
 * Creates and removes the temporary folders that tests work in, reads and writes whole files, and
 * counts this process's open descriptors and threads. A TempDir owns its folder from mkdtemp in
 * the constructor to the recursive removal in the destructor. Both counts come from listing
 * folders under /proc/self and are -1 where those cannot be opened.
 */
#include "test_files.h"

#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace {

void RemoveTree(const std::string& path) {
    DIR* dir = opendir(path.c_str());
    if (dir != nullptr) {
        while (dirent* entry = readdir(dir)) {
            std::string name = entry->d_name;
            if (name == "." || name == "..") continue;
            std::string child = path + "/" + name;
            struct stat info;
            // lstat does not follow links, so a link to a folder is itself unlinked and the folder
            // it points to keeps its contents.
            if (lstat(child.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
                RemoveTree(child);
            else
                unlink(child.c_str());
        }
        closedir(dir);
    }
    // rmdir takes only an empty folder, so the children have to go first.
    rmdir(path.c_str());
}

std::string SystemTempFolder() {
    const char* base = getenv("TMPDIR");
    return base && *base ? base : "/tmp";
}

} // namespace

TempDir::TempDir() : TempDir(SystemTempFolder()) {}

TempDir::TempDir(const std::string& parent) {
    std::string pattern = parent + "/orvel-test-XXXXXX";
    // mkdtemp replaces the six X's in place, so pattern holds the real path afterwards.
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir() {
    RemoveTree(path_);
}

Bytes ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFileBytes(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

void WriteFileText(const std::string& path, const std::string& text) {
    WriteFileBytes(path, TextBytes(text));
}

bool FileExists(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

namespace {

// Entries of a /proc folder, without "." and "..".
int CountEntries(const char* folder) {
    int count = 0;
    DIR* dir = opendir(folder);
    if (dir == nullptr) return -1;
    while (dirent* entry = readdir(dir))
        if (entry->d_name[0] != '.') ++count;
    closedir(dir);
    return count;
}

} // namespace

int CountOpenDescriptors() {
    const int count = CountEntries("/proc/self/fd");
    return count < 0 ? -1 : count - 1; // the directory's own descriptor
}

int CountThreads() {
    return CountEntries("/proc/self/task");
}
