// Error-diffusion dithering and fit to paper: dot densities of pictures whose right output is
// known, worked examples of both kernels, the fitted sizes, a scaled logo against a box filter
// worked out here from its definition, and the settings.
#include "child_process.h"
#include "conversion_settings.h"
#include "error_diffusion.h"
#include "fit_to_width.h"
#include "floyd_steinberg.h"
#include "image_fixtures.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <png.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

uint32_t Le32(const Bytes& b, size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

// A converted 1-bit file: its size and its dots, row 0 the file's first row; true = white.
struct OneBit {
    int result = 0;
    int width = 0, height = 0;
    Bytes file;
    bool white(int x, int y) const {
        const size_t stride = (static_cast<size_t>(width) + 31) / 32 * 4;
        return (file[62 + y * stride + x / 8] >> (7 - x % 8)) & 1;
    }
    double whiteShare(int x0, int x1) const { // of columns x0 ... x1 - 1, every row
        long count = 0;
        for (int y = 0; y < height; ++y)
            for (int x = x0; x < x1; ++x)
                count += white(x, y);
        return static_cast<double>(count) / (static_cast<double>(x1 - x0) * height);
    }
    // Rows as '#' (printed, black) and '.' (white), file order.
    std::string art() const {
        std::string s;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x)
                s += white(x, y) ? '.' : '#';
            s += '\n';
        }
        return s;
    }
};

OneBit Convert(const std::string& src, const std::string& dst) {
    OneBit out;
    out.result = OneBitDllOneBitImgConvet(src.c_str(), dst.c_str());
    out.file = ReadFileBytes(dst);
    if (out.file.size() >= 62) {
        out.width = static_cast<int>(Le32(out.file, 18));
        out.height = static_cast<int>(Le32(out.file, 22));
    }
    return out;
}

OneBit ConvertBmp(const Bytes& source) {
    TempDir dir;
    WriteFileBytes(dir.file("in.bmp"), source);
    return Convert(dir.file("in.bmp"), dir.file("out.bmp"));
}

// A 24-bit BMP of gray values given in file order (row 0 first in the file).
Bytes GrayBmp(int width, int height, const std::function<uint8_t(int x, int y)>& gray) {
    const int stride = BmpStride(24, width);
    Bytes rows(static_cast<size_t>(stride) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c)
                rows[y * stride + 3 * x + c] = gray(x, y);
    return MakeBmp(width, height, 24, {}, rows);
}

// Each test starts from the defaults; these set what a case needs.
void UseMethod(int method) {
    gDitherMethod = DitherThreshold;
    OneBitDllsetDitherMethod(method);
}

struct Method {
    const char* name;
    int value;
};
const Method kDitherMethods[] = {{"Floyd-Steinberg", DitherFloydSteinberg},
                                 {"Atkinson", DitherAtkinson},
                                 {"Floyd-Steinberg rows", DitherFloydSteinbergRows}};

TEST(Dithering, FlatGraysGiveTheirShareOfDotsAndPureBlackAndWhiteStayPure) {
    struct Case {
        uint8_t gray;
        double white;        // the share of white dots expected: gray / 255
        double tolerance[3]; // Floyd-Steinberg, Atkinson, Floyd-Steinberg rows; pure exactly
    };
    const Case cases[] = {
        {128, 128.0 / 255, {0.01, 0.01, 0.01}}, // a flat 50% gray: half the dots
        {64, 64.0 / 255, {0.01, 0.1, 0.01}},    // Atkinson drops a quarter of the error: darker
        {0, 0.0, {0.0, 0.0, 0.0}},              // pure black: no error to carry, every dot printed
        {255, 1.0, {0.0, 0.0, 0.0}},            // pure white: nothing printed
    };
    for (int i = 0; i < 3; ++i)
        for (const Case& c : cases) {
            const Method& m = kDitherMethods[i];
            UseMethod(m.value);
            const OneBit out = ConvertBmp(GrayBmp(96, 96, [&](int, int) { return c.gray; }));
            ASSERT_EQ(out.result, 1) << m.name;
            EXPECT_NEAR(out.whiteShare(0, 96), c.white, c.tolerance[i])
                << m.name << ", gray " << int(c.gray);
        }
}

TEST(Dithering, AGradientsDotDensityFollowsTheGrayLevel) {
    // Columns 0 ... 255 carry gray x; measured in bands of 32 columns, 64 rows.
    const Bytes ramp = GrayBmp(256, 64, [](int x, int) { return static_cast<uint8_t>(x); });
    struct Case {
        Method method;
        double tolerance; // Atkinson drops a quarter of the error: the ends go to pure
    };
    const Case cases[] = {
        {kDitherMethods[0], 0.02}, {kDitherMethods[1], 0.09}, {kDitherMethods[2], 0.02}};
    for (const Case& c : cases) {
        UseMethod(c.method.value);
        const OneBit out = ConvertBmp(ramp);
        ASSERT_EQ(out.result, 1) << c.method.name;
        double previous = -1;
        for (int band = 0; band < 8; ++band) {
            const double share = out.whiteShare(32 * band, 32 * band + 32);
            const double mean = (32 * band + 15.5) / 255;
            EXPECT_NEAR(share, mean, c.tolerance) << c.method.name << ", band " << band;
            EXPECT_GE(share, previous) << c.method.name << ", band " << band;
            previous = share;
        }
    }
}

TEST(Dithering, WorkedExamplesOfBothKernels) {
    // Errors in 1/16 gray level, compared with 128 x 16 = 2048; rows in file order.
    struct Case {
        const char* what;
        int method;
        std::vector<std::vector<uint8_t>> rows;
        const char* art;
    };
    const Case cases[] = {
        // 127: 2032 black, 7/16 of 2032 = 889 to the 0 (black), its 7/16 = 389 to the last 127:
        // 2421 white. The first row runs left to right.
        {"Floyd-Steinberg, first row", DitherFloydSteinberg, {{127, 0, 127}}, "##.\n"},
        // The second row runs right to left: the mirror image.
        {"Floyd-Steinberg, second row",
         DitherFloydSteinberg,
         {{255, 255, 255}, {127, 0, 127}},
         "...\n.##\n"},
        // Rows left to right: the second row as the first.
        {"Floyd-Steinberg rows, second row",
         DitherFloydSteinbergRows,
         {{255, 255, 255}, {127, 0, 127}},
         "...\n##.\n"},
        // 100: 1600 black; the white 255 gets 7/16 of it and passes on 7/16 of its own error:
        // 1760 + 306 = 2066 becomes white. Atkinson gives the last pixel 1/8 of 1600 and 1/8 of
        // the white's 200: 1760 + 225 = 1985 stays black.
        {"Floyd-Steinberg, two steps ahead", DitherFloydSteinberg, {{100, 255, 110}}, "#..\n"},
        {"Atkinson, two ahead directly", DitherAtkinson, {{100, 255, 110}}, "#.#\n"},
        // Atkinson runs every row left to right.
        {"Atkinson, second row", DitherAtkinson, {{255, 255, 255}, {127, 0, 127}}, "...\n##.\n"},
    };
    for (const Case& c : cases) {
        UseMethod(c.method);
        const int height = static_cast<int>(c.rows.size());
        const OneBit out =
            ConvertBmp(GrayBmp(3, height, [&](int x, int y) { return c.rows[y][x]; }));
        ASSERT_EQ(out.result, 1) << c.what;
        EXPECT_EQ(out.art(), c.art) << c.what;
    }
}

TEST(Dithering, NoDotOutsideThePictureAndTheGrayFormulaDecides) {
    // 37 columns: three padding bits of the last pixel byte, then padding bytes, all 0.
    for (const Method& m : kDitherMethods) {
        UseMethod(m.value);
        const OneBit out = ConvertBmp(
            GrayBmp(37, 20, [](int x, int y) { return static_cast<uint8_t>(7 * x + y); }));
        ASSERT_EQ(out.result, 1) << m.name;
        ASSERT_EQ(out.file.size(), 62u + 8 * 20) << m.name;
        for (int y = 0; y < 20; ++y) {
            const size_t row = 62 + 8 * y;
            EXPECT_EQ(out.file[row + 4] & 0x07, 0) << m.name << ", row " << y;
            for (size_t b = 5; b < 8; ++b)
                EXPECT_EQ(out.file[row + b], 0) << m.name << ", row " << y << ", byte " << b;
        }
    }
    // Pure red is gray 76 with the typical formula, 255 with Max: a dotted area or none.
    const Bytes red = MakeBmp(64, 64, 24, {}, Rows24(64, 64, [](int, int) {
                                  return Bgr{0, 0, 255};
                              }));
    UseMethod(DitherFloydSteinberg);
    EXPECT_NEAR(ConvertBmp(red).whiteShare(0, 64), 76.0 / 255, 0.02);
    setGrayAlgorithm(Max);
    EXPECT_EQ(ConvertBmp(red).whiteShare(0, 64), 1.0);
}

TEST(Dithering, UsesNeitherTheThresholdNorOtsu) {
    // A two-level picture that Otsu's method would raise the threshold for (to 180).
    const Bytes twoLevels = GrayBmp(16, 16, [](int x, int) { return x < 8 ? 180 : 250; });
    UseMethod(DitherFloydSteinberg);
    const OneBit out = ConvertBmp(twoLevels);
    ASSERT_EQ(out.result, 1);
    EXPECT_EQ(gThreshHold, 140);
    // Thresholded (at 140, or at the 180 Otsu's method gives) both halves would be all white.
    EXPECT_NEAR(out.whiteShare(0, 8), 180.0 / 255, 0.05);
}

TEST(Dithering, RowsReadInPiecesGiveTheSameDotsAsWholeRows) {
    // 400000 pixels: a 24-bit row (1.2 MB) is read in pieces, an 8-bit row (400 kB) whole.
    constexpr int kWidth = 400000, kHeight = 3;
    auto gray = [](int x, int y) { return static_cast<uint8_t>((x / 1000 + 40 * y) % 256); };
    Bytes grayPalette;
    for (int v = 0; v < 256; ++v)
        grayPalette.insert(grayPalette.end(), {uint8_t(v), uint8_t(v), uint8_t(v), 0});
    Bytes indexRows(static_cast<size_t>(BmpStride(8, kWidth)) * kHeight);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            indexRows[static_cast<size_t>(y) * BmpStride(8, kWidth) + x] = gray(x, y);
    const Bytes wide24 = GrayBmp(kWidth, kHeight, gray);
    const Bytes wide8 = MakeBmp(kWidth, kHeight, 8, grayPalette, indexRows);
    struct Case {
        const char* what;
        int method;
        unsigned fit;
    };
    const Case cases[] = {{"Floyd-Steinberg", DitherFloydSteinberg, 0},
                          {"Atkinson", DitherAtkinson, 0},
                          {"Floyd-Steinberg, fitted to 999 dots", DitherFloydSteinberg, 999}};
    for (const Case& c : cases) {
        UseMethod(c.method);
        OneBitDllsetFitWidth(c.fit);
        const OneBit pieces = ConvertBmp(wide24), whole = ConvertBmp(wide8);
        ASSERT_EQ(pieces.result, 1) << c.what;
        ASSERT_EQ(whole.result, 1) << c.what;
        EXPECT_TRUE(pieces.file == whole.file) << c.what;
    }
}

TEST(FitToPaper, FittedSizes) {
    struct Case {
        int width, height;
        uint32_t dots;
        int fittedWidth, fittedHeight;
    };
    const Case cases[] = {
        {1200, 300, 576, 576, 144},   // 300 x 0.48
        {577, 100, 576, 576, 100},    // 99.83 rounds up
        {576, 100, 576, 576, 100},    // equal: untouched
        {300, 50, 576, 300, 50},      // narrower: untouched
        {10, 5, 3, 3, 2},             // 1.5: halves up
        {10, 3, 3, 3, 1},             // 0.9
        {1000, 3, 100, 100, 1},       // 0.3 would be 0: at least 1
        {1200, 300, 0, 1200, 300},    // off
        {2147483647, 1, 384, 384, 1}, // the widest header
        {2000000000, 2000000000, 4294967295u, 2000000000, 2000000000},
    };
    for (const Case& c : cases) {
        const PictureSize s = FittedSize(c.width, c.height, c.dots);
        EXPECT_EQ(s.width, c.fittedWidth) << c.width << " x " << c.height << " to " << c.dots;
        EXPECT_EQ(s.height, c.fittedHeight) << c.width << " x " << c.height << " to " << c.dots;
    }
    EXPECT_TRUE(FitSumsHold(1 << 28, 1 << 28));
    EXPECT_FALSE(FitSumsHold((1 << 28) + 1, 1 << 28));
}

TEST(FitToPaper, WiderPicturesAreScaledTheRestKeepTheirBytes) {
    TempDir dir;
    struct Case {
        const char* what;
        int width, height;
        bool oneBit;
        int fittedWidth, fittedHeight;
    };
    const Case cases[] = {
        {"wider", 1200, 300, false, 576, 144},
        {"one dot wider", 577, 100, false, 576, 100},
        {"equal", 576, 100, false, 576, 100},
        {"narrower", 300, 50, false, 300, 50},
        {"1-bit, wider: decoded and scaled", 1200, 30, true, 576, 14},
        {"1-bit, narrower: copied", 300, 30, true, 300, 30},
    };
    for (const Case& c : cases) {
        const Bytes source =
            c.oneBit ? MakeBmp(c.width, c.height, 1, kDarkFirstPalette,
                               Bytes(static_cast<size_t>(BmpStride(1, c.width)) * c.height, 0x55))
                     : GrayBmp(c.width, c.height, [](int x, int y) { return (x + y) % 256; });
        OneBitDllsetFitWidth(0);
        const OneBit unfitted = ConvertBmp(source);
        OneBitDllsetFitWidth(576);
        const OneBit fitted = ConvertBmp(source);
        ASSERT_EQ(fitted.result, 1) << c.what;
        EXPECT_EQ(fitted.width, c.fittedWidth) << c.what;
        EXPECT_EQ(fitted.height, c.fittedHeight) << c.what;
        EXPECT_EQ(fitted.file.size(), 62u + (c.fittedWidth + 31) / 32 * 4 * c.fittedHeight)
            << c.what;
        EXPECT_EQ(Le32(fitted.file, 2), fitted.file.size()) << c.what;
        if (c.fittedWidth == c.width) {
            EXPECT_TRUE(fitted.file == unfitted.file) << c.what;
        }
    }
    // A 1-bit picture of alternate columns averages to gray 127 or 128: all black at 140.
    OneBitDllsetFitWidth(576);
    const OneBit stripes = ConvertBmp(MakeBmp(
        1200, 30, 1, kDarkFirstPalette, Bytes(static_cast<size_t>(BmpStride(1, 1200)) * 30, 0x55)));
    EXPECT_EQ(stripes.whiteShare(0, 576), 0.0);
}

// The box filter from its definition: new pixel (i, j) of a W x H picture fitted to w x h
// covers [i W / w, (i + 1) W / w) x [j H / h, (j + 1) H / h); its gray is the area-weighted
// mean of the source grays, rounded halves up. Overlaps in units of 1 / (w h), exact.
std::vector<int> BoxReference(const std::vector<int>& gray, int W, int H, int w, int h) {
    auto overlap = [](long long a0, long long a1, long long b0, long long b1) {
        return std::max(0LL, std::min(a1, b1) - std::max(a0, b0));
    };
    std::vector<int> out(static_cast<size_t>(w) * h);
    const long long area = static_cast<long long>(W) * H; // of one new pixel, in those units
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i) {
            long long sum = 0;
            for (int y = 0; y < H; ++y) {
                const long long oy =
                    overlap(1LL * j * H, 1LL * (j + 1) * H, 1LL * y * h, 1LL * (y + 1) * h);
                if (oy == 0) continue;
                for (int x = 0; x < W; ++x)
                    sum += gray[y * W + x] * oy *
                           overlap(1LL * i * W, 1LL * (i + 1) * W, 1LL * x * w, 1LL * (x + 1) * w);
            }
            out[j * w + i] = static_cast<int>((2 * sum + area) / (2 * area));
        }
    return out;
}

TEST(FitToPaper, AScaledLogoMatchesTheBoxFilterDotForDot) {
    // A colour logo as a PNG through the whole chain: a ring, a bar, a soft edge; 53 x 37 to
    // 20 dots wide and round(37 x 20 / 53) = 14 high. Thresholds without Otsu at several
    // levels, so that the scaled grays themselves are checked, not only one cut through them.
    constexpr int W = 53, H = 37, w = 20, h = 14;
    auto colour = [](int x, int y) -> Bgr {
        const int dx = x - 18, dy = y - 18, r2 = dx * dx + dy * dy;
        if (r2 >= 100 && r2 <= 256) return {40, 20, 200};                             // red ring
        if (x >= 38 && x < 47 && y > 4) return {static_cast<uint8_t>(5 * y), 90, 10}; // bar
        return {static_cast<uint8_t>(255 - 2 * x), 250, static_cast<uint8_t>(200 + y)};
    };
    Bytes samples;         // PNG rows, top first
    std::vector<int> gray; // file order, bottom row first, as the chain's BMP holds it
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const Bgr c = colour(x, y);
            samples.insert(samples.end(), {c.r, c.g, c.b});
        }
    for (int y = H - 1; y >= 0; --y)
        for (int x = 0; x < W; ++x) {
            const Bgr c = colour(x, y);
            unsigned char g;
            RGB2Gray(&g, c.b, c.g, c.r, Typical);
            gray.push_back(g);
        }
    const std::vector<int> reference = BoxReference(gray, W, H, w, h);

    TempDir dir;
    WritePng(dir.file("logo.png"), W, H, PNG_COLOR_TYPE_RGB, 8, samples);
    char previous[4096];
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(chdir(dir.path().c_str()), 0); // the intermediate file goes there
    setUsedOtsu(false);
    OneBitDllsetFitWidth(w);
    for (int threshold : {128, 150, 200, 240, 255}) {
        gThreshHold = static_cast<unsigned char>(threshold);
        const OneBit out = Convert(dir.file("logo.png"), dir.file("out.bmp"));
        ASSERT_EQ(out.result, 1);
        ASSERT_EQ(out.width, w);
        ASSERT_EQ(out.height, h);
        int mismatches = 0;
        for (int y = 0; y < h && mismatches == 0; ++y)
            for (int x = 0; x < w && mismatches == 0; ++x)
                if (out.white(x, y) != (reference[y * w + x] >= threshold)) {
                    ++mismatches;
                    ADD_FAILURE() << "threshold " << threshold << ": first different dot (" << x
                                  << ", " << y << "), reference gray " << reference[y * w + x];
                }
    }
    ASSERT_EQ(chdir(previous), 0);
}

TEST(FitToPaper, ALargePhotoIsScaledAndDitheredInBoundedMemory) {
    // 5000 x 5000 gray JPEG fitted to 576 dots: a few rows and the 1-bit output (42 kB).
#if defined(__SANITIZE_ADDRESS__)
    constexpr long kBoundKb = 128 * 1024;
#else
    constexpr long kBoundKb = 16 * 1024;
#endif
    constexpr int kSide = 5000;
    TempDir dir;
    WriteJpeg(dir.file("big.jpg"), kSide, kSide, 1, Bytes(size_t{kSide} * kSide, 0x80));
    for (const Method& m : kDitherMethods) {
        const ChildOutcome child = RunInChild(
            [&] {
                if (chdir(dir.path().c_str()) != 0) return 2;
                OneBitDllsetDitherMethod(m.value);
                OneBitDllsetFitWidth(576);
                const OneBit out = Convert(dir.file("big.jpg"), dir.file("out.bmp"));
                return out.result == 1 && out.width == 576 && out.height == 576 &&
                               std::abs(out.whiteShare(0, 576) - 128.0 / 255) < 0.01
                           ? 0
                           : 1;
            },
            60000);
        EXPECT_TRUE(child.finished && child.exitCode == 0) << m.name << ": " << child.Describe();
        EXPECT_LT(child.peakRssKb, kBoundKb) << m.name << ": " << child.Describe();
    }
}

TEST(Settings, DitherMethodAndFitWidthDefaultsAndSetters) {
    EXPECT_EQ(gDitherMethod, DitherThreshold);
    EXPECT_EQ(gFitWidth, 0u);
    struct Case {
        int set;
        DitherMethod stored;
    };
    const Case cases[] = {{1, DitherFloydSteinberg},      {2, DitherAtkinson},
                          {3, DitherFloydSteinbergRows},  {4, DitherFloydSteinbergRows},
                          {-1, DitherFloydSteinbergRows}, {0, DitherThreshold}};
    for (const Case& c : cases) { // values other than 0 to 3 are ignored
        OneBitDllsetDitherMethod(c.set);
        EXPECT_EQ(gDitherMethod, c.stored) << c.set;
    }
    OneBitDllsetFitWidth(384);
    EXPECT_EQ(gFitWidth, 384u);
    setFitWidth(0);
    EXPECT_EQ(gFitWidth, 0u);
    // A value written directly that names no method thresholds: the default bytes.
    const Bytes picture = GrayBmp(16, 4, [](int x, int) { return 16 * x; });
    const OneBit byDefault = ConvertBmp(picture);
    gDitherMethod = static_cast<DitherMethod>(9);
    EXPECT_TRUE(ConvertBmp(picture).file == byDefault.file);
}

// Floyd-Steinberg rows side by side in the lanes of a vector (8, and 16 where the processor has
// AVX2) against one row after the other, bit for bit: random grays (half the pixels of every
// kind), a ramp, a mid gray; widths that end inside a byte, shorter than the rows' stagger, and
// a receipt's; the leftover rows one at a time.
TEST(ErrorDiffusion, RowsSideBySideGiveTheDotsOfOneRowAfterTheOther) {
    std::vector<int> counts = {kDiffusionRows};
    if (FloydSteinbergGroupRows() == kMostDiffusionRows) counts.push_back(kMostDiffusionRows);
    uint32_t seed = 12345;
    auto next = [&seed] { return seed = seed * 1103515245 + 12345, (seed >> 16) & 0xFF; };
    std::vector<int> widths;
    for (int w = 1; w <= 40; ++w)
        widths.push_back(w);
    widths.insert(widths.end(), {63, 64, 65, 577});
    for (int count : counts)
        for (int width : widths)
            for (int kind = 0; kind < 3; ++kind) {
                const int height = 2 * count + 3;
                Bytes gray(static_cast<size_t>(width) * height);
                for (size_t i = 0; i < gray.size(); ++i)
                    gray[i] = static_cast<uint8_t>(kind == 0 ? next() : kind == 1 ? i * 7 : 128);
                const size_t bytes = static_cast<size_t>(width + 31) / 32 * 4;
                Bytes one(bytes * height), side(bytes * height);
                ErrorDiffusion single(DitherFloydSteinbergRows, width);
                for (int y = 0; y < height; ++y)
                    single.row(&gray[static_cast<size_t>(y) * width], &one[y * bytes]);
                // The shared error row of FloydSteinbergRowGroup, with its two spare entries.
                std::vector<int32_t> errors(static_cast<size_t>(width) + 4);
                std::vector<unsigned char> scratch(FloydSteinbergScratchBytes(width));
                int y = 0;
                for (; y + count <= height; y += count) {
                    const unsigned char* rows[kMostDiffusionRows];
                    unsigned char* outs[kMostDiffusionRows];
                    for (int k = 0; k < count; ++k) {
                        rows[k] = &gray[static_cast<size_t>(y + k) * width];
                        outs[k] = &side[(y + k) * bytes];
                    }
                    FloydSteinbergRowGroup(count, rows, errors.data() + 2, width, outs,
                                           scratch.data());
                }
                for (; y < height; ++y) { // the leftovers through the carry of one row
                    FloydSteinbergCarry carry;
                    unsigned char* out = &side[y * bytes];
                    for (int x = 0; x < width; ++x)
                        if (carry.pixel<1>(&gray[static_cast<size_t>(y) * width], errors.data() + 2,
                                           x))
                            out[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
                    errors[static_cast<size_t>(width) + 1] = carry.open;
                }
                EXPECT_EQ(Hex(side), Hex(one))
                    << count << " rows at once, width " << width << ", kind " << kind;
            }
}

} // namespace
