// Helpers shared by the fuzz targets: taking numbers off the front of an input, and handing
// the rest to a reader as a file or a zero-terminated text.
#ifndef ORVEL_FUZZ_FUZZ_INPUT_H
#define ORVEL_FUZZ_FUZZ_INPUT_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

// Reads an input front to back; past its end every number is 0.
class FuzzInput {
  public:
    FuzzInput(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
    int signedByte() { return static_cast<int8_t>(byte()); }
    // Four bytes, little-endian, as a signed int: reaches the negative and huge values.
    int int32() {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v |= static_cast<uint32_t>(byte()) << (8 * i);
        return static_cast<int>(v);
    }
    // A small value most of the time, any int now and then, so clamps are met at both ends.
    int argument() {
        const uint8_t kind = byte();
        return kind < 0xF0 ? static_cast<int>(kind) - 8 : int32();
    }

    // What is left, as it stands.
    const uint8_t* rest() const { return data_ + at_; }
    size_t restSize() const { return size_ - at_; }
    // What is left, as a zero-terminated text (it ends at its first zero byte).
    std::string restText() const {
        return std::string(reinterpret_cast<const char*>(rest()), restSize());
    }

  private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

// A file of this process in the temporary directory, rewritten for every input.
class FuzzFile {
  public:
    explicit FuzzFile(const char* stem) {
        const char* dir = getenv("TMPDIR");
        path_ = std::string(dir && *dir ? dir : "/tmp") + "/orvel_fuzz_" + stem + "_" +
                std::to_string(getpid());
    }
    ~FuzzFile() { unlink(path_.c_str()); }
    FuzzFile(const FuzzFile&) = delete;
    FuzzFile& operator=(const FuzzFile&) = delete;

    // Replaces the file's content; false when it cannot be written.
    bool write(const uint8_t* data, size_t size) const {
        FILE* f = fopen(path_.c_str(), "wb");
        if (f == nullptr) return false;
        const bool ok = fwrite(data, 1, size, f) == size;
        return fclose(f) == 0 && ok;
    }
    const std::string& path() const { return path_; }
    char* mutablePath() { return &path_[0]; }

  private:
    std::string path_;
};

// Makes a fresh folder of this process in the temporary directory the working folder, so that
// relative names and intermediate files stay in it. False when it cannot.
inline bool EnterOwnFolder(const char* stem) {
    const char* tmp = getenv("TMPDIR");
    static std::string dir;
    dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/orvel_fuzz_" + stem + "_XXXXXX";
    return mkdtemp(&dir[0]) != nullptr && chdir(dir.c_str()) == 0;
}

// Writes the files "a", "b" and "c" of the working folder from the input: for each, a 16-bit
// length (little-endian), then that many bytes (fewer when the input ends). False when a file
// cannot be written.
inline bool WriteNamedFiles(FuzzInput& in) {
    for (const char* name : {"a", "b", "c"}) {
        size_t length = in.byte();
        length |= static_cast<size_t>(in.byte()) << 8;
        if (length > in.restSize()) length = in.restSize();
        FILE* f = fopen(name, "wb");
        if (f == nullptr) return false;
        const bool ok = fwrite(in.rest(), 1, length, f) == length;
        if (fclose(f) != 0 || !ok) return false;
        for (size_t i = 0; i < length; ++i)
            in.byte();
    }
    return true;
}

#endif
