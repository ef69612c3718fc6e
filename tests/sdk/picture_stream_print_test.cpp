// Pictures in one call over the stand-in printer: PrintPictureFile and PrintPicturePixels send
// the dots libmonobmp's streaming path gives as 384-row GS v 0 bands, fit to the printer line
// unless asked otherwise, and send nothing for a picture they refuse.
#include "bitmap_bands.h"
#include "image_fixtures.h"
#include "monobmp.h"
#include "printer_fixture.h"
#include "several_printers.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <png.h>
#include <thread>

namespace {

// The marker command sent after a call: whatever arrived before it was sent by the call.
const Bytes kMarker = {FS, 0x70, 0x07, 0x30};

// The rows libmonobmp hands over, top first.
struct Dots {
    int width = 0, height = 0;
    Bytes rows;
};

int CollectRow(void* context, const unsigned char* dots, int, int width, int height) {
    Dots* collected = static_cast<Dots*>(context);
    collected->width = width;
    collected->height = height;
    collected->rows.insert(collected->rows.end(), dots, dots + (width + 7) / 8);
    return 1;
}

// The GS v 0 bands of 384 rows (the last shorter) that carry the dots.
Bytes BandsOf(const Dots& dots) {
    const int bytesPerRow = (dots.width + 7) / 8;
    Bytes bands;
    const int held = static_cast<int>(dots.rows.size()) / std::max(bytesPerRow, 1);
    for (int first = 0; first < held; first += 384) {
        const int count = std::min(384, held - first);
        const auto from = dots.rows.begin() + static_cast<long>(first) * bytesPerRow;
        bands = Concat({bands, GsV0(bytesPerRow, count,
                                    Bytes(from, from + static_cast<long>(count) * bytesPerRow))});
    }
    return bands;
}

Bytes FileBands(const std::string& path, int method, unsigned fit) {
    Dots dots;
    EXPECT_EQ(OneBitDllPictureRows(path.c_str(), method, fit, CollectRow, &dots),
              OneBitDllPictureDone)
        << path;
    return BandsOf(dots);
}

// A gray level per pixel that changes along both axes, so every band and dither differs.
uint8_t Shade(int x, int y) {
    return static_cast<uint8_t>((x * 7 + y * 3) % 256);
}

Bytes GrayRows(int width, int height) {
    Bytes rows;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            rows.push_back(Shade(x, y));
    return rows;
}

Bytes RgbRows(int width, int height) {
    Bytes rows;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            rows.insert(rows.end(), {Shade(x, y), uint8_t(255 - Shade(x, y)), uint8_t(x * 5)});
    return rows;
}

class PictureStreamPrint : public PrinterOnDeviceFile {
  protected:
    std::string write(const std::string& name, const Bytes& content) {
        WriteFileBytes(dir.file(name), content);
        return dir.file(name);
    }
    // Sends the marker and returns what arrived before it.
    Bytes receivedBeforeMarker(size_t expected = 0) {
        PrintNvbmp(7, 0);
        EXPECT_TRUE(printer.waitForBytes(expected + kMarker.size(), 20000));
        Bytes got = printer.received();
        printer.clear();
        if (got.size() < kMarker.size()) return got;
        EXPECT_EQ(Bytes(got.end() - static_cast<long>(kMarker.size()), got.end()), kMarker);
        return Bytes(got.begin(), got.end() - static_cast<long>(kMarker.size()));
    }
    TempDir dir;
};

// A picture whose dots are known without libmonobmp: a 1-bit BMP with a light-first palette
// prints its stored bits as they are, so its numbered rows come out as the bands of a 1-bit
// BMP would, 384 rows each.
TEST_F(PictureStreamPrint, NumberedRowsComeOutIn384RowBands) {
    struct Case {
        int height;
        std::vector<int> bands;
    };
    const Case cases[] = {{1, {1}}, {384, {384}}, {385, {384, 1}}, {900, {384, 384, 132}}};
    for (const Case& c : cases) {
        const std::string path = write("rows.bmp", NumberedRowsBmp(c.height));
        EXPECT_EQ(PrintPictureFile(path.c_str(), DitherThreshold, 0), 0) << c.height;
        const Bytes expected = NumberedRowsBands(c.bands);
        EXPECT_EQ(Hex(receivedBeforeMarker(expected.size())), Hex(expected)) << c.height;
    }
}

// Every kind of file, each dither method and the fitting: the bands carry exactly the rows
// OneBitDllPictureRows gives for the same arguments, a width of 0 fitting to 576 dots.
TEST_F(PictureStreamPrint, FilesOfEveryKindSendTheStreamedRows) {
    const int w = 40, h = 30;
    Bytes oneBit; // 1-bit gray, packed: a column stripe pattern
    for (int y = 0; y < h; ++y)
        oneBit.insert(oneBit.end(), {0xF0, uint8_t(y), 0x0F, 0xAA, 0x55});
    Bytes palette, indices;
    for (int i = 0; i < 16; ++i)
        palette.insert(palette.end(), {uint8_t(i * 16), uint8_t(255 - i * 16), 0x80});
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            indices.push_back(uint8_t((x + y) % 16));
    WritePng(dir.file("gray8.png"), w, h, PNG_COLOR_TYPE_GRAY, 8, GrayRows(w, h));
    WritePng(dir.file("gray1.png"), w, h, PNG_COLOR_TYPE_GRAY, 1, oneBit);
    WritePng(dir.file("palette.png"), w, h, PNG_COLOR_TYPE_PALETTE, 8, indices, palette);
    WritePng(dir.file("rgb.png"), w, h, PNG_COLOR_TYPE_RGB, 8, RgbRows(w, h));
    WriteJpeg(dir.file("rgb.jpg"), w, h, 3, RgbRows(w, h));
    WriteJpeg(dir.file("gray.jpg"), w, h, 1, GrayRows(w, h));
    WritePng(dir.file("wide.png"), 1000, 20, PNG_COLOR_TYPE_GRAY, 8, GrayRows(1000, 20));
    write("rgb.bmp", MakeBmp(w, h, 24, {}, Rows24(w, h, [](int x, int y) {
                                 return Bgr{Shade(x, y), uint8_t(x * 5), uint8_t(y * 8)};
                             })));
    struct Case {
        const char* file;
        int method;
        int width;    // PrintPictureFile's
        unsigned fit; // the same fit for OneBitDllPictureRows
        int printedWidth;
    };
    const Case cases[] = {
        {"gray8.png", DitherThreshold, 0, 576, w},
        {"gray1.png", DitherThreshold, 0, 576, w}, // PrintDiskimgfile refuses gray PNGs
        {"palette.png", DitherAtkinson, 0, 576, w},
        {"rgb.png", DitherFloydSteinberg, 0, 576, w},
        {"rgb.jpg", DitherFloydSteinbergRows, 0, 576, w},
        {"gray.jpg", DitherThreshold, 0, 576, w},
        {"rgb.bmp", DitherAtkinson, 0, 576, w},
        {"gray8.png", DitherThreshold, 20, 20, 20},          // fitted to half its width
        {"wide.png", DitherFloydSteinbergRows, 0, 576, 576}, // wider than the line: fitted
        {"wide.png", DitherThreshold, 800, 800, 800},        // wider when asked
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.file << " method " << c.method << " width " << c.width);
        const std::string path = dir.file(c.file);
        const Bytes expected = FileBands(path, c.method, c.fit);
        ASSERT_GE(expected.size(), 8u);
        EXPECT_EQ(expected[4] | expected[5] << 8, (c.printedWidth + 7) / 8);
        EXPECT_EQ(PrintPictureFile(path.c_str(), c.method, c.width), 0);
        EXPECT_EQ(Hex(receivedBeforeMarker(expected.size())), Hex(expected));
    }
}

// A tall photo goes out band by band: every band a whole command, together its rows.
TEST_F(PictureStreamPrint, TallPictureGoesInSeveralBands) {
    const int w = 576, h = 1000;
    WriteJpeg(dir.file("tall.jpg"), w, h, 3, RgbRows(w, h));
    const std::string path = dir.file("tall.jpg");
    const Bytes expected = FileBands(path, DitherFloydSteinbergRows, 576);
    ASSERT_EQ(expected.size(), 3 * 8 + size_t(h) * 72);
    EXPECT_EQ(PrintPictureFile(path.c_str(), DitherFloydSteinbergRows, 0), 0);
    const Bytes got = receivedBeforeMarker(expected.size());
    ASSERT_EQ(got.size(), expected.size());
    constexpr size_t kBand = 8 + 384 * 72;
    for (size_t at : {size_t(0), kBand, 2 * kBand})
        EXPECT_EQ(Hex(Bytes(got.begin() + long(at), got.begin() + long(at) + 8)),
                  Hex(Bytes(expected.begin() + long(at), expected.begin() + long(at) + 8)))
            << "band head at " << at;
    EXPECT_TRUE(got == expected) << "the rows";
}

// Refused pictures and arguments return libmonobmp's cause and send nothing; so does a picture
// refused from its first band's rows. One whose data ends after the first band has printed
// the bands before, each whole.
TEST_F(PictureStreamPrint, RefusalsReturnTheCauseAndSendNothing) {
    WritePng(dir.file("good.png"), 8, 8, PNG_COLOR_TYPE_GRAY, 8, GrayRows(8, 8));
    const Bytes good = ReadFileBytes(dir.file("good.png"));
    struct Case {
        const char* what;
        std::string path;
        int method, width, result;
    };
    const Case cases[] = {
        {"missing", dir.file("missing.png"), 0, 0, OneBitDllPictureCannotRead},
        {"a folder", dir.path(), 0, 0, OneBitDllPictureCannotRead},
        {"text", write("text.png", Bytes{'h', 'e', 'l', 'l', 'o'}), 0, 0,
         OneBitDllPictureNotAPicture},
        {"a PNG cut in its header", write("cut.png", Bytes(good.begin(), good.begin() + 30)), 0, 0,
         OneBitDllPictureCutShort},
        {"an unknown method", dir.file("good.png"), 4, 0, OneBitDllPictureBadArgument},
        {"a negative width", dir.file("good.png"), 0, -1, OneBitDllPictureBadArgument},
        {"a width above 65535", dir.file("good.png"), 0, 65536, OneBitDllPictureBadArgument},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PrintPictureFile(c.path.c_str(), c.method, c.width), c.result) << c.what;
        EXPECT_EQ(Hex(receivedBeforeMarker()), "") << c.what;
    }
    EXPECT_EQ(PrintPictureFile(nullptr, 0, 0), OneBitDllPictureBadArgument);
    EXPECT_EQ(Hex(receivedBeforeMarker()), "");

    // 576 x 800 rows that do not compress, cut three quarters in: the rows before the cut
    // come, the first band goes out, the second never fills.
    const int w = 576, h = 800;
    Bytes noise(size_t(w) * h);
    uint32_t state = 1;
    for (uint8_t& value : noise)
        value = uint8_t((state = state * 1103515245u + 12345u) >> 24);
    WritePng(dir.file("noise.png"), w, h, PNG_COLOR_TYPE_GRAY, 8, noise);
    const Bytes whole = ReadFileBytes(dir.file("noise.png"));
    const std::string cut =
        write("cut-late.png", Bytes(whole.begin(), whole.begin() + long(whole.size() * 3 / 4)));
    Dots dots;
    const int cause = OneBitDllPictureRows(cut.c_str(), 0, 576, CollectRow, &dots);
    ASSERT_LT(cause, 0);
    ASSERT_GE(dots.rows.size(), 384u * 72);
    ASSERT_LT(dots.rows.size(), 768u * 72);
    dots.rows.resize(384 * 72);
    EXPECT_EQ(PrintPictureFile(cut.c_str(), 0, 0), cause);
    EXPECT_EQ(Hex(receivedBeforeMarker(8 + 384 * 72)), Hex(BandsOf(dots)));

    // A closed link: the file is still judged first; a good one then fails with 1.
    SetClose();
    EXPECT_EQ(PrintPictureFile(dir.file("missing.png").c_str(), 0, 0), OneBitDllPictureCannotRead);
    EXPECT_EQ(PrintPictureFile(dir.file("good.png").c_str(), 0, 0), 1);
}

// Pixels in memory: gray, RGB and RGBA rows with a stride longer than their row, the same
// dots as OneBitDllPixelsRows gives, and its refusals with nothing sent.
TEST_F(PictureStreamPrint, PixelBuffersOfEachFormat) {
    // 9 dots wide: the last byte of each row holds one dot, the rest must be 0.
    const unsigned char gray[] = {0,   255, 255, 255, 255, 255, 255, 255, 0,   7, 7,
                                  255, 0,   255, 255, 255, 255, 255, 255, 255, 7, 7};
    EXPECT_EQ(PrintPicturePixels(gray, 9, 2, 11, OneBitDllPixelsGray, DitherThreshold, 0), 0);
    EXPECT_EQ(Hex(receivedBeforeMarker(12)), Hex(GsV0(2, 2, {0x80, 0x80, 0x40, 0x00})));

    const int w = 50, h = 420;
    struct Case {
        int format;
        int method;
        int fit;
    };
    const Case cases[] = {{OneBitDllPixelsGray, DitherThreshold, 0},
                          {OneBitDllPixelsRgb, DitherFloydSteinbergRows, 0},
                          {OneBitDllPixelsRgba, DitherAtkinson, 0},
                          {OneBitDllPixelsRgb, DitherThreshold, 25}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "format " << c.format << " fit " << c.fit);
        const size_t stride = size_t(w) * c.format + 5;
        Bytes pixels(stride * h, 0xEE);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (int k = 0; k < c.format; ++k)
                    pixels[y * stride + size_t(x) * c.format + k] =
                        k == 3 ? uint8_t(x * 5) : uint8_t(Shade(x, y) + k * 40);
        Dots dots;
        ASSERT_EQ(OneBitDllPixelsRows(pixels.data(), w, h, stride, c.format, c.method,
                                      unsigned(c.fit == 0 ? 576 : c.fit), CollectRow, &dots),
                  OneBitDllPictureDone);
        const Bytes expected = BandsOf(dots);
        EXPECT_EQ(PrintPicturePixels(pixels.data(), w, h, stride, c.format, c.method, c.fit), 0);
        EXPECT_EQ(Hex(receivedBeforeMarker(expected.size())), Hex(expected));
    }

    struct Refusal {
        const char* what;
        const unsigned char* pixels;
        int width, height;
        size_t stride;
        int format, method, fit;
    };
    const Refusal refusals[] = {
        {"null pixels", nullptr, 9, 2, 11, 1, 0, 0},  {"a short stride", gray, 9, 2, 8, 1, 0, 0},
        {"format 2", gray, 4, 2, 11, 2, 0, 0},        {"width 0", gray, 0, 2, 11, 1, 0, 0},
        {"height 0", gray, 9, 0, 11, 1, 0, 0},        {"method 9", gray, 9, 2, 11, 1, 9, 0},
        {"a negative fit", gray, 9, 2, 11, 1, 0, -5},
    };
    for (const Refusal& r : refusals) {
        EXPECT_EQ(
            PrintPicturePixels(r.pixels, r.width, r.height, r.stride, r.format, r.method, r.fit),
            OneBitDllPictureBadArgument)
            << r.what;
        EXPECT_EQ(Hex(receivedBeforeMarker()), "") << r.what;
    }
}

// Two printers on two threads print pictures at once, each decoding while the other sends:
// each gets its own picture's bands whole, in order, with nothing of the other's.
TEST(PictureStreamPrintOnTwoPrinters, EachGetsItsOwnBands) {
    TempDir dir;
    SeveralPrinters printers({StandInKind::kFile, StandInKind::kFile});
    const std::string files[] = {dir.file("a.jpg"), dir.file("b.jpg")};
    WriteJpeg(files[0], 576, 900, 3, RgbRows(576, 900));
    WriteJpeg(files[1], 300, 1200, 1, GrayRows(300, 1200));
    constexpr int kRounds = 3;
    int results[2] = {-100, -100};
    std::thread threads[2];
    for (int i = 0; i < 2; ++i)
        threads[i] = std::thread([&, i] {
            OrvelPrinter* printer = OpenPrinterHandle(printers.name(size_t(i)).c_str());
            if (printer == nullptr || SetCurrentPrinter(printer) != 0) return;
            int failed = 0;
            for (int round = 0; round < kRounds; ++round)
                failed += PrintPictureFile(files[i].c_str(), DitherFloydSteinbergRows, 0) != 0;
            results[i] = failed;
            ClosePrinterHandle(printer);
        });
    for (std::thread& thread : threads)
        thread.join();
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(results[i], 0);
        Bytes expected;
        const Bytes once = FileBands(files[i], DitherFloydSteinbergRows, 576);
        for (int round = 0; round < kRounds; ++round)
            expected = Concat({expected, once});
        EXPECT_TRUE(printers.received(i) == expected)
            << printers.received(i).size() << " bytes, " << expected.size() << " expected";
    }
}

} // namespace
