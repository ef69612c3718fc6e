// Bicubic resize of the BMP image record and the resize command driven by its settings or its
// dialogue.
#include "bmp_record_fixture.h"
#include "bmp_resize.h"
#include "conversion_settings.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace {

// A record holding `picture`, read from a 24-bit file as the command does.
BmpRecordPtr RecordOf(const Picture& picture) {
    TempDir dir;
    std::string path = dir.file("in.bmp");
    WriteFileBytes(path, Bmp24(picture));
    BmpRecordPtr rec = NewBmpRecord();
    EXPECT_EQ(readBMP(rec.get(), path.data()), 0);
    return rec;
}

// w x h pixels, each distinct: red = row, green = column, blue = 7.
Picture Numbered(int w, int h) {
    Picture picture(h, std::vector<uint32_t>(w));
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c)
            picture[r][c] = static_cast<uint32_t>(r << 16 | c << 8 | 7);
    return picture;
}

TEST(BmpResizeKernel, WeightsOfTheCubicWithAMinusAQuarter) {
    // Values from the two polynomials; 0.25 and 1.25 worked by hand.
    const struct {
        double x, weight;
    } cases[] = {
        {0.0, 1.0},      {1.0, 0.0},       {2.0, 0.0}, {0.5, 0.53125},     {1.5, -0.03125},
        {-0.5, 0.53125}, {-1.5, -0.03125}, {2.5, 0.0}, {0.25, 0.85546875}, {1.25, -0.03515625},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(_getSX(c.x), c.weight) << "x = " << c.x;
    for (double f : {0.5, 0.25, 0.8}) {
        double sum = _getSX(f + 1) + _getSX(f) + _getSX(1 - f) + _getSX(2 - f);
        EXPECT_NEAR(sum, 1.0, 1e-12) << "fraction " << f;
    }
}

TEST(BmpResizeZoom, GridPointsCopyTheirSourcePixels) {
    const struct {
        int side;
        double zoom;
        int newSide;
        int outStep, srcStep; // output (i, j) * outStep copies source (i, j) * srcStep
    } cases[] = {
        {3, 2.0, 6, 2, 1}, // output (2i, 2j) = source (i, j)
        {5, 0.5, 3, 1, 2}, // 2.5 + 0.5 truncates to 3; output (i, j) = source (2i, 2j)
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.side);
        Picture picture = Numbered(c.side, c.side);
        BmpRecordPtr rec = RecordOf(picture);
        ASSERT_EQ(threeOrderZoom_2(rec.get(), c.zoom, c.zoom), 0);
        EXPECT_EQ(rec->infoHeader->biWidth, c.newSide);
        EXPECT_EQ(rec->infoHeader->biHeight, c.newSide);
        for (int i = 0; i * c.outStep < c.newSide; ++i)
            for (int j = 0; j * c.outStep < c.newSide; ++j)
                EXPECT_EQ(PixelOf(rec.get(), i * c.outStep, j * c.outStep),
                          picture[i * c.srcStep][j * c.srcStep])
                    << "output (" << i * c.outStep << ", " << j * c.outStep << ")";
    }
}

TEST(BmpResizeZoom, InterpolatedPixels) {
    // Gray pictures; expectations worked by hand from the weights (-1/32, 17/32, 17/32, -1/32)
    // for a fraction of 0.5 and (0, 1, 0, 0) for 0, clamping the running sums after each column.
    const auto g = [](std::vector<uint32_t> levels) {
        for (uint32_t& v : levels)
            v = Gray(v);
        return levels;
    };
    const Picture stepRow = {g({0, 0, 0, 0}), g({100, 100, 200, 200}), g({250, 250, 250, 250})};
    const Picture whiteRow = {g({0, 0, 0, 0}), g({255, 255, 255, 255}), g({0, 0, 0, 0})};
    const Picture ramp = {g({10, 100, 200})};
    const Picture column = {g({10}), g({100}), g({200})};
    const Picture uniform(3, g({80, 80, 80}));
    const struct {
        const char* name;
        const Picture& picture;
        double zx, zy;
        int row, column;
        uint32_t level;
    } cases[] = {
        // 1. Along rows only: output (1, 3) mixes columns 0-3 of source row 1 alone:
        //    0 (-3.125 clamped), 53.125, 159.375, 153.125 (150 if clamped only at the end).
        {"rows only, low clamp", stepRow, 2, 1, 1, 3, 153},
        // 2. Running sum 270.9 is clamped to 255 before the last column takes 7.97 off.
        {"rows only, high clamp", whiteRow, 2, 1, 1, 3, 247},
        // 3. Left edge: column -1 takes column 0 (10, 10, 100, 200).
        {"left edge", ramp, 2, 1, 0, 1, 52},
        // 4. Right edge: columns 3 and 4 take column 2 (100, 200, 200, 200).
        {"right edge", ramp, 2, 1, 0, 5, 206},
        // 5. First row edge, along columns: row -1 takes row 0 (10, 10, 100, 200) = 51.875.
        {"first row edge", column, 1, 2, 1, 0, 51},
        // 6. A uniform 80 gives 82 in the last corner, its outer slots taken from the edges:
        //    0 (-2.5 clamped), 42.5, 85, 82.5.
        {"corner of a uniform picture", uniform, 2, 2, 5, 5, 82},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BmpRecordPtr rec = RecordOf(c.picture);
        ASSERT_EQ(threeOrderZoom_2(rec.get(), c.zx, c.zy), 0);
        EXPECT_EQ(PixelOf(rec.get(), c.row, c.column), Gray(c.level));
    }
}

TEST(BmpResizeZoom, RefusedFactorsAndExplicitSizesLeaveTheRecordUntouched) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        double zx, zy;
    } refused[] = {{-1, 1}, {1, -0.5}, {nan, 1}, {1, nan}, {2000, 1}, {1, inf}};
    const Picture picture = Numbered(3, 3);
    for (const auto& c : refused) {
        SCOPED_TRACE(testing::Message() << c.zx << ", " << c.zy);
        BmpRecordPtr rec = RecordOf(picture);
        EXPECT_EQ(threeOrderZoom_2(rec.get(), c.zx, c.zy), -1);
        EXPECT_EQ(rec->infoHeader->biWidth, 3);
        EXPECT_EQ(rec->infoHeader->biHeight, 3);
        for (int r = 0; r < 3; ++r)
            for (int col = 0; col < 3; ++col)
                EXPECT_EQ(PixelOf(rec.get(), r, col), picture[r][col]);
    }
    BmpRecordPtr rec = RecordOf(picture);
    EXPECT_EQ(threeOrderZoom_1(rec.get(), 6, 6), -1);
    EXPECT_EQ(rec->infoHeader->biWidth, 3);
    EXPECT_EQ(PixelOf(rec.get(), 2, 2), picture[2][2]);

    // The widest result the record holds is accepted.
    BmpRecordPtr wide = RecordOf(Numbered(2, 1));
    ASSERT_EQ(threeOrderZoom_2(wide.get(), 2000, 1), 0);
    EXPECT_EQ(wide->infoHeader->biWidth, 4000);
}

TEST(BmpResizeZoom, FactorZeroSavesHeadersWithoutRows) {
    TempDir dir;
    BmpRecordPtr rec = RecordOf(Numbered(3, 3));
    ASSERT_EQ(threeOrderZoom_2(rec.get(), 0, 1), 0);
    std::string out = dir.file("out.bmp");
    ASSERT_EQ(savePicture(rec.get(), out.data()), 0);
    Bytes saved = ReadFileBytes(out);
    EXPECT_EQ(saved.size(), 54u);
    EXPECT_EQ(FieldU32(saved, kBiWidth), 0u);
    EXPECT_EQ(FieldU32(saved, kBiHeight), 3u);
    EXPECT_EQ(FieldU32(saved, kBiSizeImage), 0u);
}

// A 3 x 3 source whose file goes on past its rows, so that a copy and a re-save differ; longer
// than two copy chunks.
struct CommandFiles {
    TempDir dir;
    std::string src = dir.file("src.bmp");
    std::string dst = dir.file("dst.bmp");
    Bytes source;
    Bytes resaved; // the same picture as the writer saves it

    explicit CommandFiles(int depth = 24) {
        Picture picture = Numbered(3, 3);
        if (depth == 24) {
            source = Concat({Bmp24(picture), Bytes(2500, 0xEE)});
            resaved = BmpFile({24, 3, 3, {}, Rows24(picture, 0x0A)});
        } else {
            source = BmpFile({depth, 3, 3, {}, Bytes(24, 0x11)});
        }
        WriteFileBytes(src, source);
    }
};

void SetResizeSettings(uint32_t w, uint32_t h, double zx, double zy, unsigned char noResize) {
    ResizeWidth = w;
    ResizeHeight = h;
    ResizezoomX = zx;
    ResizezoomY = zy;
    DoNoResizeg = noResize;
}

enum class Outcome { Nothing, Copy, Resaved, Zoomed6x6 };

void ExpectOutcome(const CommandFiles& files, Outcome outcome) {
    switch (outcome) {
    case Outcome::Nothing:
        EXPECT_FALSE(FileExists(files.dst));
        break;
    case Outcome::Copy:
        EXPECT_EQ(ReadFileBytes(files.dst), files.source);
        break;
    case Outcome::Resaved:
        EXPECT_EQ(Hex(ReadFileBytes(files.dst)), Hex(files.resaved));
        break;
    case Outcome::Zoomed6x6: {
        Bytes out = ReadFileBytes(files.dst);
        ASSERT_EQ(out.size(), 54u + 6 * 20);
        EXPECT_EQ(FieldU32(out, kBiWidth), 6u);
        EXPECT_EQ(FieldU32(out, kBiHeight), 6u);
        EXPECT_EQ(FieldU16(out, kBiBitCount), 24u);
        break;
    }
    }
}

TEST(BmpResizeCommand, SettingsChooseTheAction) {
    const struct {
        const char* name;
        uint32_t w, h;
        double zx, zy;
        unsigned char noResize;
        int result;
        Outcome outcome;
    } cases[] = {
        {"explicit size is not provided", 200, 100, 0, 0, 0, 0, Outcome::Nothing},
        {"zoom by factors", 0, 0, 2, 2, 0, 1, Outcome::Zoomed6x6},
        {"negative factor", 0, 0, -1, 1, 0, 0, Outcome::Nothing},
        {"no resize: byte-for-byte copy", 0, 0, 0, 0, 1, 1, Outcome::Copy},
        {"factors 1 with no resize: saved again", 0, 0, 1, 1, 1, 1, Outcome::Resaved},
        {"width alone: saved again", 100, 0, 0, 0, 0, 1, Outcome::Resaved},
        {"one factor alone: saved again", 0, 0, 0, 2, 0, 1, Outcome::Resaved},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CommandFiles files;
        SetResizeSettings(c.w, c.h, c.zx, c.zy, c.noResize);
        EXPECT_EQ(BmpResize(files.src.c_str(), files.dst.c_str()), c.result);
        ExpectOutcome(files, c.outcome);
        // The command only reads its settings.
        EXPECT_EQ(ResizeWidth, c.w);
        EXPECT_EQ(DoNoResizeg, c.noResize);
    }
}

TEST(BmpResizeCommand, SourcesThatGiveNoPicture) {
    {
        // 16 bits: read without pixels and nothing written, so the command fails.
        CommandFiles files(16);
        for (double zoom : {2.0, 1.0}) {
            SetResizeSettings(0, 0, zoom, zoom, zoom == 1.0);
            EXPECT_EQ(BmpResize(files.src.c_str(), files.dst.c_str()), 0);
            EXPECT_FALSE(FileExists(files.dst));
        }
    }
    {
        // A depth of 4 is refused by the reader, even for a copy.
        CommandFiles files(4);
        SetResizeSettings(0, 0, 0, 0, 1);
        EXPECT_EQ(BmpResize(files.src.c_str(), files.dst.c_str()), 0);
        EXPECT_FALSE(FileExists(files.dst));
    }
    TempDir dir;
    SetResizeSettings(0, 0, 2, 2, 0);
    testing::internal::CaptureStdout();
    EXPECT_EQ(BmpResize(dir.file("missing.bmp").c_str(), dir.file("out.bmp").c_str()), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "open fail");
}

const char kMenu[] = " direct  width and height  you want resize the bitmap please input 1 \n"
                     "input the times of the orgin   width and height  you want resize the bitmap "
                     "please input 2 \n"
                     " keep the orgin size  please input  3 \n";
const char kAskSizes[] = "input you the height\n...input you the width...\n";
const char kAskZooms[] = "input zoom width times \n input zoom height  times \n ";

TEST(BmpResizeCommand, DialogueOnTheStandardStreams) {
    const struct {
        const char* answers;
        int result;
        Outcome outcome;
        std::string shown;
    } cases[] = {
        {"1\n10\n20\n", 0, Outcome::Nothing, std::string(kMenu) + kAskSizes},
        {"2\n2\n2\n", 1, Outcome::Zoomed6x6, std::string(kMenu) + kAskZooms},
        {"2\n-1\n1\n", 0, Outcome::Nothing, std::string(kMenu) + kAskZooms},
        {"3\n", 1, Outcome::Copy, kMenu},
        {"7\n", 1, Outcome::Resaved, kMenu},
        // Unreadable answers: no loop, no crash.
        {"yes\n", 1, Outcome::Resaved, kMenu},
        {"", 1, Outcome::Resaved, kMenu},
        {"2\nwide\n", 0, Outcome::Nothing, std::string(kMenu) + "input zoom width times \n "},
        {"1\n", 0, Outcome::Nothing, std::string(kMenu) + "input you the height\n..."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "answers \"" << c.answers << "\"");
        CommandFiles files;
        std::string in = files.dir.file("answers.txt"), out = files.dir.file("shown.txt");
        WriteFileText(in, c.answers);
        std::string command = std::string(ORVEL_TEST_BIN_DIR) + "/bmp_resize_dialogue '" +
                              files.src + "' '" + files.dst + "' < '" + in + "' > '" + out + "'";
        int status = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), c.result);
        ExpectOutcome(files, c.outcome);
        Bytes shown = ReadFileBytes(out);
        EXPECT_EQ(std::string(shown.begin(), shown.end()), c.shown);
    }
}

} // namespace
