// Input files of the libraries (pictures, image lists, Config.ini) are opened so that a FIFO, a
// device or a directory placed under their name can never block or feed the reader forever.
#ifndef ORVEL_FILEIO_REGULAR_FILE_H
#define ORVEL_FILEIO_REGULAR_FILE_H

#include <cstdio>

// Opens path for reading without blocking and keeps it only when it is a regular file (a
// symbolic link to one is fine). Returns null for a missing, unreadable or non-regular file;
// errno then says why (ENXIO, EISDIR, ... for the refused kinds).
FILE* OpenRegularFile(const char* path);

// The same as a descriptor (close-on-exec, blocking again once checked); -1 when refused.
int OpenRegularFileDescriptor(const char* path);

// A regular file opened for reading, closed on every path.
class RegularFile {
  public:
    explicit RegularFile(const char* path) : f_(OpenRegularFile(path)) {}
    ~RegularFile() {
        if (f_ != nullptr) std::fclose(f_);
    }
    RegularFile(const RegularFile&) = delete;
    RegularFile& operator=(const RegularFile&) = delete;
    FILE* get() const { return f_; }

  private:
    FILE* f_;
};

#endif
