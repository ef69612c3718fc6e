// orvel-print qr, barcode, pdf417 and datamatrix: one symbol each. Data the SDK would refuse is
// refused here first, with the reason, so that a refusal is a usage error and not taken for a
// printer that failed. A symbol is one command the printer must have whole (or several, for the
// printer-side QR code): the SDK completes a command a signal interrupts, and a command that
// failed part way is completed with zero bytes.
#include "arguments.h"
#include "command_sending.h"
#include "job.h"
#include "orvelprintdata1.h"
#include "orvelprintsdk.h"
#include "tool.h"

#include <initializer_list>
#include <string>
#include <vector>

namespace {

// The one DATA operand of a symbol subcommand; false with the message shown.
bool TakeData(const char* subcommand, const ParsedArguments& parsed, std::string* data) {
    // Operands are counted, not joined: DATA with unquoted spaces arrives as several operands, and
    // the message quotes the second one.
    if (parsed.operands.size() != 1) {
        UsageError(subcommand,
                   parsed.operands.empty()
                       ? std::string("what should the symbol hold? (orvel-print ") + subcommand +
                             " DATA)"
                       : "one DATA operand (quote it), not also " + Quoted(parsed.operands[1]));
        return false;
    }
    *data = parsed.operands[0];
    // An empty quoted argument still counts as one operand, so the count above does not catch it.
    if (data->empty()) {
        UsageError(subcommand, "DATA is empty");
        return false;
    }
    return true;
}

// Looks at the first count bytes only; what follows them is not examined, so twelve digits also
// pass with a count of 11. A caller that wants the whole text checked passes text.size() as the
// count.
bool AllDigits(const std::string& text, size_t count) {
    if (text.size() < count) return false;
    for (size_t i = 0; i < count; ++i)
        if (text[i] < '0' || text[i] > '9') return false;
    return true;
}

// ---- qr ----

const std::vector<std::string> kLevels = {"L", "M", "Q", "H"};
// Bytes of binary data a version-40 symbol holds at each level.
constexpr size_t kQrCapacity[] = {2953, 2331, 1663, 1273};

// The printer encodes the symbol (GS ( k, model 2) at the level asked for: one command per
// function, so a stopped job ends between two of them.
std::vector<std::vector<unsigned char>> PrinterSideQr(const std::string& data, int moduleDots,
                                                      int level) {
    std::vector<std::vector<unsigned char>> commands;
    // GS ( k pL pH 31 fn, its parameters, then any data; pL pH count from cn on.
    const auto function = [&commands](unsigned char fn,
                                      std::initializer_list<unsigned char> parameters,
                                      const std::string& stored = {}) {
        const size_t length = 2 + parameters.size() + stored.size();
        std::vector<unsigned char> bytes = {0x1D,
                                            0x28,
                                            0x6B,
                                            static_cast<unsigned char>(length & 0xFF),
                                            static_cast<unsigned char>(length >> 8),
                                            0x31,
                                            fn};
        bytes.insert(bytes.end(), parameters);
        bytes.insert(bytes.end(), stored.begin(), stored.end());
        commands.push_back(bytes);
    };
    function(0x41, {0x32, 0x00});                             // model 2
    function(0x43, {static_cast<unsigned char>(moduleDots)}); // module size
    function(0x45, {static_cast<unsigned char>(48 + level)}); // error correction level
    function(0x50, {0x30}, data);                             // store the data
    function(0x51, {0x30});                                   // print it
    return commands;
}

bool SendCommands(const std::vector<std::vector<unsigned char>>& commands) {
    for (const std::vector<unsigned char>& command : commands)
        if (!SendCommand(command.data(), command.size(), nullptr)) return false;
    return true;
}

} // namespace

int RunQr(const std::vector<std::string>& arguments) {
    const char* name = "qr";
    ParsedArguments parsed;
    const ParseResult result =
        ParseArguments(name, arguments, {{"--size", true}, {"--level", true}, kCutOption}, &parsed);
    if (result != ParseResult::kParsed) return ExitStatusOf(result);
    long size = 4;
    if (parsed.Has("--size") && !ParseNumber(parsed.Value("--size"), 1, 16, &size))
        return NumberError(name, "--size", parsed.Value("--size"), 1, 16);
    size_t level = 1;
    const bool printerSide = parsed.Has("--level");
    if (printerSide && !ParseChoice(parsed.Value("--level"), kLevels, &level))
        return ChoiceError(name, "--level", parsed.Value("--level"), kLevels);
    std::string data;
    if (!TakeData(name, parsed, &data)) return kExitUsage;
    Job job;
    if (!PrepareJob(name, parsed, &job)) return kExitUsage;
    if (printerSide) {
        if (data.size() > kQrCapacity[level])
            return UsageError(name, "DATA is " + std::to_string(data.size()) +
                                        " bytes; a QR code at level " + kLevels[level] +
                                        " holds at most " + std::to_string(kQrCapacity[level]));
        const std::vector<std::vector<unsigned char>> commands =
            PrinterSideQr(data, int(size), int(level));
        return RunJob(
            job, [&] { return SendCommands(commands); }, "the QR code");
    }
    // The SDK encodes at level M: the print data library's encoder says whether it fits, and
    // how long the command is that PrintQrcode sends.
    const int built = Data1PrintQrcode(data.c_str(), int(size), 0, 0);
    Data1Release();
    if (built <= 0)
        return UsageError(name, "DATA is " + std::to_string(data.size()) +
                                    " bytes, more than a QR code at level M holds");
    return RunJob(
        job,
        [&] {
            return CompleteSdkCommand([&] { return PrintQrcode(data.c_str(), int(size), 0, 0); },
                                      size_t(built));
        },
        "the QR code");
}

namespace {

// ---- barcode ----

struct BarcodeType {
    // Tested before each use: FindBarcodeType skips the name comparison when it is null, and
    // RunBarcode writes "this type" instead.
    const char* name; // null: by number only
    int number;
    const char* rule; // for messages
};
// The rule texts are only shown, while BarcodeDataFits does the checking, so a changed limit must
// be changed in both. Types 7 and 8 have the rules of 2 and 3.
const BarcodeType kBarcodeTypes[] = {
    {"upc-a", 0, "11 digits"},
    {"upc-e", 1, "11 digits, the first 0"},
    {"ean13", 2, "12 digits"},
    {"ean8", 3, "7 digits"},
    {"code39", 4, "at most 240 bytes"},
    {"itf", 5, "at most 240 digits"},
    {"codabar", 6, "at most 240 bytes"},
    {nullptr, 7, "12 digits"},
    {nullptr, 8, "7 digits"},
    {"code93", 9, "at most 240 bytes"},
    {"code128", 10, "at most 238 bytes, or 470 digits"},
};

// Accepts a number or a name, so "2" and "ean13" find the same entry. The result points into the
// constant table and is null when nothing matches.
const BarcodeType* FindBarcodeType(const std::string& text) {
    long number = -1;
    const bool numbered = ParseNumber(text, 0, 10, &number);
    for (const BarcodeType& type : kBarcodeTypes)
        if ((numbered && type.number == number) || (type.name && text == type.name)) return &type;
    return nullptr;
}

// Print1Dbar's data rules, each type's data as the printer's 256-byte barcode buffer takes it.
bool BarcodeDataFits(int type, const std::string& data) {
    // Types 4, 6 and 9 fall to the default, which checks the length but not the characters.
    switch (type) {
    case 0:
        return AllDigits(data, 11);
    case 1:
        // AllDigits comes first and ensures at least 11 bytes, so data[0] exists when it is read.
        return AllDigits(data, 11) && data[0] == '0';
    case 2:
    case 7:
        return AllDigits(data, 12);
    case 3:
    case 8:
        return AllDigits(data, 7);
    case 5:
        // Passing the data's own size makes AllDigits cover every byte, so one letter anywhere is
        // refused.
        return AllDigits(data, data.size()) && data.size() <= 240;
    case 10:
        // Code 128 can pack two digits into one symbol character, so digits alone may be about
        // twice as long: 470 digits make 235 pairs. 300 digits fit, but 299 digits and a letter do
        // not.
        return data.size() <= (AllDigits(data, data.size()) ? 470u : 238u);
    default:
        return data.size() <= 240;
    }
}

// Print1Dbar sends at most the printer's 256-byte barcode buffer in one write.
constexpr size_t kLongestBarcodeCommand = 256;

// The position in each list is the number handed to Print1Dbar: "none" is 0 and "both" is 3, font
// "a" is 0 and "b" is 1. Reordering a list would change what is printed.
const std::vector<std::string> kHriPositions = {"none", "above", "below", "both"};
const std::vector<std::string> kHriFonts = {"a", "b"};

} // namespace

int RunBarcode(const std::vector<std::string>& arguments) {
    const char* name = "barcode";
    ParsedArguments parsed;
    const ParseResult result = ParseArguments(name, arguments,
                                              {{"--type", true},
                                               {"--width", true},
                                               {"--height", true},
                                               {"--hri", true},
                                               {"--hri-font", true},
                                               kCutOption},
                                              &parsed);
    if (result != ParseResult::kParsed) return ExitStatusOf(result);
    const BarcodeType* type = FindBarcodeType(parsed.Value("--type", "code128"));
    if (type == nullptr)
        return UsageError(name, "--type takes upc-a, upc-e, ean13, ean8, code39, itf, codabar, "
                                "code93, code128 or a number from 0 to 10, not " +
                                    Quoted(parsed.Value("--type")));
    long width = 3, height = 80;
    size_t hri = 2, font = 0;
    if (parsed.Has("--width") && !ParseNumber(parsed.Value("--width"), 2, 6, &width))
        return NumberError(name, "--width", parsed.Value("--width"), 2, 6);
    if (parsed.Has("--height") && !ParseNumber(parsed.Value("--height"), 24, 250, &height))
        return NumberError(name, "--height", parsed.Value("--height"), 24, 250);
    if (parsed.Has("--hri") && !ParseChoice(parsed.Value("--hri"), kHriPositions, &hri))
        return ChoiceError(name, "--hri", parsed.Value("--hri"), kHriPositions);
    if (parsed.Has("--hri-font") && !ParseChoice(parsed.Value("--hri-font"), kHriFonts, &font))
        return ChoiceError(name, "--hri-font", parsed.Value("--hri-font"), kHriFonts);
    std::string data;
    if (!TakeData(name, parsed, &data)) return kExitUsage;
    if (!BarcodeDataFits(type->number, data))
        return UsageError(name, std::string(type->name ? type->name : "this type") + " takes " +
                                    type->rule + ", not " + Quoted(data));
    Job job;
    if (!PrepareJob(name, parsed, &job)) return kExitUsage;
    return RunJob(
        job,
        [&] {
            return CompleteSdkCommand(
                [&] {
                    return Print1Dbar(int(width), int(height), int(font), int(hri), type->number,
                                      data.c_str());
                },
                kLongestBarcodeCommand);
        },
        "the barcode");
}

int RunPdf417(const std::vector<std::string>& arguments) {
    const char* name = "pdf417";
    constexpr size_t kLongest = 122; // the printer command's buffer
    // PrintPdf417's two commands: 1D 77 w 1D 68 h, then 1D 6B 4C a b L and the L bytes.
    constexpr size_t kLongestPdf417Commands = 6 + 6 + kLongest;
    ParsedArguments parsed;
    const ParseResult result = ParseArguments(
        name, arguments, {{"--width", true}, {"--columns", true}, {"--level", true}, kCutOption},
        &parsed);
    if (result != ParseResult::kParsed) return ExitStatusOf(result);
    long width = 2, columns = 0, level = 2;
    if (parsed.Has("--width") && !ParseNumber(parsed.Value("--width"), 2, 6, &width))
        return NumberError(name, "--width", parsed.Value("--width"), 2, 6);
    if (parsed.Has("--columns") && !ParseNumber(parsed.Value("--columns"), 0, 30, &columns))
        return NumberError(name, "--columns", parsed.Value("--columns"), 0, 30);
    if (parsed.Has("--level") && !ParseNumber(parsed.Value("--level"), 0, 8, &level))
        return NumberError(name, "--level", parsed.Value("--level"), 0, 8);
    std::string data;
    if (!TakeData(name, parsed, &data)) return kExitUsage;
    if (data.size() > kLongest)
        return UsageError(name, "DATA is " + std::to_string(data.size()) +
                                    " bytes; the printer's PDF417 takes at most 122");
    Job job;
    if (!PrepareJob(name, parsed, &job)) return kExitUsage;
    return RunJob(
        job,
        [&] {
            return CompleteSdkCommand(
                [&] {
                    return PrintPdf417(int(width), int(3 * width), int(columns), int(level),
                                       data.c_str());
                },
                kLongestPdf417Commands);
        },
        "the PDF417 symbol");
}

int RunDataMatrix(const std::vector<std::string>& arguments) {
    const char* name = "datamatrix";
    ParsedArguments parsed;
    const ParseResult result =
        ParseArguments(name, arguments, {{"--module", true}, kCutOption}, &parsed);
    if (result != ParseResult::kParsed) return ExitStatusOf(result);
    long module = 4;
    if (parsed.Has("--module") && !ParseNumber(parsed.Value("--module"), 2, 55, &module))
        return NumberError(name, "--module", parsed.Value("--module"), 2, 55);
    std::string data;
    if (!TakeData(name, parsed, &data)) return kExitUsage;
    Job job;
    if (!PrepareJob(name, parsed, &job)) return kExitUsage;
    // The same build PrintDataMatrix makes and sends; made here, a refusal has its reason.
    const int count = Data1PrintDataMatrix(data.c_str(), int(module));
    const unsigned char* built = Data1GetPrintDataL();
    std::vector<unsigned char> bytes;
    if (count > 0 && built != nullptr) bytes.assign(built, built + count);
    Data1Release();
    if (bytes.empty())
        return UsageError(name, "DATA (" + std::to_string(data.size()) +
                                    " bytes) does not fit a DataMatrix symbol of module size " +
                                    std::to_string(module) + " on 576 dots");
    return RunJob(
        job, [&] { return SendCommand(bytes.data(), bytes.size(), nullptr); },
        "the DataMatrix symbol");
}
