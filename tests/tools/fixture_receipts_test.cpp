// Receipts made by two widely used encoder libraries (tests/tools/fixtures, with the manifest of
// what each must show): rendered, every one must list nothing it did not understand beyond what
// the library sends wrongly, decode every symbol to its data, hold every picture dot for dot,
// hold the printed text in its text view, and keep its drawer and buzzer events and cuts.
#include "json_reader.h"
#include "printed_dots.h"
#include "test_files.h"

#include <ZXing/ReadBarcode.h>
#include <ZXing/TextUtfEncoding.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

const std::string kFixtures = std::string(ORVEL_SOURCE_DIR) + "/tests/tools/fixtures/";

const JsonValue& Manifest() {
    static const JsonValue manifest = [] {
        const Bytes bytes = ReadFileBytes(kFixtures + "manifest.json");
        const std::string text(bytes.begin(), bytes.end());
        JsonValue value;
        JsonReader reader(text);
        if (!reader.Parse(&value)) value = JsonValue();
        return value;
    }();
    return manifest;
}

// What each receipt lists as not understood: only what a printer makes of bytes the library
// sends wrongly (node-thermal-printer's ESC p without its time bytes leaves a stray 01), and
// the QR model 1 symbols libzint cannot draw, named.
std::vector<std::string> ExpectedListing(const std::string& receipt) {
    if (receipt == "node-thermal-printer/drawer.bin") return {"offset 55: 01"};
    if (receipt == "receipt-printer-encoder/barcodes.bin")
        return {
            "offset 336: 1D 6B 49 0E 7B 42 43 6F 64 65 31 32 38 20 74 65 73 74 (barcode 668 dots "
            "wide, wider than the printing area: not printed)"};
    if (receipt == "node-thermal-printer/symbols_other.bin")
        return {
            "offset 102: 1D 28 6B 03 00 31 51 30 (QR model 1 symbol: libzint draws no model 1)"};
    if (receipt == "receipt-printer-encoder/symbols_qr_model1.bin")
        return {
            "offset 117: 1D 28 6B 03 00 31 51 30 (QR model 1 symbol: libzint draws no model 1)"};
    return {};
}

// Symbols a printer prints otherwise than the library means them: its data as sent, and what a
// scanner reads from the printed symbol (null: not printed at all).
struct PrinterReading {
    const char* receipt;
    const char* sent;
    const char* decoded;
} const kPrinterReadings[] = {
    // Module width 4 makes this CODE128 668 dots wide: more than the paper holds.
    {"receipt-printer-encoder/barcodes.bin", "{BCode128 test", nullptr},
    // In code set C each byte is a value 0 to 99: ASCII digits are the values 49 to 56.
    {"receipt-printer-encoder/barcodes.bin", "{C12345678", "4950515253545556"},
};

struct Rendered {
    std::vector<DotSurface> receipts;
    std::vector<std::vector<std::string>> text;
    std::vector<std::string> listing;
    std::vector<PrinterEvent> events;
};

Rendered Render(const std::string& receipt) {
    VirtualPrinter printer;
    printer.Feed(ReadFileBytes(kFixtures + receipt));
    printer.Finish();
    Rendered rendered{printer.receipts(), printer.textLines(), {}, printer.events()};
    for (const UnknownSequence& unknown : printer.unknown())
        rendered.listing.push_back(DescribeUnknown(unknown));
    return rendered;
}

// Row ranges holding printed dots, split at runs of at least four blank rows: one symbol, picture
// or text line each on these receipts.
std::vector<std::pair<int, int>> Bands(const DotSurface& paper) {
    std::vector<std::pair<int, int>> bands;
    int start = -1, blank = 0;
    for (int y = 0; y <= paper.height(); ++y) {
        bool printed = false;
        for (int x = 0; y < paper.height() && x < paper.width() && !printed; ++x)
            printed = paper.Dot(x, y);
        if (printed) {
            if (start < 0) start = y;
            blank = 0;
        } else if (start >= 0 && (++blank >= 4 || y == paper.height())) {
            bands.emplace_back(start, y - blank + 1);
            start = -1;
        }
    }
    return bands;
}

struct Decoded {
    ZXing::BarcodeFormat format;
    std::string text;
};

// Every symbol on the receipts, top to bottom, each decoded from its band alone.
std::vector<Decoded> DecodeAll(const std::vector<DotSurface>& receipts) {
    std::vector<Decoded> found;
    for (const DotSurface& paper : receipts)
        for (const auto& band : Bands(paper)) {
            DotSurface part(paper.width(), band.second - band.first);
            for (int y = band.first; y < band.second; ++y)
                for (int x = 0; x < paper.width(); ++x)
                    if (paper.Dot(x, y)) part.SetDot(x, y - band.first);
            const LumImage picture = ReceiptPicture(part, 40);
            ZXing::DecodeHints hints;
            hints.setTryHarder(true);
            hints.setReturnCodabarStartEnd(true);
            const ZXing::Result result =
                ZXing::ReadBarcode(ZXing::ImageView(picture.pixels.data(), picture.width,
                                                    picture.height, ZXing::ImageFormat::Lum),
                                   hints);
            if (result.isValid())
                found.push_back({result.format(), ZXing::TextUtfEncoding::ToUtf8(result.text())});
        }
    return found;
}

// GS1 element strings as a scanner sends them: no parentheses or separators, and DataBar's bare
// 14-digit GTIN with its AI 01.
std::string ElementString(std::string text, ZXing::BarcodeFormat format) {
    text.erase(std::remove_if(text.begin(), text.end(),
                              [](char c) { return c == '(' || c == ')' || c == '\x1D'; }),
               text.end());
    if (format == ZXing::BarcodeFormat::DataBar && text.size() == 14) text = "01" + text;
    return text;
}

bool IsTwoDimensional(ZXing::BarcodeFormat format) {
    return format == ZXing::BarcodeFormat::QRCode || format == ZXing::BarcodeFormat::MicroQRCode ||
           format == ZXing::BarcodeFormat::PDF417 || format == ZXing::BarcodeFormat::MaxiCode;
}

// A P4 PBM: width, height and rows of bits, 1 black.
bool ReadPbm(const std::string& path, DotSurface* dots) {
    const Bytes bytes = ReadFileBytes(path);
    const std::string text(bytes.begin(), bytes.end());
    size_t at = 0;
    std::vector<int> numbers;
    if (text.compare(0, 2, "P4") != 0) return false;
    at = 2;
    while (numbers.size() < 2 && at < text.size()) {
        while (at < text.size() && (text[at] == '#' || std::isspace(uint8_t(text[at])))) {
            if (text[at] == '#')
                while (at < text.size() && text[at] != '\n')
                    ++at;
            else
                ++at;
        }
        size_t end = at;
        while (end < text.size() && std::isdigit(uint8_t(text[end])))
            ++end;
        if (end == at) return false;
        numbers.push_back(std::stoi(text.substr(at, end - at)));
        at = end;
    }
    ++at; // the one white space before the bits
    const int width = numbers.at(0), height = numbers.at(1), rowBytes = (width + 7) / 8;
    if (width <= 0 || height <= 0 || at + size_t(rowBytes) * height > text.size()) return false;
    *dots = DotSurface(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if ((uint8_t(text[at + size_t(y) * rowBytes + x / 8]) >> (7 - x % 8)) & 1)
                dots->SetDot(x, y);
    return true;
}

bool MatchesAt(const DotSurface& paper, const DotSurface& picture, int left, int top) {
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            if (paper.Dot(left + x, top + y) != picture.Dot(x, y)) return false;
    return true;
}

// Where the picture is on the receipts at or below (receipt, row), dot for dot; false if nowhere.
bool FindPicture(const std::vector<DotSurface>& receipts, const DotSurface& picture,
                 size_t* receipt, int* row) {
    for (; *receipt < receipts.size(); ++*receipt, *row = 0) {
        const DotSurface& paper = receipts[*receipt];
        for (int y = *row; y + picture.height() <= paper.height(); ++y)
            for (int x = 0; x + picture.width() <= paper.width(); ++x)
                if (MatchesAt(paper, picture, x, y)) {
                    *row = y + 1;
                    return true;
                }
    }
    return false;
}

std::string Trimmed(const std::string& line) {
    const size_t first = line.find_first_not_of(' ');
    if (first == std::string::npos) return "";
    return line.substr(first, line.find_last_not_of(' ') - first + 1);
}

bool LineHasParts(const std::string& line, const JsonValue& parts) {
    size_t at = 0;
    for (const JsonValue& part : parts.items) {
        at = line.find(part.text, at);
        if (at == std::string::npos) return false;
        at += part.text.size();
    }
    return true;
}

class FixtureReceipts : public testing::TestWithParam<std::string> {};

TEST_P(FixtureReceipts, RenderAsTheManifestSays) {
    const std::string name = GetParam();
    const JsonValue& entry = Manifest()["receipts"][name];
    ASSERT_FALSE(entry.isNull()) << name;
    const Rendered rendered = Render(name);

    EXPECT_EQ(rendered.listing, ExpectedListing(name));
    ASSERT_FALSE(rendered.receipts.empty());

    // Symbols: every one decodes to its data, in stream order within its kind.
    std::vector<std::string> linear, twoDimensional;
    for (const Decoded& found : DecodeAll(rendered.receipts))
        (IsTwoDimensional(found.format) ? twoDimensional : linear)
            .push_back(IsTwoDimensional(found.format) ? found.text
                                                      : ElementString(found.text, found.format));
    std::vector<std::string> wantedLinear, wantedTwoDimensional;
    for (const JsonValue& barcode : entry["barcodes"].items) {
        // zxing-cpp 1.4 has no DataBar Limited reader: checked by its unit test instead.
        if (barcode["gsK"].asInt() == 77) continue;
        const char* decoded = barcode["decoded"].text.c_str();
        for (const PrinterReading& reading : kPrinterReadings)
            if (name == reading.receipt && barcode["dataSent"].text == reading.sent)
                decoded = reading.decoded;
        if (decoded) wantedLinear.push_back(decoded);
    }
    for (const char* kind : {"qrCodes", "pdf417", "maxiCodes"})
        for (const JsonValue& symbol : entry[kind].items)
            // QR model 1 is listed, not drawn. zxing-cpp 1.4 reads no MaxiCode mode 5
            // (enhanced error correction), though it reads mode 4 drawn the same way.
            if ((symbol["model"].isNull() || symbol["model"].number != 1) &&
                symbol["mode"].asInt() != 5)
                wantedTwoDimensional.push_back(symbol["decoded"].text);
    std::sort(twoDimensional.begin(), twoDimensional.end());
    std::sort(wantedTwoDimensional.begin(), wantedTwoDimensional.end());
    EXPECT_EQ(linear, wantedLinear);
    EXPECT_EQ(twoDimensional, wantedTwoDimensional);

    // Pictures: each dot for dot, in order.
    size_t receipt = 0;
    int row = 0;
    for (const JsonValue& picture : entry["pictures"].items) {
        DotSurface dots;
        ASSERT_TRUE(ReadPbm(kFixtures + picture["dots"].text, &dots)) << picture["dots"].text;
        EXPECT_TRUE(FindPicture(rendered.receipts, dots, &receipt, &row)) << picture["dots"].text;
    }

    // Text: every line the application printed, in order.
    std::vector<std::string> lines;
    for (const auto& receiptLines : rendered.text)
        lines.insert(lines.end(), receiptLines.begin(), receiptLines.end());
    // A line too wide for the paper wraps onto the next ones, as on a printer.
    const auto printedAt = [&](size_t at, const JsonValue& line) {
        std::string joined;
        for (size_t i = at; i < std::min(lines.size(), at + 3); ++i) {
            joined += lines[i];
            if (line["match"].text == "exact" ? Trimmed(joined) == Trimmed(line["text"].text)
                                              : LineHasParts(joined, line["parts"]))
                return true;
        }
        return false;
    };
    size_t at = 0;
    for (const JsonValue& line : entry["textLines"].items) {
        const bool exact = line["match"].text == "exact";
        const size_t from = at;
        while (at < lines.size() && !printedAt(at, line))
            ++at;
        EXPECT_LT(at, lines.size())
            << name << ": no line " << (exact ? line["text"].text : line["note"].text);
        if (at == lines.size())
            at = from; // look for the next one where this one was missed
        else
            ++at;
    }

    // Events: one drawer pulse per pulse as a printer reads it, one beep per ESC B.
    std::vector<std::string> drawer, wantedDrawer, buzzer, wantedBuzzer;
    for (const PrinterEvent& event : rendered.events) {
        if (event.what.rfind("drawer", 0) == 0) drawer.push_back(event.what);
        if (event.what.rfind("buzzer", 0) == 0) buzzer.push_back(event.what);
    }
    for (const JsonValue& pulse : entry["drawer"].items)
        for (const JsonValue& parsed :
             pulse["asParsed"].isNull() ? std::vector<JsonValue>{pulse} : pulse["asParsed"].items)
            wantedDrawer.push_back("drawer " + std::to_string(parsed["pin"].asInt() == 2 ? 1 : 2) +
                                   " pulse " + std::to_string(parsed["onMs"].asInt()) +
                                   " ms, off " + std::to_string(parsed["offMs"].asInt()) + " ms");
    for (const JsonValue& beep : entry["buzzer"].items)
        wantedBuzzer.push_back("buzzer " + std::to_string(beep["n"].asInt()) + " x " +
                               std::to_string(100 * beep["t"].asInt()) + " ms");
    EXPECT_EQ(drawer, wantedDrawer);
    EXPECT_EQ(buzzer, wantedBuzzer);

    // Cuts: each ends one receipt; what follows the last is a receipt of its own only when
    // something is printed after it.
    EXPECT_GE(rendered.receipts.size(), entry["cuts"].items.size());
    EXPECT_LE(rendered.receipts.size(), entry["cuts"].items.size() + 1);
}

std::vector<std::string> ReceiptNames() {
    std::vector<std::string> names;
    for (const auto& member : Manifest()["receipts"].members)
        names.push_back(member.first);
    return names;
}

INSTANTIATE_TEST_SUITE_P(EncoderLibraries, FixtureReceipts, testing::ValuesIn(ReceiptNames()),
                         [](const testing::TestParamInfo<std::string>& info) {
                             std::string name = info.param;
                             for (char& c : name)
                                 if (!std::isalnum(uint8_t(c))) c = '_';
                             return name;
                         });

TEST(FixtureReceiptsManifest, IsReadAndListsBothLibraries) {
    ASSERT_FALSE(Manifest()["receipts"].isNull());
    EXPECT_FALSE(Manifest()["libraries"]["node-thermal-printer"].isNull());
    EXPECT_FALSE(Manifest()["libraries"]["receipt-printer-encoder"].isNull());
}

TEST(FixtureReceiptsProgram, TextOptionWritesEachReceiptsLinesBesideItsPicture) {
    TempDir dir;
    const std::string program = std::string(ORVEL_TEST_BIN_DIR) + "/orvel-virtual-printer";
    const std::string command = program + " --capture " + kFixtures +
                                "node-thermal-printer/drawer.bin --text --out " +
                                dir.file("r.png") + " >" + dir.file("listing") + " 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const Bytes first = ReadFileBytes(dir.file("r.txt"));
    EXPECT_NE(std::string(first.begin(), first.end()).find("node-thermal-printer"),
              std::string::npos);
    EXPECT_FALSE(ReadFileBytes(dir.file("r-2.txt")).empty());
    const Bytes listing = ReadFileBytes(dir.file("listing"));
    const std::string text(listing.begin(), listing.end());
    EXPECT_NE(text.find("events:\n  drawer 1 pulse 54 ms, off 224 ms at receipt 1, row "),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("byte sequences not understood:\n  offset 55: 01\n"), std::string::npos)
        << text;
}

} // namespace
