// Where the filter's printer commands go: standard output in the filter, memory in tests and
// the benchmark. A write either takes every byte or fails.
#ifndef ORVEL_CUPS_FILTER_BYTE_SINK_H
#define ORVEL_CUPS_FILTER_BYTE_SINK_H

#include <cstddef>
#include <cstdio>

class ByteSink {
  public:
    virtual ~ByteSink() = default;
    virtual bool Write(const unsigned char* bytes, size_t count) = 0;
};

// A stdio stream (the filter's standard output); flushed by its owner.
class FileSink : public ByteSink {
  public:
    explicit FileSink(FILE* file) : file_(file) {}
    bool Write(const unsigned char* bytes, size_t count) override {
        return fwrite(bytes, 1, count, file_) == count;
    }

  private:
    FILE* file_;
};

#endif
