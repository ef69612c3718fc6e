// Files that are not what they seem: pictures of a few bytes whose headers claim gigapixels,
// FIFOs, directories and devices under a picture's name. Each case runs in a child process
// under a time limit, so a regression fails its case instead of hanging or exhausting the
// machine; its peak memory and the bytes it writes are measured there.
#include "child_process.h"
#include "conversion_settings.h"
#include "image_fixtures.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <jpeglib.h>
#include <png.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr long kPeakRssLimitKb = 512 * 1024; // the sanitizer's shadow memory and quarantine
constexpr int kCaseLimitMs = 20000;
#else
constexpr long kPeakRssLimitKb = 64 * 1024;
constexpr int kCaseLimitMs = 5000;
#endif
constexpr long long kWrittenLimitBytes = 1 << 20;

// ---- Fixtures ---------------------------------------------------------------------------------

void PutBe16(Bytes& b, size_t at, unsigned v) {
    b[at] = static_cast<uint8_t>(v >> 8);
    b[at + 1] = static_cast<uint8_t>(v);
}

void AppendBe32(Bytes& b, uint32_t v) {
    b.insert(b.end(), {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)});
}

// Rewrites the size in the frame header (SOF0 or SOF2) of a JPEG.
void SetJpegSize(Bytes& jpeg, unsigned width, unsigned height) {
    for (size_t i = 2; i + 9 < jpeg.size();) {
        if (jpeg[i] != 0xFF) break;
        const uint8_t marker = jpeg[i + 1];
        if (marker == 0xC0 || marker == 0xC2) {
            PutBe16(jpeg, i + 5, height);
            PutBe16(jpeg, i + 7, width);
            return;
        }
        i += 2 + (jpeg[i + 2] << 8 | jpeg[i + 3]);
    }
    ADD_FAILURE() << "no frame header";
}

Bytes SmoothSamples(int width, int height, int components) {
    Bytes s;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < components; ++c)
                s.push_back(static_cast<uint8_t>(8 * x + 4 * y + 50 * c));
    return s;
}

// A 16 x 16 greyscale JPEG re-labelled 65000 x 65000: its scan data ends after the first
// blocks, which libjpeg only warns about.
Bytes TruncatedHugeGrayJpeg(const TempDir& dir) {
    WriteJpeg(dir.file("small.jpg"), 16, 16, 1, SmoothSamples(16, 16, 1));
    Bytes jpeg = ReadFileBytes(dir.file("small.jpg"));
    SetJpegSize(jpeg, 65000, 65000);
    return jpeg;
}

// A progressive 16 x 16 colour JPEG re-labelled 65000 x 65000: libjpeg would keep the
// coefficients of the whole declared picture.
Bytes ProgressiveHugeColourJpeg(const TempDir& dir) {
    const std::string path = dir.file("progressive.jpg");
    FILE* f = fopen(path.c_str(), "wb");
    jpeg_compress_struct c;
    jpeg_error_mgr errors;
    c.err = jpeg_std_error(&errors);
    jpeg_create_compress(&c);
    jpeg_stdio_dest(&c, f);
    c.image_width = c.image_height = 16;
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_simple_progression(&c);
    jpeg_start_compress(&c, TRUE);
    const Bytes samples = SmoothSamples(16, 16, 3);
    while (c.next_scanline < c.image_height) {
        JSAMPROW row = const_cast<uint8_t*>(samples.data()) + c.next_scanline * 16 * 3;
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    fclose(f);
    Bytes jpeg = ReadFileBytes(path);
    SetJpegSize(jpeg, 65000, 65000);
    return jpeg;
}

uint32_t Crc32(const uint8_t* data, size_t size) {
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

void AppendChunk(Bytes& png, const char* type, const Bytes& data) {
    AppendBe32(png, static_cast<uint32_t>(data.size()));
    const size_t start = png.size();
    png.insert(png.end(), type, type + 4);
    png.insert(png.end(), data.begin(), data.end());
    AppendBe32(png, Crc32(png.data() + start, png.size() - start));
}

Bytes PngWithImageData(uint32_t width, uint32_t height, uint8_t depth, uint8_t colorType,
                       const Bytes& zlibStream) {
    Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes header;
    AppendBe32(header, width);
    AppendBe32(header, height);
    header.insert(header.end(), {depth, colorType, 0, 0, 0});
    AppendChunk(png, "IHDR", header);
    if (colorType == PNG_COLOR_TYPE_PALETTE) AppendChunk(png, "PLTE", {0, 0, 0, 255, 255, 255});
    AppendChunk(png, "IDAT", zlibStream);
    AppendChunk(png, "IEND", {});
    return png;
}

// The start of a zlib stream: one stored block of `size` zero bytes, and no end.
Bytes UnfinishedZlibStream(uint16_t size) {
    Bytes z = {
        0x78, 0x01, 0x00, uint8_t(size), uint8_t(size >> 8), uint8_t(~size), uint8_t(~size >> 8)};
    z.resize(z.size() + size, 0);
    return z;
}

// A complete zlib stream of `count` zero bytes in fixed-Huffman codes: one literal 0, then
// matches of 258 bytes at distance 1 (13 bits each), then literals for the rest.
Bytes ZeroZlibStream(uint64_t count) {
    Bytes z = {0x78, 0x01};
    uint64_t bits = 0;
    int used = 0;
    auto put = [&](uint32_t value, int length) { // Huffman codes go most significant bit first
        for (int i = length - 1; i >= 0; --i) {
            bits |= uint64_t((value >> i) & 1u) << used;
            if (++used == 8) {
                z.push_back(static_cast<uint8_t>(bits));
                bits = 0;
                used = 0;
            }
        }
    };
    auto putExtra = [&](uint32_t value, int length) { // extra bits least significant first
        for (int i = 0; i < length; ++i)
            put((value >> i) & 1u, 1);
    };
    putExtra(1, 1);                     // final block
    putExtra(1, 2);                     // fixed Huffman codes
    const uint32_t kLiteralZero = 0x30; // 8 bits
    put(kLiteralZero, 8);
    uint64_t left = count - 1;
    for (; left >= 258; left -= 258) {
        put(0xC5, 8); // length 258
        put(0, 5);    // distance 1
    }
    for (; left > 0; --left)
        put(kLiteralZero, 8);
    put(0, 7); // end of block
    if (used > 0) z.push_back(static_cast<uint8_t>(bits));
    const uint32_t a = 1, b = static_cast<uint32_t>(count % 65521);
    AppendBe32(z, b << 16 | a);
    return z;
}

// A BMP header declaring width x height at 24 bits, followed by `rows` bytes.
Bytes HugeBmpHeader(int32_t width, int32_t height, size_t rows) {
    return MakeBmp(width, height, 24, {}, Bytes(rows, 0x80));
}

// A 24-bit BMP of width x height whose rows are a hole: its length agrees with its header,
// yet it occupies no disk space.
void WriteSparseBmp(const std::string& path, int32_t width, int32_t height) {
    WriteFileBytes(path, MakeBmp(width, height, 24, {}, {}));
    const long long length = 54 + static_cast<long long>(BmpStride(24, width)) * height;
    ASSERT_EQ(truncate(path.c_str(), length), 0);
}

// ---- Measuring a child ------------------------------------------------------------------------

// Bytes the calling process has passed to write() so far.
long long WrittenBytes() {
    FILE* f = fopen("/proc/self/io", "r");
    if (f == nullptr) return -1;
    char line[128];
    long long written = -1;
    while (fgets(line, sizeof line, f) != nullptr)
        if (sscanf(line, "wchar: %lld", &written) == 1) break;
    fclose(f);
    return written;
}

// Disk space the files of a folder take.
long long FolderBytes(const std::string& path) {
    long long total = 0;
    DIR* dir = opendir(path.c_str());
    if (dir == nullptr) return -1;
    while (dirent* entry = readdir(dir)) {
        struct stat info;
        std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        if (lstat((path + "/" + name).c_str(), &info) == 0) total += info.st_blocks * 512LL;
    }
    closedir(dir);
    return total;
}

std::vector<std::string> FolderEntries(const std::string& path) {
    std::vector<std::string> names;
    DIR* dir = opendir(path.c_str());
    if (dir == nullptr) return names;
    while (dirent* entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    closedir(dir);
    return names;
}

struct Measured {
    ChildOutcome outcome;
    long long written = -1; // bytes the child wrote, when it finished
    long long leftBytes = 0;
    std::vector<std::string> left; // what stays in the working folder
};

// Runs call in a child whose working folder is a fresh one; the child reports the bytes it
// wrote through a file outside that folder.
Measured MeasureInChild(const std::function<int()>& call) {
    TempDir work, report;
    const std::string reportFile = report.file("written");
    Measured m;
    m.outcome = RunInChild(
        [&] {
            if (chdir(work.path().c_str()) != 0) return 254;
            const long long before = WrittenBytes();
            const int result = call();
            const long long written = WrittenBytes() - before;
            FILE* f = fopen(reportFile.c_str(), "w");
            if (f != nullptr) {
                fprintf(f, "%lld", written);
                fclose(f);
            }
            return result;
        },
        kCaseLimitMs);
    FILE* f = fopen(reportFile.c_str(), "r");
    if (f != nullptr) {
        if (fscanf(f, "%lld", &m.written) != 1) m.written = -1;
        fclose(f);
    }
    m.leftBytes = FolderBytes(work.path());
    m.left = FolderEntries(work.path());
    return m;
}

std::string Summary(const Measured& m) {
    std::string text =
        m.outcome.Describe() +
        (m.outcome.finished ? "" : ", peak " + std::to_string(m.outcome.peakRssKb) + " KiB") +
        ", wrote " + std::to_string(m.written) + " bytes, left " + std::to_string(m.leftBytes) +
        " bytes in";
    for (const std::string& name : m.left)
        text += " " + name;
    return text;
}

// ---- Pictures that claim to be huge -----------------------------------------------------------

enum class Entry { Convert, OneBit, ReadPng, ReadBmp, Resize };

struct HugeCase {
    const char* what;
    std::function<void(const TempDir&, const std::string&)> make;
    Entry entry;
};

int Call(Entry entry, const std::string& src) {
    switch (entry) {
    case Entry::Convert:
        return OneBitDllOneBitImgConvet(src.c_str(), "out.bmp") == 0 ? 0 : 1;
    case Entry::OneBit:
        return OneBitBmpConvert(src.c_str(), "out.bmp") == 0 ? 0 : 1;
    case Entry::ReadPng: {
        pNgdata img;
        const int read = read_png(const_cast<char*>(src.c_str()), &img);
        free(img.data);
        return read == -1 ? 0 : 1;
    }
    case Entry::ReadBmp: {
        tagBITMAPINFO* rec = static_cast<tagBITMAPINFO*>(calloc(1, sizeof(tagBITMAPINFO)));
        const int read = readBMP(rec, const_cast<char*>(src.c_str()));
        free(rec->fileHeader);
        free(rec->infoHeader);
        free(rec);
        return read == -1 ? 0 : 1;
    }
    case Entry::Resize:
        ResizeBMPSize(0, 0, 2.0, 2.0, false);
        return BmpResize(src.c_str(), "out.bmp") == 0 ? 0 : 1;
    }
    return 1;
}

const HugeCase kHugeCases[] = {
    {"greyscale JPEG of 65000 x 65000 whose data ends early",
     [](const TempDir& d, const std::string& p) { WriteFileBytes(p, TruncatedHugeGrayJpeg(d)); },
     Entry::Convert},
    {"progressive colour JPEG of 65000 x 65000",
     [](const TempDir& d, const std::string& p) {
         WriteFileBytes(p, ProgressiveHugeColourJpeg(d));
     },
     Entry::Convert},
    {"RGB PNG of 1000000 x 1000000, a kilobyte of data",
     [](const TempDir&, const std::string& p) {
         WriteFileBytes(p, PngWithImageData(1000000, 1000000, 8, PNG_COLOR_TYPE_RGB,
                                            UnfinishedZlibStream(1000)));
     },
     Entry::Convert},
    {"RGB PNG of 1000000 x 1000000, decoded whole",
     [](const TempDir&, const std::string& p) {
         WriteFileBytes(p, PngWithImageData(1000000, 1000000, 8, PNG_COLOR_TYPE_RGB,
                                            UnfinishedZlibStream(1000)));
     },
     Entry::ReadPng},
    {"palette PNG of 65000 x 65000, complete",
     [](const TempDir&, const std::string& p) {
         const uint64_t rowBytes = 1 + 65000 / 8;
         WriteFileBytes(p, PngWithImageData(65000, 65000, 1, PNG_COLOR_TYPE_PALETTE,
                                            ZeroZlibStream(rowBytes * 65000)));
     },
     Entry::Convert},
    {"BMP header of 60000 x 60000, a few rows",
     [](const TempDir&, const std::string& p) {
         WriteFileBytes(p, HugeBmpHeader(60000, 60000, 4096));
     },
     Entry::Convert},
    {"BMP of 20000 x 20000 as a hole",
     [](const TempDir&, const std::string& p) { WriteSparseBmp(p, 20000, 20000); }, Entry::Convert},
    {"BMP of 20000 x 20000 as a hole, to 1 bit directly",
     [](const TempDir&, const std::string& p) { WriteSparseBmp(p, 20000, 20000); }, Entry::OneBit},
    {"BMP of 20000 x 20000 as a hole, read into the record",
     [](const TempDir&, const std::string& p) { WriteSparseBmp(p, 20000, 20000); }, Entry::ReadBmp},
    {"BMP of 20000 x 20000 as a hole, resized",
     [](const TempDir&, const std::string& p) { WriteSparseBmp(p, 20000, 20000); }, Entry::Resize},
};

TEST(HugePictures, RefusedFromTheHeaderWithinBoundedTimeMemoryAndWrites) {
    for (const HugeCase& c : kHugeCases) {
        TempDir sources;
        const std::string src = sources.file("picture");
        c.make(sources, src);
        const Measured m = MeasureInChild([&] { return Call(c.entry, src); });
        const std::string summary = Summary(m);
        EXPECT_TRUE(m.outcome.finished) << c.what << ": " << summary;
        EXPECT_EQ(m.outcome.signal, 0) << c.what << ": " << summary;
        EXPECT_EQ(m.outcome.exitCode, 0) << c.what << ": refused; " << summary;
        EXPECT_LT(m.outcome.peakRssKb, kPeakRssLimitKb) << c.what << ": " << summary;
        EXPECT_GE(m.written, 0) << c.what << ": " << summary;
        EXPECT_LT(m.written, kWrittenLimitBytes) << c.what << ": " << summary;
        EXPECT_TRUE(m.left.empty()) << c.what << ": nothing left behind; " << summary;
    }
}

// ---- Files that are not regular files ---------------------------------------------------------

struct SpecialFile {
    const char* what;
    std::function<std::string(const TempDir&)> make; // returns the path
};

const SpecialFile kSpecialFiles[] = {
    {"a FIFO with no writer",
     [](const TempDir& d) {
         const std::string path = d.file("fifo.bmp");
         EXPECT_EQ(mkfifo(path.c_str(), 0600), 0);
         return path;
     }},
    {"a directory",
     [](const TempDir& d) {
         const std::string path = d.file("folder.png");
         EXPECT_EQ(mkdir(path.c_str(), 0700), 0);
         return path;
     }},
    {"/dev/zero", [](const TempDir&) { return std::string("/dev/zero"); }},
    {"a link to /dev/zero",
     [](const TempDir& d) {
         const std::string path = d.file("zero.jpg");
         EXPECT_EQ(symlink("/dev/zero", path.c_str()), 0);
         return path;
     }},
};

struct EntryPoint {
    const char* what;
    std::function<int(const std::string&)> call; // returns 0 for the documented failure
};

const EntryPoint kEntryPoints[] = {
    {"ImageType: 3", [](const std::string& p) { return ImageType(p.c_str()) == 3 ? 0 : 1; }},
    {"OneBitDllOneBitImgConvet: 0", [](const std::string& p) { return Call(Entry::Convert, p); }},
    {"OneBitBmpConvert: 0", [](const std::string& p) { return Call(Entry::OneBit, p); }},
    {"readBMP: -1", [](const std::string& p) { return Call(Entry::ReadBmp, p); }},
    {"BmpResize: 0", [](const std::string& p) { return Call(Entry::Resize, p); }},
    {"BmpResize copying: 0",
     [](const std::string& p) {
         ResizeBMPSize(0, 0, 0.0, 0.0, true);
         return BmpResize(p.c_str(), "out.bmp") == 0 ? 0 : 1;
     }},
    {"switch_jpeg_picture: -1",
     [](const std::string& p) { return switch_jpeg_picture(p.c_str(), "out.bmp") == -1 ? 0 : 1; }},
    {"switch_png_picture: -1",
     [](const std::string& p) {
         char out[] = "out.bmp";
         return switch_png_picture(const_cast<char*>(p.c_str()), out) == -1 ? 0 : 1;
     }},
    {"read_png: -1", [](const std::string& p) { return Call(Entry::ReadPng, p); }},
};

TEST(NotRegularFiles, EveryEntryPointRefusesAtOnce) {
    for (const SpecialFile& file : kSpecialFiles) {
        TempDir dir;
        const std::string path = file.make(dir);
        for (const EntryPoint& entry : kEntryPoints) {
            const Measured m = MeasureInChild([&] { return entry.call(path); });
            EXPECT_TRUE(m.outcome.finished && m.outcome.exitCode == 0)
                << entry.what << " on " << file.what << ": " << Summary(m);
            EXPECT_TRUE(m.left.empty()) << entry.what << " on " << file.what << ": " << Summary(m);
        }
    }
}

} // namespace
