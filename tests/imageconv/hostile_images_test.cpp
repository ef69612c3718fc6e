// Files that are not what they seem: pictures of a few bytes whose headers claim gigapixels,
// FIFOs, directories and devices under a picture's name, links planted under the intermediate
// file's old name, two processes converting in one folder, data that ends early or is corrupt.
// Each case runs in a child process under a time limit, so a regression fails its case instead
// of hanging or exhausting the machine; its peak memory and the bytes it writes are measured
// there. PNGs are built chunk by chunk here, so that their data can be cut, extended or
// interlaced at will. The streaming picture path (OneBitDllPictureRows, OneBitDllPictureToBmp)
// meets every table too.
#include "child_process.h"
#include "conversion_settings.h"
#include "image_fixtures.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <jpeglib.h>
#include <png.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

#if defined(__SANITIZE_ADDRESS__)
// Peak resident memory allowed to a child that has to refuse its picture, in KiB. It is far below
// one decoded copy: 20000 x 20000 pixels at 24 bits already take 1.2 GB.
constexpr long kPeakRssLimitKb = 128 * 1024; // the sanitizer's shadow memory and quarantine
constexpr int kCaseLimitMs = 20000;
#else
constexpr long kPeakRssLimitKb = 64 * 1024;
constexpr int kCaseLimitMs = 5000;
#endif
// 1 MiB, compared with the bytes passed to write() rather than with disk use, so a large
// intermediate file that was written and then deleted still breaks the limit.
constexpr long long kWrittenLimitBytes = 1 << 20;

// ---- Fixtures ---------------------------------------------------------------------------------

void PutBe16(Bytes& b, size_t at, unsigned v) {
    // Overwrites two bytes in place, the high one first as JPEG stores its numbers. The caller
    // makes sure that at + 1 lies inside the buffer.
    b[at] = static_cast<uint8_t>(v >> 8);
    b[at + 1] = static_cast<uint8_t>(v);
}

void AppendBe32(Bytes& b, uint32_t v) {
    b.insert(b.end(), {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)});
}

// Rewrites the size in the frame header (SOF0 or SOF2) of a JPEG.
void SetJpegSize(Bytes& jpeg, unsigned width, unsigned height) {
    // Walks the segments from just behind the two-byte start marker. In a frame header the height
    // stands at i + 5 and the width at i + 7, after the marker, the length and the precision byte,
    // so the loop bound of i + 9 keeps both inside the file.
    for (size_t i = 2; i + 9 < jpeg.size();) {
        if (jpeg[i] != 0xFF) break;
        const uint8_t marker = jpeg[i + 1];
        if (marker == 0xC0 || marker == 0xC2) {
            PutBe16(jpeg, i + 5, height);
            PutBe16(jpeg, i + 7, width);
            return;
        }
        // The stored length counts its own two bytes but not the two of the marker, hence the
        // added 2. An APP0 segment of length 16 at offset 2 leads to the next marker at offset 20.
        i += 2 + (jpeg[i + 2] << 8 | jpeg[i + 3]);
    }
    // Reached when the walk meets a byte that is not a marker or runs out of data. The picture
    // then keeps its true size, and the failure says so instead of letting a case pass on an
    // ordinary file.
    ADD_FAILURE() << "no frame header";
}

// Interleaved samples, top row first, that rise gently and wrap at 256. The second component at x
// = 3, y = 2 is 24 + 8 + 50 = 82, and at x = 32, y = 0 the first component is back at 0.
Bytes SmoothSamples(int width, int height, int components) {
    Bytes s;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < components; ++c)
                s.push_back(static_cast<uint8_t>(8 * x + 4 * y + 50 * c));
    return s;
}

// A 16 x 16 greyscale JPEG re-labelled `side` x `side`: its scan data ends after the first
// blocks, which libjpeg only warns about.
Bytes TruncatedHugeGrayJpeg(const TempDir& dir, unsigned side = 65000) {
    // The small picture stays in dir beside the forged one, so dir has to be a source folder and
    // not the working folder that is checked for leftovers.
    WriteJpeg(dir.file("small.jpg"), 16, 16, 1, SmoothSamples(16, 16, 1));
    Bytes jpeg = ReadFileBytes(dir.file("small.jpg"));
    SetJpegSize(jpeg, side, side);
    return jpeg;
}

// A progressive 16 x 16 colour JPEG re-labelled `side` x `side`: libjpeg would keep the
// coefficients of the whole declared picture.
Bytes ProgressiveHugeColourJpeg(const TempDir& dir, unsigned side = 65000) {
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
    // The scan script has to come after jpeg_set_defaults, which clears it, and before
    // jpeg_start_compress, which reads it. Without the script the file would be a baseline JPEG
    // and the decoder would have no need to keep coefficients.
    jpeg_simple_progression(&c);
    jpeg_start_compress(&c, TRUE);
    const Bytes samples = SmoothSamples(16, 16, 3);
    while (c.next_scanline < c.image_height) {
        // next_scanline is advanced by jpeg_write_scanlines, so it serves as both loop counter and
        // row index. A row is 16 * 3 = 48 bytes. The cast is there because the library's row
        // pointer type is not const.
        JSAMPROW row = const_cast<uint8_t*>(samples.data()) + c.next_scanline * 16 * 3;
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    fclose(f);
    Bytes jpeg = ReadFileBytes(path);
    SetJpegSize(jpeg, side, side);
    return jpeg;
}

// The check value that ends a PNG chunk, worked out bit by bit without a table. The register
// starts with all bits set and is inverted at the end. Subtracting the low bit from zero gives a
// mask of all ones or all zeros, so the polynomial is applied only when the bit shifted out is 1.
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
    // Taken after the length field because the check value covers the type and the data but not
    // the length, while the length counts the data alone. An empty IEND chunk thus has length 0
    // and a check value over its four letters.
    const size_t start = png.size();
    png.insert(png.end(), type, type + 4);
    png.insert(png.end(), data.begin(), data.end());
    AppendBe32(png, Crc32(png.data() + start, png.size() - start));
}

// A PNG made chunk by chunk, so that its data can be cut short, extended or damaged.
struct PngParts {
    // Takes what differs from case to case. The remaining members keep their defaults unless a
    // caller changes them before BuildPng, which copies them out as they are and does not check
    // that they fit together.
    PngParts(uint32_t w, uint32_t h, uint8_t d, uint8_t type, Bytes z)
        : width(w), height(h), depth(d), colorType(type), zlibStream(std::move(z)) {}
    uint32_t width, height;
    uint8_t depth, colorType;
    Bytes zlibStream;
    // Only the flag in the header. The caller must also lay out zlibStream in the seven passes
    // when this is 1, since BuildPng does not rearrange the data.
    uint8_t interlace = 0;
    // Two entries, black and white, so palette pictures that keep this default may use only the
    // indices 0 and 1.
    Bytes palette = {0, 0, 0, 255, 255, 255};
    Bytes transparency;
    Bytes textChunk; // a tEXt chunk's data, when not empty
};

Bytes BuildPng(const PngParts& parts) {
    // The order of the chunks matters: IHDR comes first, PLTE before tRNS, both before IDAT, and
    // IEND last. AppendChunk works out a correct check value even over damaged image data, so the
    // decoder gets past the chunk and meets the damage in the zlib stream itself.
    Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes header;
    AppendBe32(header, parts.width);
    AppendBe32(header, parts.height);
    // The two zeros are the compression and filter methods, for which PNG defines only 0. With the
    // two sizes before them these five bytes make up the 13 bytes of IHDR.
    header.insert(header.end(), {parts.depth, parts.colorType, 0, 0, parts.interlace});
    AppendChunk(png, "IHDR", header);
    if (parts.colorType == PNG_COLOR_TYPE_PALETTE) AppendChunk(png, "PLTE", parts.palette);
    if (!parts.transparency.empty()) AppendChunk(png, "tRNS", parts.transparency);
    if (!parts.textChunk.empty()) AppendChunk(png, "tEXt", parts.textChunk);
    AppendChunk(png, "IDAT", parts.zlibStream);
    AppendChunk(png, "IEND", {});
    return png;
}

Bytes PngWithImageData(uint32_t width, uint32_t height, uint8_t depth, uint8_t colorType,
                       const Bytes& zlibStream) {
    return BuildPng(PngParts(width, height, depth, colorType, zlibStream));
}

// A complete zlib stream of stored (uncompressed) blocks.
Bytes StoredZlibStream(const Bytes& raw) {
    Bytes z = {0x78, 0x01};
    size_t at = 0;
    // A stored block has a 16-bit length, so it holds at most 65535 bytes: 70000 bytes become one
    // block of 65535 and a final one of 4465. The test stands at the end of the loop so that empty
    // input still gets its one final block.
    do {
        const size_t n = std::min<size_t>(65535, raw.size() - at);
        z.push_back(at + n == raw.size() ? 1 : 0);
        // The length is given low byte first and then again with its bits inverted, which inflate
        // compares before it accepts the block.
        z.insert(z.end(), {uint8_t(n), uint8_t(n >> 8), uint8_t(~n), uint8_t(~n >> 8)});
        z.insert(z.end(), raw.begin() + at, raw.begin() + at + n);
        at += n;
    } while (at < raw.size());
    // Adler-32 of the uncompressed bytes: a sums them starting from 1, b sums the successive
    // values of a, and both are kept below 65521. The stream ends with b and a as one number, high
    // byte first, unlike the block lengths.
    uint32_t a = 1, b = 0;
    for (uint8_t byte : raw) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    AppendBe32(z, b << 16 | a);
    return z;
}

// The filtered image data (filter 0 on every row) of pixels of `pixelBytes` bytes given top
// down, plain or in the seven passes of Adam7 interlacing; a pass without columns has no rows.
Bytes ImageData(uint32_t width, uint32_t height, size_t pixelBytes, const Bytes& pixels,
                bool interlaced) {
    // First column, first row and steps of the seven Adam7 passes. BlackPng counts its bytes with
    // the same numbers, so the two sets of tables must stay equal.
    static const int x0[7] = {0, 4, 0, 2, 0, 1, 0}, dx[7] = {8, 8, 4, 4, 2, 2, 1};
    static const int y0[7] = {0, 0, 4, 0, 2, 0, 1}, dy[7] = {8, 8, 8, 4, 4, 2, 2};
    Bytes raw;
    for (int pass = 0; pass < (interlaced ? 7 : 1); ++pass) {
        const uint32_t startX = interlaced ? x0[pass] : 0, stepX = interlaced ? dx[pass] : 1;
        const uint32_t startY = interlaced ? y0[pass] : 0, stepY = interlaced ? dy[pass] : 1;
        // Without this a pass that has no columns would still add one filter byte for each of its
        // rows, and the decoder would read every later row shifted. A picture 2 pixels wide skips
        // the passes that start at columns 4 and 2.
        if (startX >= width) continue;
        for (uint32_t y = startY; y < height; y += stepY) {
            raw.push_back(0);
            for (uint32_t x = startX; x < width; x += stepX) {
                // Reads from the plain picture in both layouts, so the two results hold the same
                // pixels and differ only in their order and in the number of filter bytes.
                const size_t at = (static_cast<size_t>(y) * width + x) * pixelBytes;
                raw.insert(raw.end(), pixels.begin() + at, pixels.begin() + at + pixelBytes);
            }
        }
    }
    return raw;
}

// The start of a zlib stream: one stored block of `size` zero bytes, and no end.
Bytes UnfinishedZlibStream(uint16_t size) {
    // The third byte marks a stored block that is not the last, so inflate goes on to ask for more
    // after it. For 1000 the length bytes are E8 03 and their inverse 17 FC. No check value
    // follows.
    Bytes z = {
        0x78, 0x01, 0x00, uint8_t(size), uint8_t(size >> 8), uint8_t(~size), uint8_t(~size >> 8)};
    z.resize(z.size() + size, 0);
    return z;
}

// A complete zlib stream of `count` zero bytes in fixed-Huffman codes: one literal 0, then
// matches of 258 bytes at distance 1 (13 bits each), then literals for the rest.
Bytes ZeroZlibStream(uint64_t count) {
    // Needs a count of at least 1, since the first zero is written as a literal before count - 1
    // is taken. For the palette picture's 528190000 bytes it writes that literal, 2047248 matches
    // and 15 more literals, about 3.3 MB in all.
    Bytes z = {0x78, 0x01};
    uint64_t bits = 0;
    int used = 0;
    // Bytes are filled from the lowest bit up, while the bits of a code go in from its highest.
    // The three header bits 1, 1, 0 and the first five bits of the literal, 0, 0, 1, 1, 0, make
    // the first byte 0x63.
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
        // Neither this length code nor the distance code after it carries extra bits, which keeps
        // a match at 13 bits. A match copies from the byte just before it, so a literal has to
        // come first.
        put(0xC5, 8); // length 258
        put(0, 5);    // distance 1
    }
    for (; left > 0; --left)
        put(kLiteralZero, 8);
    put(0, 7); // end of block
    // The last byte is padded with zero bits, because the check value after it has to start on a
    // byte boundary.
    if (used > 0) z.push_back(static_cast<uint8_t>(bits));
    // Adler-32 without a loop: adding zeros leaves a at 1, so b grows by 1 for each byte and ends
    // at count modulo 65521.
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
    // 54 is the length of the two BMP headers, with no palette at 24 bits. Truncating to a greater
    // length extends the file with zeros that take no blocks: 20000 x 20000 gives rows of 60000
    // bytes and a length of 1200000054. The cast keeps the product in 64 bits.
    const long long length = 54 + static_cast<long long>(BmpStride(24, width)) * height;
    ASSERT_EQ(truncate(path.c_str(), length), 0);
}

// ---- Measuring a child ------------------------------------------------------------------------

// Bytes the calling process has passed to write() so far.
long long WrittenBytes() {
    // The wchar line counts what was handed to write calls, whether or not it reached the disk and
    // even if the file is gone by now. The result is -1 when the file cannot be opened or has no
    // such line.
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
        // lstat measures a link itself and not its target, so a link to a device or a large file
        // adds next to nothing. st_blocks counts units of 512 bytes whatever the block size of the
        // file system, and holes are left out.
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

// What one child did and what it left behind. The last two members are read by the parent after
// the child has ended, so they are filled in even when the child was stopped before it could
// report.
struct Measured {
    ChildOutcome outcome;
    // Stays -1 when the call never returned or the report could not be read. The tests therefore
    // check for 0 or more as well as for the upper limit, which -1 would meet.
    long long written = -1; // bytes the child wrote, when it finished
    long long leftBytes = 0;
    std::vector<std::string> left; // what stays in the working folder
};

// Runs call in a child whose working folder is `work`; the child reports the bytes it wrote
// through a file outside that folder.
Measured MeasureInChild(const std::function<int()>& call, const TempDir& work) {
    // The report gets a folder of its own, so it never shows up among the leftovers in work. Its
    // path must be absolute, because the child opens it after changing its working folder.
    TempDir report;
    const std::string reportFile = report.file("written");
    Measured m;
    m.outcome = RunInChild(
        [&] {
            // 254 stands apart from the 0 and 1 with which most calls answer, so a failed setup is
            // not taken for a refusal.
            if (chdir(work.path().c_str()) != 0) return 254;
            const long long before = WrittenBytes();
            const int result = call();
            // Read again before the report is opened, so the bytes of the report itself are not
            // counted.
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

// The same in a fresh working folder.
Measured MeasureInChild(const std::function<int()>& call) {
    TempDir work;
    return MeasureInChild(call, work);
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

int IgnoreRow(void*, const unsigned char*, int, int, int) {
    return 1;
}

// The streaming path on src, to rows and to a 1-bit BMP: the result both give (-100 when they
// differ).
int Stream(const std::string& src, int method, unsigned fit) {
    const int rows = OneBitDllPictureRows(src.c_str(), method, fit, IgnoreRow, nullptr);
    const int bmp = OneBitDllPictureToBmp(src.c_str(), "out.bmp", method, fit);
    return rows == bmp ? rows : -100;
}

struct HugeCase {
    const char* what;
    std::function<void(const TempDir&, const std::string&)> make;
    Entry entry;
};

// Brings the different failure values to one scale: 0 when the entry point reported its failure,
// which is 0 for the converters and -1 for the readers, and 1 otherwise. The outputs have relative
// names and so land in the child's working folder, where a leftover is noticed.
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
        // Zeroed, so that the two header pointers are null if readBMP returns before setting them,
        // and the calls to free below do nothing with them.
        tagBITMAPINFO* rec = static_cast<tagBITMAPINFO*>(calloc(1, sizeof(tagBITMAPINFO)));
        const int read = readBMP(rec, const_cast<char*>(src.c_str()));
        free(rec->fileHeader);
        free(rec->infoHeader);
        free(rec);
        return read == -1 ? 0 : 1;
    }
    case Entry::Resize:
        // The factors have to be set before the command runs, since with its initial settings it
        // holds a dialogue on the standard streams. Doubling both sides is also what the pixel
        // limit table counts on: 16 x 16 becomes 32 x 32.
        ResizeBMPSize(0, 0, 2.0, 2.0, false);
        return BmpResize(src.c_str(), "out.bmp") == 0 ? 0 : 1;
    }
    // Reached only by an entry the switch does not handle. It counts as not refused, so a test
    // that expects a refusal fails instead of passing unnoticed.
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
    // Within the pixel limit, but a kilobyte cannot hold a bit for each of their blocks.
    {"greyscale JPEG of 8000 x 8000 whose data ends early",
     [](const TempDir& d, const std::string& p) {
         // 8000 x 8000 is exactly the default limit of 64 million pixels, so the size alone does
         // not rule it out. The picture has 1000 x 1000 blocks of 8 x 8 pixels, and one bit for
         // each would already take 125000 bytes.
         WriteFileBytes(p, TruncatedHugeGrayJpeg(d, 8000));
     },
     Entry::Convert},
    {"progressive colour JPEG of 8000 x 8000",
     [](const TempDir& d, const std::string& p) {
         WriteFileBytes(p, ProgressiveHugeColourJpeg(d, 8000));
     },
     Entry::Convert},
    {"RGB PNG of 1000000 x 1000000, a kilobyte of data",
     [](const TempDir&, const std::string& p) {
         // One row would take 3000001 bytes with its filter byte, so the 1000 bytes present do not
         // complete even the first. A refusal must not depend on reaching the end of the data.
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
         // 8125 bytes of packed pixels and the filter byte make 8126 per row. The data is complete
         // and has a valid check value, so the declared size is the only reason left for refusing
         // this file.
         const uint64_t rowBytes = 1 + 65000 / 8;
         WriteFileBytes(p, PngWithImageData(65000, 65000, 1, PNG_COLOR_TYPE_PALETTE,
                                            ZeroZlibStream(rowBytes * 65000)));
     },
     Entry::Convert},
    {"BMP header of 60000 x 60000, a few rows",
     [](const TempDir&, const std::string& p) {
         // A row of 60000 pixels takes 180000 bytes, so the 4096 bytes behind the header fill only
         // a small part of one.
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

// The 1-bit steps and fit widths that hostile files meet too: what they refuse must not depend
// on how the pixels would be turned into dots.
struct OneBitSettings {
    const char* what;
    int method;
    unsigned fit;
    // Changes settings that belong to the whole process, so it is called inside the child. Called
    // in the test process, it would carry over into the cases that follow.
    void apply() const {
        OneBitDllsetDitherMethod(method);
        OneBitDllsetFitWidth(fit);
    }
};
const OneBitSettings kOneBitSettings[] = {{"defaults", DitherThreshold, 0},
                                          {"Floyd-Steinberg, fit 384", DitherFloydSteinberg, 384},
                                          {"Atkinson, fit 7", DitherAtkinson, 7}};

// Each pair of settings and picture gets its own source folder, child and working folder, so no
// result depends on the order of the tables. The source is made in the parent, which keeps the
// cost of building it out of the child's count of written bytes.
TEST(HugePictures, RefusedFromTheHeaderWithinBoundedTimeMemoryAndWrites) {
    for (const OneBitSettings& settings : kOneBitSettings)
        for (const HugeCase& c : kHugeCases) {
            TempDir sources;
            const std::string src = sources.file("picture");
            c.make(sources, src);
            const Measured m = MeasureInChild([&] {
                settings.apply();
                return Call(c.entry, src);
            });
            const std::string summary = std::string(settings.what) + ", " + Summary(m);
            // A child stopped by the time limit has no exit status to judge, and one that ended by
            // a signal did not refuse in the documented way, so both are checked apart from the
            // exit code.
            EXPECT_TRUE(m.outcome.finished) << c.what << ": " << summary;
            EXPECT_EQ(m.outcome.signal, 0) << c.what << ": " << summary;
            EXPECT_EQ(m.outcome.exitCode, 0) << c.what << ": refused; " << summary;
            EXPECT_LT(m.outcome.peakRssKb, kPeakRssLimitKb) << c.what << ": " << summary;
            EXPECT_GE(m.written, 0) << c.what << ": " << summary;
            EXPECT_LT(m.written, kWrittenLimitBytes) << c.what << ": " << summary;
            EXPECT_TRUE(m.left.empty()) << c.what << ": nothing left behind; " << summary;
        }
}

// The cause the streaming path names for each file the chain converts.
int StreamedCause(const std::string& what) {
    // Within the pixel limit, the JPEGs of 8000 x 8000 are too short for their blocks.
    const bool cutShort = what.find("8000 x 8000") != std::string::npos;
    // Goes by the text of the case, so rewording "8000 x 8000" in kHugeCases changes which cause
    // is expected here.
    return cutShort ? OneBitDllPictureCutShort : OneBitDllPictureTooLarge;
}

TEST(HugePictures, TheStreamingPathRefusesThemFromTheHeaderToo) {
    for (const OneBitSettings& settings : kOneBitSettings)
        for (const HugeCase& c : kHugeCases) {
            // The other entries repeat a picture to reach a different function. The streaming
            // calls take just the path, so running them too would only measure the same files
            // again.
            if (c.entry != Entry::Convert) continue;
            TempDir sources;
            const std::string src = sources.file("picture");
            c.make(sources, src);
            const int cause = StreamedCause(c.what);
            const Measured m = MeasureInChild([&] {
                const int result = Stream(src, settings.method, settings.fit);
                return result == cause ? 0 : 100 + result;
            });
            const std::string summary = std::string(settings.what) + ", " + Summary(m);
            EXPECT_TRUE(m.outcome.finished && m.outcome.exitCode == 0) << c.what << ": " << summary;
            EXPECT_LT(m.outcome.peakRssKb, kPeakRssLimitKb) << c.what << ": " << summary;
            EXPECT_GE(m.written, 0) << c.what << ": " << summary;
            EXPECT_LT(m.written, kWrittenLimitBytes) << c.what << ": " << summary;
            EXPECT_TRUE(m.left.empty()) << c.what << ": dst not created; " << summary;
        }
}

// ---- Files that are not regular files ---------------------------------------------------------

struct SpecialFile {
    const char* what;
    // Returns the path instead of taking one, because /dev/zero lies outside the folder and is
    // used where it is.
    std::function<std::string(const TempDir&)> make; // returns the path
};

const SpecialFile kSpecialFiles[] = {
    {"a FIFO with no writer",
     [](const TempDir& d) {
         // Opening a FIFO for reading blocks until a writer appears, and none ever does. An entry
         // point that opens the path without precaution hangs and is caught by the time limit.
         const std::string path = d.file("fifo.bmp");
         EXPECT_EQ(mkfifo(path.c_str(), 0600), 0);
         return path;
     }},
    {"a directory",
     [](const TempDir& d) {
         // On Linux a directory can be opened for reading and fails only at the first read, so a
         // successful open does not prove that there is a file to decode.
         const std::string path = d.file("folder.png");
         EXPECT_EQ(mkdir(path.c_str(), 0700), 0);
         return path;
     }},
    {"/dev/zero", [](const TempDir&) { return std::string("/dev/zero"); }},
    {"a link to /dev/zero",
     [](const TempDir& d) {
         const std::string path = d.file("zero.jpg");
         // The link has a picture's name but leads to a device that delivers zeros without end.
         // Only looking at what the link points to tells it from a regular file.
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
         // Zero sizes and factors with the last argument true select the copying branch, which the
         // doubled size used by Entry::Resize does not enter.
         ResizeBMPSize(0, 0, 0.0, 0.0, true);
         return BmpResize(p.c_str(), "out.bmp") == 0 ? 0 : 1;
     }},
    {"switch_jpeg_picture: -1",
     [](const std::string& p) { return switch_jpeg_picture(p.c_str(), "out.bmp") == -1 ? 0 : 1; }},
    {"switch_png_picture: -1",
     [](const std::string& p) {
         // The function takes its paths as char*, so the output name needs a writable array and
         // the input a cast.
         char out[] = "out.bmp";
         return switch_png_picture(const_cast<char*>(p.c_str()), out) == -1 ? 0 : 1;
     }},
    {"read_png: -1", [](const std::string& p) { return Call(Entry::ReadPng, p); }},
    {"OneBitDllPictureRows and ToBmp: cannot be read",
     [](const std::string& p) { return Stream(p, DitherFloydSteinbergRows, 576) == -2 ? 0 : 1; }},
};

TEST(NotRegularFiles, EveryEntryPointRefusesAtOnce) {
    for (const SpecialFile& file : kSpecialFiles) {
        TempDir dir;
        const std::string path = file.make(dir);
        for (const EntryPoint& entry : kEntryPoints) {
            // Nothing but the path is shared between the runs. An entry point that changes the
            // resize settings does so in its own child and does not affect the next one in the
            // table.
            const Measured m = MeasureInChild([&] { return entry.call(path); });
            EXPECT_TRUE(m.outcome.finished && m.outcome.exitCode == 0)
                << entry.what << " on " << file.what << ": " << Summary(m);
            EXPECT_TRUE(m.left.empty()) << entry.what << " on " << file.what << ": " << Summary(m);
        }
    }
}

// ---- The pixel limit ---------------------------------------------------------------------------

// A 16 x 16 picture of each kind, written by the fixtures.
Bytes Gradient(int width, int height) {
    return SmoothSamples(width, height, 3);
}

struct LimitCase {
    const char* what;
    const char* name;
    std::function<void(const std::string&)> make;
    std::function<int(const std::string&)> call; // 1 accepted, 0 refused
    // For most cases this is the source's 16 x 16 = 256. For the doubled resize it is the 1024
    // pixels of the result, because that is the larger of its two pictures.
    uint64_t pixels;                             // the smallest limit that accepts it
};

// Reads the result of Call the other way round: anything but the documented failure, its 1, counts
// as accepted here.
int Accepted(Entry entry, const std::string& src) {
    return Call(entry, src);
}

const LimitCase kLimitCases[] = {
    {"JPEG through the chain", "p.jpg",
     [](const std::string& p) { WriteJpeg(p, 16, 16, 3, Gradient(16, 16)); },
     [](const std::string& p) { return Accepted(Entry::Convert, p); }, 256},
    {"PNG through the chain", "p.png",
     [](const std::string& p) { WritePng(p, 16, 16, PNG_COLOR_TYPE_RGB, 8, Gradient(16, 16)); },
     [](const std::string& p) { return Accepted(Entry::Convert, p); }, 256},
    {"PNG decoded whole", "p.png",
     [](const std::string& p) { WritePng(p, 16, 16, PNG_COLOR_TYPE_RGB, 8, Gradient(16, 16)); },
     [](const std::string& p) { return Accepted(Entry::ReadPng, p); }, 256},
    {"24-bit BMP through the chain", "p.bmp",
     [](const std::string& p) {
         WriteFileBytes(p, MakeBmp(16, 16, 24, {}, Bytes(16 * BmpStride(24, 16), 0x40)));
     },
     [](const std::string& p) { return Accepted(Entry::Convert, p); }, 256},
    {"1-bit BMP copied", "p.bmp",
     [](const std::string& p) {
         // A negative height marks rows stored from the top down, so the limit has to count its
         // absolute value, again 256 pixels. A row of 16 dots is 2 bytes, padded to 4.
         WriteFileBytes(p, MakeBmp(16, -16, 1, kDarkFirstPalette, Bytes(16 * 4, 0x0F)));
     },
     [](const std::string& p) { return Accepted(Entry::OneBit, p); }, 256},
    {"BMP read into the record", "p.bmp",
     [](const std::string& p) {
         WriteFileBytes(p, MakeBmp(16, 16, 24, {}, Bytes(16 * BmpStride(24, 16), 0x40)));
     },
     [](const std::string& p) { return Accepted(Entry::ReadBmp, p); }, 256},
    {"BmpResize: its new size of 32 x 32", "p.bmp",
     [](const std::string& p) {
         // The source's 256 pixels are well below both limits tried, 1023 and 1024, so a refusal
         // at 1023 can only come from the size of the result.
         WriteFileBytes(p, MakeBmp(16, 16, 24, {}, Bytes(16 * BmpStride(24, 16), 0x40)));
     },
     [](const std::string& p) { return Accepted(Entry::Resize, p); }, 1024},
    {"BmpResize: its source, halved", "p.bmp",
     [](const std::string& p) {
         WriteFileBytes(p, MakeBmp(16, 16, 24, {}, Bytes(16 * BmpStride(24, 16), 0x40)));
     },
     [](const std::string& p) {
         // Halving makes the result 8 x 8 = 64 pixels, so at a limit of 255 only the source is too
         // large. This replaces the factors that Call would set, which is why the case calls the
         // command itself.
         ResizeBMPSize(0, 0, 0.5, 0.5, false);
         return BmpResize(p.c_str(), "out.bmp");
     },
     256},
};

TEST(PixelLimit, EachReaderRefusesOnePixelAboveIt) {
    for (const LimitCase& c : kLimitCases) {
        TempDir sources;
        const std::string src = sources.file(c.name);
        c.make(src);
        // Both sides of the boundary are tried, so the limit is shown to be inclusive: at 255 a
        // picture of 256 pixels is refused, at 256 it is accepted.
        for (uint64_t limit : {c.pixels - 1, c.pixels}) {
            const Measured m = MeasureInChild([&] {
                OneBitDllsetMaxImagePixels(limit);
                return c.call(src);
            });
            const int expected = limit >= c.pixels ? 1 : 0;
            EXPECT_TRUE(m.outcome.finished && m.outcome.exitCode == expected)
                << c.what << " with the limit at " << limit << ": " << Summary(m);
            if (expected == 0) {
                EXPECT_TRUE(m.left.empty()) << c.what << ": " << Summary(m);
            }
        }
    }
}

// The default: 64 million pixels, 8000 x 8000; 0 restores it. A 1-bit header alone shows it,
// since its copy writes only the bytes the file has.
TEST(PixelLimit, DefaultIsSixtyFourMillionPixels) {
    TempDir sources;
    struct Case {
        int32_t width, height;
        uint64_t setFirst;
        int converted;
    };
    // 8000 x 8000 is exactly 64000000 pixels and passes, while 8001 x 8000 is 64008000 and does
    // not. 64000000 x 1 passes as well, so it is the product that is limited and not the length of
    // a side.
    const Case cases[] = {
        {8000, 8000, 0, 1}, {8001, 8000, 0, 0}, {8000, 8000, 100, 1}, {64000000, 1, 0, 1}};
    for (const Case& c : cases) {
        const std::string src = sources.file("header.bmp");
        WriteFileBytes(src, MakeBmp(c.width, c.height, 1, kDarkFirstPalette, {}));
        const Measured m = MeasureInChild([&] {
            if (c.setFirst != 0) {
                // A limit of 100 would refuse this picture, so a conversion that succeeds
                // afterwards shows that the 0 brought the default back and was not simply ignored.
                OneBitDllsetMaxImagePixels(c.setFirst);
                OneBitDllsetMaxImagePixels(0);
            }
            return OneBitBmpConvert(src.c_str(), "out.bmp");
        });
        EXPECT_TRUE(m.outcome.finished && m.outcome.exitCode == c.converted)
            << c.width << " x " << c.height << ": " << Summary(m);
    }
}

// ---- The intermediate file
// ------------------------------------------------------------------------

// A 16 x 2 picture, dark on the left and light on the right.
Bytes Halves() {
    Bytes s;
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 16; ++x) {
            // The two levels lie near the ends of the range, which keeps the halves apart for any
            // threshold between them and leaves room for small changes from JPEG compression.
            const uint8_t v = x < 8 ? 10 : 245;
            s.insert(s.end(), {v, v, v});
        }
    return s;
}

TEST(IntermediateFile, APlantedLinkIsNotFollowed) {
    struct Case {
        const char* what;
        const char* source;
        const char* intermediate;
        bool targetExists;
    };
    const Case cases[] = {
        {"JPEG, link to a file", "a.jpg", "testjpg_Middle.bmp", true},
        {"PNG, link to a file", "a.png", "testPNG_Middle.bmp", true},
        {"JPEG, link to nothing yet", "a.jpg", "testjpg_Middle.bmp", false},
        {"PNG, link to nothing yet", "a.png", "testPNG_Middle.bmp", false},
    };
    for (const Case& c : cases) {
        // Sources, output and link target all lie outside the working folder, which holds nothing
        // but the planted link before the call.
        TempDir outside, work;
        WriteJpeg(outside.file("a.jpg"), 16, 2, 3, Halves());
        WritePng(outside.file("a.png"), 16, 2, PNG_COLOR_TYPE_RGB, 8, Halves());
        const std::string target = outside.file("target");
        if (c.targetExists) WriteFileText(target, "precious");
        const std::string link = work.file(c.intermediate);
        ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
        const std::string src = outside.file(c.source), dst = outside.file("out.bmp");
        const Measured m = MeasureInChild(
            [&] { return OneBitDllOneBitImgConvet(src.c_str(), dst.c_str()); }, work);
        EXPECT_TRUE(m.outcome.finished && m.outcome.exitCode == 1) << c.what << ": " << Summary(m);
        // 62 bytes are the two headers and a palette of two colours. The 16 dots of a row take 2
        // bytes padded to 4, so two rows add 8.
        EXPECT_EQ(ReadFileBytes(dst).size(), 62u + 8) << c.what;
        if (c.targetExists)
            EXPECT_EQ(ReadFileBytes(target), TextBytes("precious")) << c.what;
        else
            EXPECT_FALSE(FileExists(target)) << c.what;
        // readlink does not end the text with a zero. The array is cleared and the size given is
        // one less than its length, so a zero always remains.
        char pointsTo[4096] = {};
        EXPECT_GT(readlink(link.c_str(), pointsTo, sizeof pointsTo - 1), 0) << c.what;
        EXPECT_EQ(std::string(pointsTo), target) << c.what;
        // The link must be the only thing left. Together with the check of its target this shows
        // that it was neither replaced nor removed and that no other intermediate file stayed
        // beside it.
        EXPECT_EQ(m.left, std::vector<std::string>{c.intermediate}) << c.what << ": " << Summary(m);
    }
}

// Whatever the result, the working folder holds nothing afterwards.
TEST(IntermediateFile, RemovedOnEveryPath) {
    TempDir sources;
    WriteJpeg(sources.file("a.jpg"), 16, 2, 3, Halves());
    WritePng(sources.file("a.png"), 16, 2, PNG_COLOR_TYPE_RGB, 8, Halves());
    WriteJpeg(sources.file("big.jpg"), 64, 64, 3, Gradient(64, 64));
    Bytes cut = ReadFileBytes(sources.file("big.jpg"));
    cut.resize(cut.size() - 400); // inside the scan data
    // An end marker is put back after the cut, so the file closes like a whole one and only scan
    // data is missing.
    cut.insert(cut.end(), {0xFF, 0xD9});
    WriteFileBytes(sources.file("cut.jpg"), cut);
    WritePng(sources.file("gray.png"), 2, 1, PNG_COLOR_TYPE_GRAY, 8, {0, 255});
    struct Case {
        const char* what;
        const char* source;
        std::string dst;
        int result;
    };
    const std::string noFolder = sources.file("no/such/folder.bmp");
    const Case cases[] = {
        {"JPEG converted", "a.jpg", sources.file("out.bmp"), 1},
        {"PNG converted", "a.png", sources.file("out.bmp"), 1},
        {"JPEG whose data ends early", "cut.jpg", sources.file("out.bmp"), 0},
        {"PNG of plain gray", "gray.png", sources.file("out.bmp"), 0},
        {"JPEG, destination cannot be created", "a.jpg", noFolder, 0},
        {"PNG, destination cannot be created", "a.png", noFolder, 0},
    };
    for (const Case& c : cases) {
        const std::string src = sources.file(c.source);
        // The destinations are given by full path outside the working folder, so anything found
        // there afterwards is a leftover of the conversion and not its result.
        const Measured m =
            MeasureInChild([&] { return OneBitDllOneBitImgConvet(src.c_str(), c.dst.c_str()); });
        EXPECT_TRUE(m.outcome.finished && m.outcome.exitCode == c.result)
            << c.what << ": " << Summary(m);
        EXPECT_TRUE(m.left.empty()) << c.what << ": " << Summary(m);
    }
}

// Two processes converting in one folder at once, each its own pictures: every output is the
// one a conversion alone gives.
TEST(IntermediateFile, TwoProcessesInOneFolderEachGetTheirOwnPicture) {
    constexpr int kWidth = 640, kHeight = 480, kConversionsEach = 10;
    TempDir sources, work;
    for (int side = 0; side < 2; ++side) {
        Bytes rgb;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                // Squares of 40 pixels, with b as the negative of a: the pixel at (0, 0) is 20 in
                // one and 235 in the other. If one process picked up the other's intermediate
                // file, its dots would come out inverted.
                const bool dark = ((x / 40 + y / 40) % 2 == 0) == (side == 0);
                const uint8_t v = dark ? 20 : 235;
                rgb.insert(rgb.end(), {v, v, v});
            }
        const std::string stem = sources.file(side == 0 ? "a" : "b");
        WriteJpeg(stem + ".jpg", kWidth, kHeight, 3, rgb);
        WritePng(stem + ".png", kWidth, kHeight, PNG_COLOR_TYPE_RGB, 8, rgb);
    }
    // The expected outputs, one conversion at a time.
    const Measured alone = MeasureInChild([&] {
        // The reference outputs and the parallel runs must use the same setting, or they would
        // differ without any mix-up. Both children set it for themselves, since neither sees what
        // the other changed.
        setUsedOtsu(false);
        int failed = 0;
        for (const char* name : {"a.jpg", "a.png", "b.jpg", "b.png"})
            failed +=
                OneBitDllOneBitImgConvet(sources.file(name).c_str(),
                                         sources.file(std::string(name) + ".ref").c_str()) != 1;
        return failed;
    });
    ASSERT_TRUE(alone.outcome.finished && alone.outcome.exitCode == 0) << Summary(alone);

    const Measured both = MeasureInChild(
        [&] {
            // Forked after the change of folder, so both processes run in the same working folder,
            // which is what the case needs. The second process is not the child that the time
            // limit watches, hence its own alarm.
            const pid_t other = fork();
            if (other < 0) return 100;
            if (other == 0) alarm(kCaseLimitMs / 1000 + 5); // never outlives the test
            setUsedOtsu(false);
            const std::string side = other == 0 ? "b" : "a";
            int wrong = 0;
            for (int i = 0; i < kConversionsEach; ++i) {
                // Even numbers convert the JPEG and odd ones the PNG, five of each per process.
                // The output names begin with the side's letter, so the two processes never write
                // to the same destination.
                const std::string name = side + (i % 2 == 0 ? ".jpg" : ".png");
                const std::string out = sources.file(side + std::to_string(i) + ".bmp");
                if (OneBitDllOneBitImgConvet(sources.file(name).c_str(), out.c_str()) != 1 ||
                    ReadFileBytes(out) != ReadFileBytes(sources.file(name + ".ref")))
                    ++wrong;
            }
            // Leaves at once. Returning instead would take this second process through the code
            // that measures and reports, which belongs to the child that forked it.
            if (other == 0) _exit(wrong);
            int status = 0;
            if (waitpid(other, &status, 0) != other || !WIFEXITED(status)) return 100;
            // At most 10 wrong results from each side, 20 together, so the sum fits an exit status
            // and cannot be mistaken for the 100 that stands for a failed fork or wait.
            return wrong + WEXITSTATUS(status);
        },
        work);
    EXPECT_TRUE(both.outcome.finished && both.outcome.exitCode == 0)
        << "conversions with a wrong result: " << Summary(both);
    EXPECT_TRUE(both.left.empty()) << Summary(both);
}

// ---- Data that ends early or is corrupt, and the row-by-row PNG decoder ----------------------

Bytes PixelsOf(size_t count, size_t pixelBytes) {
    Bytes p;
    // The values vary from byte to byte and wrap at 256: byte 6 is 222 and byte 7 is 259 + 1 =
    // 260, stored as 4. Pixels that end up in the wrong place are thus likely to change the
    // output.
    for (size_t i = 0; i < count * pixelBytes; ++i)
        p.push_back(static_cast<uint8_t>(37 * i + i / 7));
    return p;
}

// PNG rows of a 16 x 16 RGB picture.
Bytes RgbImageData(uint32_t rows) {
    // 49 bytes per row, the filter byte and 16 x 3 samples. A picture of 16 rows needs 784 bytes,
    // and asking for 17 rows gives 833, one row more than its header declares.
    return ImageData(16, rows, 3, PixelsOf(16 * rows, 3), false);
}

// Changes the JFIF marker's major version (bytes 11 of the file).
Bytes WithJfifVersion(Bytes jpeg, uint8_t major) {
    // The name comes after the start marker, the APP0 marker and the length, two bytes each, and
    // ends with a zero at offset 10. The check makes sure that offset 11 really is the version.
    EXPECT_EQ(Bytes(jpeg.begin() + 6, jpeg.begin() + 10), TextBytes("JFIF"));
    jpeg[11] = major;
    return jpeg;
}

struct DecodeCase {
    const char* what;
    std::function<Bytes(const TempDir&)> make;
    bool png;
    // The expected outcome. It is true for the two cases whose fault leaves the pixels untouched,
    // so a decoder that refused at any warning at all would fail them.
    bool converts;
};

const DecodeCase kDecodeCases[] = {
    {"JPEG whose scan data ends early (libjpeg warns and fills in)",
     [](const TempDir& d) {
         WriteJpeg(d.file("j.jpg"), 64, 64, 3, SmoothSamples(64, 64, 3));
         Bytes jpeg = ReadFileBytes(d.file("j.jpg"));
         jpeg.resize(jpeg.size() - 400);
         jpeg.insert(jpeg.end(), {0xFF, 0xD9});
         return jpeg;
     },
     false, false},
    {"JPEG with bytes that are no marker between two segments (libjpeg warns)",
     [](const TempDir& d) {
         WriteJpeg(d.file("j.jpg"), 16, 16, 3, SmoothSamples(16, 16, 3));
         Bytes jpeg = ReadFileBytes(d.file("j.jpg"));
         // The length at offset 4 counts itself, so adding it to 4 gives the first byte behind the
         // segment, 20 for a length of 16. None of the three bytes put there is 0xFF, so the
         // decoder has to skip them to find the next marker.
         const size_t afterApp0 = 4 + (jpeg[4] << 8 | jpeg[5]);
         jpeg.insert(jpeg.begin() + afterApp0, {0x12, 0x34, 0x56});
         return jpeg;
     },
     false, false},
    {"JPEG with an unknown JFIF version (a warning about the marker alone)",
     [](const TempDir& d) {
         WriteJpeg(d.file("j.jpg"), 16, 16, 3, SmoothSamples(16, 16, 3));
         return WithJfifVersion(ReadFileBytes(d.file("j.jpg")), 2);
     },
     false, true},
    {"PNG whose image data ends early",
     [](const TempDir&) {
         Bytes z = StoredZlibStream(RgbImageData(16));
         // Half of the 795 bytes are 397. After the 7 bytes that open the stream and its block 390
         // remain, enough for seven whole rows and most of the eighth.
         z.resize(z.size() / 2);
         return BuildPng(PngParts(16, 16, 8, PNG_COLOR_TYPE_RGB, z));
     },
     true, false},
    {"PNG with more image data than rows (libpng's benign error)",
     [](const TempDir&) {
         return BuildPng(
             PngParts(16, 16, 8, PNG_COLOR_TYPE_RGB, StoredZlibStream(RgbImageData(17))));
     },
     true, false},
    {"PNG whose image data fails its check value",
     [](const TempDir&) {
         Bytes z = StoredZlibStream(RgbImageData(16));
         // All 16 rows are intact and only the last byte of the check value is wrong. The fault
         // shows only to a decoder that reads on to the end of the stream after the last row.
         z.back() ^= 0x01;
         return BuildPng(PngParts(16, 16, 8, PNG_COLOR_TYPE_RGB, z));
     },
     true, false},
    {"PNG with a malformed text chunk (no keyword end), which shapes no row",
     [](const TempDir&) {
         PngParts parts(16, 16, 8, PNG_COLOR_TYPE_RGB, StoredZlibStream(RgbImageData(16)));
         parts.textChunk = TextBytes("no keyword end");
         return BuildPng(parts);
     },
     true, true},
};

TEST(CorruptData, RefusedRatherThanFilledIn) {
    for (const OneBitSettings& settings : kOneBitSettings)
        for (const DecodeCase& c : kDecodeCases) {
            TempDir dir;
            const std::string src = dir.file(c.png ? "p.png" : "p.jpg");
            WriteFileBytes(src, c.make(dir));
            const Measured m = MeasureInChild([&] {
                settings.apply();
                // The PNG decoder takes its paths as char*, so writable copies are made rather
                // than casting away const.
                std::string in = src, out = "out.bmp";
                const int decoded = c.png ? switch_png_picture(in.data(), out.data())
                                          : switch_jpeg_picture(in.c_str(), out.c_str());
                const int converted = OneBitDllOneBitImgConvet(in.c_str(), "one.bmp");
                // The decoder alone and the whole chain have to agree: 1 when both accept, 0 when
                // both refuse. 2 means that they disagree or gave an unexpected value, and it
                // fails the case whichever outcome was expected.
                if (decoded == 0 && converted == 1) return 1;
                if (decoded == -1 && converted == 0) return 0;
                return 2;
            });
            EXPECT_TRUE(m.outcome.finished && m.outcome.exitCode == (c.converts ? 1 : 0))
                << c.what << ", " << settings.what << ": " << Summary(m);
            // Only PNG refusals are held to an empty folder here. For a refused JPEG the test
            // makes no statement about the files left behind.
            if (!c.converts && c.png) {
                EXPECT_TRUE(m.left.empty())
                    << c.what << ", " << settings.what << ": " << Summary(m);
            }
        }
}

TEST(CorruptData, TheStreamingPathRefusesThemToo) {
    for (const DecodeCase& c : kDecodeCases) {
        TempDir dir;
        const std::string src = dir.file(c.png ? "p.png" : "p.jpg");
        WriteFileBytes(src, c.make(dir));
        for (const OneBitSettings& settings : kOneBitSettings) {
            const Measured m = MeasureInChild([&] {
                const int result = Stream(src, settings.method, settings.fit);
                if (result == OneBitDllPictureDone) return 1;
                return result == OneBitDllPictureCorrupt || result == OneBitDllPictureCutShort
                           ? 0
                           : 100 + result;
            });
            EXPECT_TRUE(m.outcome.finished && m.outcome.exitCode == (c.converts ? 1 : 0))
                << c.what << ", " << settings.what << ": " << Summary(m);
        }
    }
}

struct InterlaceCase {
    const char* what;
    uint32_t width, height;
    uint8_t depth, colorType;
    // Bytes per pixel as stored in the file and not in the BMP, so 16-bit RGB has 6 and a palette
    // index has 1.
    size_t pixelBytes;
    // The tRNS data, whose meaning depends on the colour type: one alpha value per palette entry,
    // or a single gray level in two bytes.
    Bytes transparency;
};

// Interlaced pictures go through the file pass by pass: they must give the very bytes of the
// same picture stored plainly.
TEST(PngRows, InterlacedPicturesGiveThePlainPicturesBytes) {
    // The sizes are chosen for uneven passes: none of the sides is a multiple of 8, one pixel
    // fills only the first pass, and a width of 2 leaves two passes without columns.
    const InterlaceCase cases[] = {
        {"RGB, 13 x 11", 13, 11, 8, PNG_COLOR_TYPE_RGB, 3, {}},
        {"RGBA, 9 x 9", 9, 9, 8, PNG_COLOR_TYPE_RGB_ALPHA, 4, {}},
        {"palette with transparency, 5 x 7", 5, 7, 8, PNG_COLOR_TYPE_PALETTE, 1, {0, 128}},
        {"16-bit gray with alpha, 3 x 3", 3, 3, 16, PNG_COLOR_TYPE_GRAY_ALPHA, 4, {}},
        {"gray with a transparent level, 10 x 3", 10, 3, 8, PNG_COLOR_TYPE_GRAY, 1, {0, 7}},
        {"one pixel", 1, 1, 8, PNG_COLOR_TYPE_RGB, 3, {}},
        {"2 x 9: passes without columns", 2, 9, 8, PNG_COLOR_TYPE_RGB, 3, {}},
        {"16-bit RGB, 17 x 5", 17, 5, 16, PNG_COLOR_TYPE_RGB, 6, {}},
    };
    for (const InterlaceCase& c : cases) {
        TempDir dir;
        Bytes pixels = PixelsOf(size_t{c.width} * c.height, c.pixelBytes);
        if (c.colorType == PNG_COLOR_TYPE_PALETTE)
            for (uint8_t& index : pixels)
                index %= 2;
        Bytes bmp[2];
        for (int interlaced = 0; interlaced < 2; ++interlaced) {
            PngParts parts{
                c.width, c.height, c.depth, c.colorType,
                StoredZlibStream(ImageData(c.width, c.height, c.pixelBytes, pixels, interlaced))};
            // The flag has to follow the layout that ImageData was given just above. If the two
            // disagreed, the decoder would split the rows in the wrong places.
            parts.interlace = static_cast<uint8_t>(interlaced);
            parts.transparency = c.transparency;
            std::string src = dir.file("p.png"), dst = dir.file("p.bmp");
            WriteFileBytes(src, BuildPng(parts));
            ASSERT_EQ(switch_png_picture(src.data(), dst.data()), 0) << c.what;
            bmp[interlaced] = ReadFileBytes(dst);
        }
        EXPECT_EQ(Hex(bmp[1]), Hex(bmp[0])) << c.what;
        // The BMP has 24 bits per pixel whatever the PNG's colour type. For 13 x 11 a row of 39
        // bytes is padded to 40, which gives 54 + 440 = 494 bytes.
        EXPECT_EQ(bmp[0].size(), 54 + (3 * c.width + 3) / 4 * 4 * c.height) << c.what;
    }
}

// All-black PNG data of a side x side RGB picture: filter 0 and zero samples, so the data of
// either layout is only zeros.
Bytes BlackPng(uint32_t side, bool interlaced) {
    static const int x0[7] = {0, 4, 0, 2, 0, 1, 0}, dx[7] = {8, 8, 4, 4, 2, 2, 1};
    static const int y0[7] = {0, 0, 4, 0, 2, 0, 1}, dy[7] = {8, 8, 8, 4, 4, 2, 2};
    uint64_t count = 0;
    for (int pass = 0; pass < (interlaced ? 7 : 1); ++pass) {
        // Rounds up to the columns a pass has: the first pass of a side of 5000 has 625 columns
        // and 625 rows, 625 * (1 + 1875) = 1172500 bytes. Empty passes are not skipped as in
        // ImageData, so side must be at least 5 when interlaced. Plain, the count is 5000 * 15001
        // = 75005000.
        const uint64_t columns = interlaced ? (side - x0[pass] + dx[pass] - 1) / dx[pass] : side;
        const uint64_t rows = interlaced ? (side - y0[pass] + dy[pass] - 1) / dy[pass] : side;
        count += rows * (1 + 3 * columns);
    }
    PngParts parts(side, side, 8, PNG_COLOR_TYPE_RGB, ZeroZlibStream(count));
    parts.interlace = interlaced ? 1 : 0;
    return BuildPng(parts);
}

// Large pictures within the limit: decoded a row at a time and binarised a chunk at a time, so
// the chain holds a few rows and the 1-bit output (3 MB here), not the 75 MB of decoded rows
// nor the 25 MB gray picture; a BMP row of 60 MB is read in pieces.
TEST(LargePictures, ConvertedInBoundedMemory) {
    constexpr uint32_t kSide = 5000;
#if defined(__SANITIZE_ADDRESS__)
    constexpr long kBoundKb = kPeakRssLimitKb;
#else
    // 16 MiB, less than the 25 MB that one byte per pixel would take, so keeping even a gray copy
    // of the whole picture breaks the bound.
    constexpr long kBoundKb = 16 * 1024;
#endif
    struct Case {
        const char* what;
        const char* name;
        std::function<void(const TempDir&, const std::string&)> make;
        uint32_t width, height;
    };
    const Case cases[] = {
        {"PNG", "big.png",
         [](const TempDir&, const std::string& p) { WriteFileBytes(p, BlackPng(kSide, false)); },
         kSide, kSide},
        {"interlaced PNG", "big.png",
         [](const TempDir&, const std::string& p) { WriteFileBytes(p, BlackPng(kSide, true)); },
         kSide, kSide},
        {"greyscale JPEG", "big.jpg",
         [](const TempDir&, const std::string& p) {
             WriteJpeg(p, kSide, kSide, 1, Bytes(size_t{kSide} * kSide, 0x80));
         },
         kSide, kSide},
        {"BMP of 20000000 x 1 as a hole", "wide.bmp",
         [](const TempDir&, const std::string& p) { WriteSparseBmp(p, 20000000, 1); }, 20000000, 1},
    };
    for (const Case& c : cases) {
        TempDir sources;
        const std::string src = sources.file(c.name), dst = sources.file("big.bmp");
        c.make(sources, src);
        const Measured m =
            MeasureInChild([&] { return OneBitDllOneBitImgConvet(src.c_str(), dst.c_str()); });
        EXPECT_TRUE(m.outcome.finished && m.outcome.exitCode == 1) << c.what << ": " << Summary(m);
        EXPECT_LT(m.outcome.peakRssKb, kBoundKb) << c.what << ": " << Summary(m);
        EXPECT_TRUE(m.left.empty()) << c.what << ": " << Summary(m);
        // Rows of 1-bit dots are padded to 32 bits: 5000 dots take 157 words or 628 bytes, so the
        // file has 3140062 bytes. The row of 20000000 dots gives 2500062.
        EXPECT_EQ(ReadFileBytes(dst).size(), 62u + (c.width + 31) / 32 * 4 * c.height) << c.what;
    }
}

// The streaming path holds a few rows whatever the source's size: fitted to 576 dots, 5000 x
// 5000 pictures (75 MB of RGB rows) and a BMP row of 60 MB go through in a few megabytes; an
// interlaced picture is gathered at its fitted size (2.6 MB of sums here).
TEST(LargePictures, StreamedInBoundedMemory) {
    constexpr uint32_t kSide = 5000;
#if defined(__SANITIZE_ADDRESS__)
    constexpr long kBoundKb = kPeakRssLimitKb;
#else
    constexpr long kBoundKb = 16 * 1024;
#endif
    struct Case {
        const char* what;
        std::function<void(const std::string&)> make;
        unsigned fit;
        // The size of the output and not of the source. Fitting a picture of 20000000 x 1 to 576
        // dots still has to leave one row, so its height is 1.
        uint64_t width, height;
    };
    const Case cases[] = {
        {"colour JPEG",
         [](const std::string& p) {
             WriteJpeg(p, kSide, kSide, 3, SmoothSamples(kSide, kSide, 3));
         },
         576, 576, 576},
        {"greyscale JPEG, not fitted",
         [](const std::string& p) {
             WriteJpeg(p, kSide, kSide, 1, Bytes(size_t{kSide} * kSide, 0x80));
         },
         0, kSide, kSide},
        {"PNG", [](const std::string& p) { WriteFileBytes(p, BlackPng(kSide, false)); }, 576, 576,
         576},
        {"interlaced PNG", [](const std::string& p) { WriteFileBytes(p, BlackPng(kSide, true)); },
         576, 576, 576},
        {"BMP", [](const std::string& p) { WriteSparseBmp(p, kSide, kSide); }, 576, 576, 576},
        {"BMP of 20000000 x 1 as a hole",
         [](const std::string& p) { WriteSparseBmp(p, 20000000, 1); }, 576, 576, 1},
    };
    for (const Case& c : cases) {
        TempDir sources;
        const std::string src = sources.file("big"), dst = sources.file("big.bmp");
        // Made in a child of its own, so that the samples (75 MB) never become pages of this
        // process that the measured children would start with.
        const ChildOutcome made = RunInChild(
            [&] {
                c.make(src);
                return 0;
            },
            4 * kCaseLimitMs);
        ASSERT_TRUE(made.finished && made.exitCode == 0) << c.what << ": " << made.Describe();
        // A plain threshold and two dithering methods are run, because a method that carries
        // errors on to later rows needs memory of its own and has to stay within the same bound.
        for (int method : {DitherThreshold, DitherFloydSteinbergRows, DitherAtkinson}) {
            const Measured m = MeasureInChild([&] {
                const int result = OneBitDllPictureToBmp(src.c_str(), dst.c_str(), method, c.fit);
                return result == OneBitDllPictureDone ? 1 : 0;
            });
            const std::string what = std::string(c.what) + ", method " + std::to_string(method);
            EXPECT_TRUE(m.outcome.finished && m.outcome.exitCode == 1)
                << what << ": " << Summary(m);
            EXPECT_LT(m.outcome.peakRssKb, kBoundKb) << what << ": " << Summary(m);
            // At 576 dots a row is 72 bytes, so the fitted square has 62 + 41472 = 41534 bytes.
            // The exact length shows that the rows were written in full and not just that the call
            // reported success.
            EXPECT_EQ(ReadFileBytes(dst).size(), 62 + (c.width + 31) / 32 * 4 * c.height) << what;
        }
    }
}

} // namespace
