// Pictures over the stand-in printer: GS v 0 bytes from 1-bit BMP files, refusals sending
// nothing, the FS q definition and FS p, the per-link sending, the conversion through
// libmonobmp, and SIGTERM ignored after the first bitmap print.
#include "connection/link_state.h"
#include "image_fixtures.h"
#include "orvelprintsdk.h"
#include "stand_in_printer.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <png.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Rows are given as stored in the file: bottom row first, each padded to a multiple of 4 bytes.
Bytes OneBitFile(int width, int height, bool darkFirst, const Bytes& rows,
                 uint32_t colourCount = 0) {
    return MakeBmp(width, height, 1, darkFirst ? kDarkFirstPalette : kLightFirstPalette, rows,
                   colourCount);
}

// The marker command sent after a refusal: whatever arrived before it was sent by the refusal.
const Bytes kMarker = {FS, 0x70, 0x07, 0x30};

class Bitmaps : public testing::Test {
  protected:
    void SetUp() override {
        // The device name has to be set first, because SetInit opens the link with it.
        SetDevname(2, printer_.path().c_str(), 0);
        ASSERT_EQ(SetInit(), 0);
    }
    void TearDown() override { SetClose(); }
    std::string write(const std::string& name, const Bytes& content) {
        WriteFileBytes(dir_.file(name), content);
        return dir_.file(name);
    }
    // Waits for at least count bytes, then takes everything that has arrived and clears the
    // printer for the next step. Surplus bytes already received are returned too and make the
    // caller's comparison fail.
    Bytes receive(size_t count) {
        EXPECT_TRUE(printer_.waitForBytes(count));
        Bytes got = printer_.received();
        printer_.clear();
        return got;
    }
    // Sends the marker and returns what arrived before it.
    Bytes receivedBeforeMarker() {
        // That nothing was sent can't be shown by waiting for it. The link keeps its order, so
        // once the marker has arrived, anything the refused call sent is in front of it.
        PrintNvbmp(7, 0);
        EXPECT_TRUE(printer_.waitForBytes(kMarker.size()));
        Bytes got = printer_.received();
        printer_.clear();
        // With fewer bytes than a marker there is nothing to cut off, and the subtraction below
        // would reach before the start of the buffer.
        if (got.size() < kMarker.size()) return got;
        return Bytes(got.begin(), got.end() - kMarker.size());
    }

    StandInPrinter printer_;
    TempDir dir_;
};

// Goes from file to printer: the raster rows must arrive behind a GS v 0 head giving 4 bytes per
// row and the row count. In the last case the dark-first bytes FF 80 become 00 7F, and the mask
// for width 10 leaves 00 40.
TEST_F(Bitmaps, PrintDiskbmpfileSendsMaskedRasterRows) {
    struct Case {
        const char* what;
        Bytes file;
        Bytes command;
    };
    const Case cases[] = {
        {"8 x 2 dark-first", OneBitFile(8, 2, true, {0x80, 0, 0, 0, 0x40, 0, 0, 0}),
         GsV0(4, 2, {0xBF, 0, 0, 0, 0x7F, 0, 0, 0})},
        {"8 x 2 dark-first, colour count set",
         OneBitFile(8, 2, true, {0x80, 0, 0, 0, 0x40, 0, 0, 0}, 2),
         GsV0(4, 2, {0xBF, 0, 0, 0, 0x7F, 0, 0, 0})},
        {"8 x 2 light-first, colour count clear",
         OneBitFile(8, 2, false, {0x80, 0, 0, 0, 0x40, 0, 0, 0}),
         GsV0(4, 2, {0x40, 0, 0, 0, 0x80, 0, 0, 0})},
        {"8 x 2 light-first, colour count set",
         OneBitFile(8, 2, false, {0x80, 0, 0, 0, 0x40, 0, 0, 0}, 2),
         GsV0(4, 2, {0x40, 0, 0, 0, 0x80, 0, 0, 0})},
        {"width 10 dark-first", OneBitFile(10, 1, true, {0xC0, 0x40, 0, 0}),
         GsV0(4, 1, {0x3F, 0x80, 0, 0})},
        {"width 10 light-first, stray bits in unused bits and padding",
         OneBitFile(10, 1, false, {0xC0, 0x7F, 0xFF, 0x01}, 2), GsV0(4, 1, {0xC0, 0x40, 0, 0})},
        {"width 10 dark-first, stray bits", OneBitFile(10, 1, true, {0xFF, 0x80, 0x00, 0x00}, 2),
         GsV0(4, 1, {0x00, 0x40, 0, 0})},
    };
    // Each pass overwrites the same file and empties the printer, so a case sees just its own
    // bytes.
    for (const Case& c : cases) {
        ASSERT_EQ(PrintDiskbmpfile(write("p.bmp", c.file).c_str()), 0) << c.what;
        EXPECT_EQ(Hex(receive(c.command.size())), Hex(c.command)) << c.what;
    }
    // The SDK's global header keeps the first 54 bytes of the latest file. Index 6 is the last
    // case, so it has to move when cases are added at the end.
    EXPECT_EQ(Bytes(header, header + 54), Bytes(cases[6].file.begin(), cases[6].file.begin() + 54))
        << "the header of the file read last";
}

// A refusal is reported as 1 and must happen before the first byte is sent, since a printer that
// has received a head would take whatever follows as picture data.
TEST_F(Bitmaps, RefusedFilesSendNothing) {
    Bytes good = OneBitFile(8, 2, true, Bytes(8, 0));
    Bytes wrongSignature = good;
    wrongSignature[1] = 0x41;
    struct Case {
        const char* what;
        std::string path;
    };
    const Case cases[] = {
        {"missing", dir_.file("missing.bmp")},
        {"53 bytes", write("short.bmp", Bytes(good.begin(), good.begin() + 53))},
        {"42 41", write("sig.bmp", wrongSignature)},
        {"rows cut short", write("cut.bmp", Bytes(good.begin(), good.end() - 1))},
        {"depth 24", write("d24.bmp", MakeBmp(1, 1, 24, {}, Bytes(4, 0)))},
        {"zero height", write("h0.bmp", OneBitFile(8, 0, true, Bytes(4, 0)))},
        {"negative width", write("w.bmp", OneBitFile(-8, 1, true, Bytes(4, 0)))},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PrintDiskbmpfile(c.path.c_str()), 1) << c.what;
        EXPECT_EQ(Hex(receivedBeforeMarker()), "") << c.what;
    }
    EXPECT_EQ(PrintDiskbmpfile(nullptr), 1);
}

// The mode is forced into the range 48 to 51, the characters '0' to '3': 0, 47 and -5 become 30,
// 52 and 99 become 33, and 49 passes as 31. Image 259 is 0x103 and goes out as 03.
TEST_F(Bitmaps, PrintNvbmpModeRule) {
    struct Case {
        int image, mode;
        Bytes command;
    };
    const Case cases[] = {
        {1, 0, {FS, 0x70, 0x01, 0x30}},    {1, 99, {FS, 0x70, 0x01, 0x33}},
        {2, 49, {FS, 0x70, 0x02, 0x31}},   {1, 47, {FS, 0x70, 0x01, 0x30}},
        {1, 51, {FS, 0x70, 0x01, 0x33}},   {1, 52, {FS, 0x70, 0x01, 0x33}},
        {259, -5, {FS, 0x70, 0x03, 0x30}}, // low byte of the number, unchecked
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PrintNvbmp(c.image, c.mode), 0);
        EXPECT_EQ(Hex(receive(4)), Hex(c.command)) << c.image << " " << c.mode;
    }
}

// A 16 x 10 dark-first image whose row r (from the top) has dot r printed.
Bytes Diagonal16x10() {
    Bytes rows;
    for (int y = 9; y >= 0; --y) { // bottom row first; a 0 bit is the dark entry
        // The padding bytes are 0, which is dark in this palette. Unless they are masked, columns
        // 16 to 31 would print and the column data below would not match.
        Bytes row = {0xFF, 0xFF, 0x00, 0x00};
        // Clears the one dot of this row: row 9 gets FF BF, leaving dot 9 dark.
        row[y / 8] &= static_cast<uint8_t>(~(0x80 >> (y % 8)));
        rows.insert(rows.end(), row.begin(), row.end());
    }
    return OneBitFile(16, 10, true, rows);
}

Bytes Diagonal16x10Columns() {
    // Two bytes for each of 32 columns. Dots 8 and 9 lie in the second byte of their column, which
    // x / 8 selects: column 9 is byte 19 with value 0x40.
    Bytes columns(64, 0);
    for (int x = 0; x < 10; ++x)
        columns[x * 2 + x / 8] = static_cast<uint8_t>(0x80 >> (x % 8));
    return columns;
}

// GetBMPBuffer returns the number of column bytes and reports both sizes in units of eight dots: 4
// for the 32 padded columns and 2 for the ten rows rounded up. These are also the numbers that FS
// q sends.
TEST_F(Bitmaps, GetBMPBufferColumnLayoutAndBounds) {
    std::string path = write("d.bmp", Diagonal16x10());
    // The function is not told the size of the buffer, so the caller has to provide the full 65536
    // bytes.
    std::vector<unsigned char> data(65536, 0);
    int width = 0, height = 0;
    ASSERT_EQ(GetBMPBuffer(path.data(), &width, &height, data.data()), 64);
    EXPECT_EQ(width, 4);
    EXPECT_EQ(height, 2);
    EXPECT_EQ(Hex(Bytes(data.begin(), data.begin() + 64)), Hex(Diagonal16x10Columns()));

    // A valid picture padded to one byte over 1 MiB, so the file size is its only fault. The tall
    // picture is a small enough file, but its columns exceed the 65536-byte buffer.
    Bytes big = OneBitFile(8, 1, true, Bytes(4, 0));
    big.resize(1048577, 0);
    Bytes tall = OneBitFile(576, 905, true, Bytes(72 * 905, 0xFF)); // 65664 column bytes
    for (const std::string& p :
         {write("big.bmp", big), write("tall.bmp", tall), dir_.file("missing.bmp")}) {
        // The value -7 is no possible result, so finding it afterwards proves that a failed call
        // leaves both outputs alone.
        width = height = -7;
        EXPECT_EQ(GetBMPBuffer(const_cast<char*>(p.c_str()), &width, &height, data.data()), -1)
            << p;
        EXPECT_EQ(width, -7);
        EXPECT_EQ(height, -7);
    }
}

// All pictures travel in one command: a head with the count, then for each picture its width and
// height in units of eight dots and its columns. The names are separated by semicolons and sent in
// list order.
TEST_F(Bitmaps, SetNvbmpSendsTheDefinition) {
    std::string a = write("a.bmp", Diagonal16x10());
    std::string b = write("b.bmp", OneBitFile(8, 1, false, {0xA5, 0, 0, 0}));
    std::string list = a + ";" + b;
    ASSERT_EQ(SetNvbmp(2, list.c_str()), 0);
    // The row byte 0xA5 is 10100101. A single row fills only the top bit of a column, so each
    // printed dot becomes 0x80.
    Bytes bColumns(32, 0); // one row: dots 0, 2, 5, 7 printed
    for (int x : {0, 2, 5, 7})
        bColumns[x] = 0x80;
    Bytes expected = Concat({{FS, 0x71, 0x02},
                             {0x04, 0x00, 0x02, 0x00},
                             Diagonal16x10Columns(),
                             {0x04, 0x00, 0x01, 0x00},
                             bColumns});
    EXPECT_EQ(Hex(receive(expected.size())), Hex(expected));
    // Names past the count are not read.
    ASSERT_EQ(SetNvbmp(1, (b + ";" + dir_.file("missing.bmp")).c_str()), 0);
    EXPECT_EQ(Hex(receive(3 + 4 + 32)),
              Hex(Concat({{FS, 0x71, 0x01, 0x04, 0x00, 0x01, 0x00}, bColumns})));
}

// A definition replaces what the printer has stored, so every picture must be read and measured
// before the head goes out. An error in a later picture would otherwise leave a half-sent
// definition.
TEST_F(Bitmaps, SetNvbmpRefusalsSendNothing) {
    std::string a = write("a.bmp", Diagonal16x10());
    // 576 x 904: 65088 column bytes each; three fit in 196608 bytes, four do not.
    std::string big = write("big.bmp", OneBitFile(576, 904, true, Bytes(72 * 904, 0x0F)));
    std::string four = big + ";" + big + ";" + big + ";" + big;
    std::string longList(1024, 'x');
    std::string manyNames;
    // One-letter names keep this list at 511 characters, well inside the 1023 allowed, so the
    // count is what exceeds its limit.
    for (int i = 0; i < 256; ++i)
        manyNames += (i ? ";" : "") + std::string("a");
    struct Case {
        const char* what;
        int count;
        std::string list;
    };
    const Case cases[] = {
        {"count 0", 0, a},
        {"negative count", -1, a},
        {"fewer names than count", 2, a},
        {"an empty name", 2, a + ";;" + a},
        {"an unreadable file", 1, dir_.file("missing.bmp")},
        {"a list over 1023 bytes", 1, longList},
        {"count over 255", 256, manyNames},
        {"a definition over 196608 bytes", 4, four},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SetNvbmp(c.count, c.list.c_str()), 1) << c.what;
        EXPECT_EQ(Hex(receivedBeforeMarker()), "") << c.what;
    }
    EXPECT_EQ(SetNvbmp(1, nullptr), 1);
}

// A Bluetooth link stood in for by a socket pair.
class BluetoothBitmaps : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sockets_), 0);
        m_iDevType = kLinkBluetooth;
        m_DevPort = sockets_[0];
        MostPerWrSize = 8192;
    }
    void TearDown() override {
        // The global is reset before the socket is closed, since the descriptor number may be
        // reused and the SDK would then write to an unrelated file.
        m_DevPort = 0;
        close(sockets_[0]);
        close(sockets_[1]);
    }
    Bytes drain() {
        Bytes got;
        unsigned char buffer[4096];
        // Non-blocking mode lets the loop end with an error once the socket is empty; a blocking
        // read would wait for ever, as the other end is still open. This relies on the print
        // having written everything before it returns.
        fcntl(sockets_[1], F_SETFL, O_NONBLOCK);
        ssize_t n;
        while ((n = read(sockets_[1], buffer, sizeof buffer)) > 0)
            got.insert(got.end(), buffer, buffer + n);
        return got;
    }
    int sockets_[2] = {-1, -1};
    TempDir dir_;
};

// The first byte of each row is its number in file order. The print turns the rows over, so the
// raster starts with row 24 and ends with row 0.
Bytes RowsOf(int count) {
    Bytes rows;
    for (int r = 0; r < count; ++r)
        rows.insert(rows.end(), {uint8_t(r), 0, 0, 0});
    return rows;
}

// On Bluetooth the stored device name decides how a picture is sent. For this name, 25 rows become
// commands of 10, 10 and 5 rows, each with a head of its own.
TEST_F(BluetoothBitmaps, Qbx310GetsTenRowBandsWithPauses) {
    StoreDevName("QBX-310");
    const std::string path = dir_.file("t.bmp");
    WriteFileBytes(path, OneBitFile(8, 25, false, RowsOf(25)));
    auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(PrintDiskbmpfile(path.c_str()), 0);
    auto elapsed = std::chrono::steady_clock::now() - start;
    // Only a lower bound is checked, so a slow machine can't make the test fail.
    EXPECT_GE(elapsed, std::chrono::milliseconds(3 * 120)); // a pause after every band
    Bytes raster;
    for (int r = 24; r >= 0; --r)
        raster.insert(raster.end(), {uint8_t(r), 0, 0, 0});
    // A band of 10 rows is 40 bytes, hence the cuts at 40 and 80.
    Bytes expected = Concat({GsV0(4, 10, Bytes(raster.begin(), raster.begin() + 40)),
                             GsV0(4, 10, Bytes(raster.begin() + 40, raster.begin() + 80)),
                             GsV0(4, 5, Bytes(raster.begin() + 80, raster.end()))});
    EXPECT_EQ(Hex(drain()), Hex(expected));
}

// With any other name tried here the picture goes out in one command, and a picture definition is
// refused.
TEST_F(BluetoothBitmaps, OtherPrintersGetOneCommandAndNoNvDefinition) {
    StoreDevName("Other-58");
    const std::string path = dir_.file("t.bmp");
    WriteFileBytes(path, OneBitFile(8, 25, false, RowsOf(25)));
    ASSERT_EQ(PrintDiskbmpfile(path.c_str()), 0);
    Bytes raster;
    for (int r = 24; r >= 0; --r)
        raster.insert(raster.end(), {uint8_t(r), 0, 0, 0});
    // This empties the socket, so the last drain sees only what SetNvbmp sent.
    EXPECT_EQ(Hex(drain()), Hex(GsV0(4, 25, raster)));
    EXPECT_EQ(SetNvbmp(1, path.c_str()), 1);
    EXPECT_EQ(drain(), Bytes());
}

// Names starting with a dot are skipped, which removes the entries for the folder itself and its
// parent. A folder that can't be opened gives an empty list.
std::vector<std::string> FilesIn(const std::string& dir) {
    std::vector<std::string> names;
    DIR* d = opendir(dir.c_str());
    while (dirent* e = d ? readdir(d) : nullptr)
        if (e->d_name[0] != '.') names.push_back(e->d_name);
    if (d) closedir(d);
    return names;
}

// TMPDIR and the working directory pointed at fresh folders while a conversion test runs, and
// set back on every path, so later tests in the process find them as they were.
class ConversionFolders {
  public:
    ConversionFolders() {
        const char* tmpdir = getenv("TMPDIR");
        hadTmpdir_ = tmpdir != nullptr;
        // The text is copied because a later setenv may invalidate the pointer from getenv.
        if (hadTmpdir_) tmpdir_ = tmpdir;
        // An empty string records that the old folder is unknown, and the destructor then doesn't
        // try to return to it.
        if (getcwd(previous_, sizeof previous_) == nullptr) previous_[0] = '\0';
        // ASSERT macros can't be used in a constructor, so a failed change is recorded and the
        // test carries on.
        if (chdir(work.path().c_str()) != 0) ADD_FAILURE() << "chdir " << work.path();
        useTemporaryFolder(temporary.path());
    }
    ~ConversionFolders() {
        // The destructor's body runs before the members are destroyed, so the process has left the
        // work folder by the time work goes away.
        if (previous_[0] != '\0' && chdir(previous_) != 0) ADD_FAILURE() << "chdir back";
        if (hadTmpdir_)
            setenv("TMPDIR", tmpdir_.c_str(), 1);
        else
            unsetenv("TMPDIR");
    }
    void useTemporaryFolder(const std::string& path) { setenv("TMPDIR", path.c_str(), 1); }
    TempDir temporary, work;

  private:
    char previous_[4096];
    bool hadTmpdir_ = false;
    std::string tmpdir_;
};

// Compares PrintDiskimgfile with its two steps done by hand, so the test holds whatever rule the
// converter uses to turn colours into dots. The picture is a 12 x 3 pattern of black diagonals on
// white.
TEST_F(Bitmaps, PrintDiskimgfileSendsWhatThePrintOfTheConvertedFileSends) {
    ConversionFolders folders;
    const TempDir& temporary = folders.temporary;
    const TempDir& work = folders.work;

    Bytes samples;
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 12; ++x) {
            uint8_t v = (x + y) % 3 == 0 ? 0 : 255;
            samples.insert(samples.end(), {v, v, v});
        }
    const std::string png = dir_.file("p.png");
    WritePng(png, 12, 3, PNG_COLOR_TYPE_RGB, 8, samples);

    // The reference: the same conversion by hand, then PrintDiskbmpfile.
    std::string library = std::string(ORVEL_LIB_DIR) + "/libmonobmp.so";
    // RTLD_LOCAL keeps the converter's symbols out of the global scope, so this load can't change
    // how the SDK finds them.
    void* monobmp = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(monobmp, nullptr);
    // The name must match the exported symbol letter for letter, or dlsym returns null.
    auto convert = reinterpret_cast<int (*)(const char*, const char*)>(
        dlsym(monobmp, "OneBitDllOneBitImgConvet"));
    ASSERT_NE(convert, nullptr);
    const std::string reference = dir_.file("ref.bmp");
    // The converter reports success with 1, whereas the SDK functions use 0.
    ASSERT_EQ(convert(png.c_str(), reference.c_str()), 1);
    dlclose(monobmp);
    ASSERT_EQ(PrintDiskbmpfile(reference.c_str()), 0);
    // Twelve dots pad to 4 bytes, so the command is an 8-byte head and 3 rows of 4 bytes, 20 in
    // all.
    Bytes expected = receive(8 + 4 * 3);

    ASSERT_EQ(PrintDiskimgfile(png.c_str()), 0);
    EXPECT_EQ(Hex(receive(expected.size())), Hex(expected));
    EXPECT_EQ(FilesIn(temporary.path()), std::vector<std::string>()) << "temporary file left";
    // The working folder is checked too, because a file created with a relative name would end up
    // there and not in TMPDIR.
    EXPECT_EQ(FilesIn(work.path()), std::vector<std::string>()) << "intermediate file left";

    // Not a picture: nothing sent, nothing left.
    EXPECT_EQ(PrintDiskimgfile(write("text.txt", TextBytes("hello")).c_str()), 1);
    EXPECT_EQ(Hex(receivedBeforeMarker()), "");
    EXPECT_EQ(FilesIn(temporary.path()), std::vector<std::string>());
    EXPECT_EQ(PrintDiskimgfile(nullptr), 1);
}

// Covers two failures around the conversion: one after the converted file exists, and one where it
// can't be created.
TEST_F(Bitmaps, PrintDiskimgfileRemovesItsTemporaryFileOnEveryPath) {
    ConversionFolders folders;
    const std::string picture = write("p.bmp", OneBitFile(8, 1, true, Bytes(4, 0)));
    struct Case {
        const char* what;
        std::string temporaryFolder;
        bool linkOpen;
    };
    const Case cases[] = {
        {"converted, then the print fails on a closed link", folders.temporary.path(), false},
        {"temporary folder missing: nothing converted", folders.temporary.file("missing"), true},
    };
    for (const Case& c : cases) {
        folders.useTemporaryFolder(c.temporaryFolder);
        if (!c.linkOpen) SetClose();
        EXPECT_EQ(PrintDiskimgfile(picture.c_str()), 1) << c.what;
        // The link has to be open again before the marker can be sent, and the same goes for the
        // next case.
        if (!c.linkOpen) {
            ASSERT_EQ(SetInit(), 0);
        }
        EXPECT_EQ(Hex(receivedBeforeMarker()), "") << c.what;
        // The existing folder is inspected even when TMPDIR points to a missing one, so a fallback
        // to it would be noticed.
        EXPECT_EQ(FilesIn(folders.temporary.path()), std::vector<std::string>()) << c.what;
        EXPECT_EQ(FilesIn(folders.work.path()), std::vector<std::string>()) << c.what;
    }
}

// Runs a command and returns its standard output.
std::string OutputOf(const std::string& command) {
    std::string output;
    FILE* child = popen(command.c_str(), "r");
    if (child == nullptr) return output;
    char buffer[256];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, child)) > 0)
        output.append(buffer, n);
    pclose(child);
    return output;
}

// The copied SDK sits in a folder without the converter, so the lookup must fail there although
// the library exists in the build folder. The call then reports the error and returns 1.
TEST(BitmapConverterLookup, ALibraryFolderWithoutTheConverterPrintsDlopenError) {
    // A copy of the SDK in a folder of its own looks for libmonobmp.so beside itself. It runs in
    // a child, since two copies of one library in a process are an ODR violation to ASan.
    TempDir dir;
    WriteFileBytes(dir.file("liborvelprintsdk.so"),
                   ReadFileBytes(std::string(ORVEL_LIB_DIR) + "/liborvelprintsdk.so"));
    WriteFileBytes(dir.file("p.bmp"), OneBitFile(8, 1, true, Bytes(4, 0)));
    // Existing sanitizer options are kept and the new one is appended, so it takes effect over an
    // earlier setting of the same option.
    const char* asan = getenv("ASAN_OPTIONS");
    std::string command = "ASAN_OPTIONS='" + std::string(asan ? asan : "") +
                          ":detect_odr_violation=0' " + ORVEL_TEST_BIN_DIR +
                          "/converter_lookup_probe " + dir.file("liborvelprintsdk.so") + " " +
                          dir.file("p.bmp");
    EXPECT_EQ(OutputOf(command), "dlopen error\nresult=1\n");
}

// The signal disposition belongs to the whole process, so the print and the SIGTERM happen in a
// probe program and the test runner keeps its own.
TEST(BitmapSignals, SigtermIsIgnoredAfterTheFirstBitmapPrint) {
    TempDir dir;
    WriteFileBytes(dir.file("p.bmp"), OneBitFile(8, 1, true, Bytes(4, 0)));
    WriteFileBytes(dir.file("device"), {});
    std::string program = std::string(ORVEL_TEST_BIN_DIR) + "/bitmap_sigterm_probe";
    std::string command = program + " " + dir.file("p.bmp") + " " + dir.file("device");
    FILE* child = popen(command.c_str(), "r");
    ASSERT_NE(child, nullptr);
    // Zeroed so that the comparison below has a valid, empty string when the child prints nothing.
    char line[64] = {};
    bool got = fgets(line, sizeof line, child) != nullptr;
    // The child is reaped before any check on its output can end the test.
    int status = pclose(child);
    EXPECT_TRUE(got);
    EXPECT_STREQ(line, "alive\n");
    // The exit code has a meaning only after a normal exit, so this must hold before it is read.
    ASSERT_TRUE(WIFEXITED(status)) << "ended by a signal";
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // The picture is printed to an ordinary file. Its zero row is dark in this palette, so the
    // eight real dots become FF and the padding stays 0.
    EXPECT_EQ(ReadFileBytes(dir.file("device")), GsV0(4, 1, {0xFF, 0, 0, 0}));
}

} // namespace
