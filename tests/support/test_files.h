// Temporary folders and whole-file reads and writes for tests.
#ifndef ORVEL_TESTS_TEST_FILES_H
#define ORVEL_TESTS_TEST_FILES_H

#include "escpos_bytes.h"

#include <string>

// A fresh folder under the system's temporary directory, removed with its contents.
class TempDir {
  public:
    TempDir();
    // Under parent instead (a folder that other users must reach, whatever TMPDIR says).
    explicit TempDir(const std::string& parent);
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

  private:
    std::string path_;
};

Bytes ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const Bytes& bytes);
void WriteFileText(const std::string& path, const std::string& text);
bool FileExists(const std::string& path);
// Number of open descriptors of this process, for leak checks.
int CountOpenDescriptors();
// Number of threads of this process, for checks that a link's threads have ended.
int CountThreads();

#endif
