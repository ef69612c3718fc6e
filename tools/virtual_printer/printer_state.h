// The interpreter's inner state, shared by the files that handle one command family each.
// command_table.cpp finds the handler of every command by its bytes; symbols are drawn by
// symbol_drawing.h, which knows nothing of this state.
#ifndef ORVEL_TOOLS_PRINTER_STATE_H
#define ORVEL_TOOLS_PRINTER_STATE_H

#include "virtual_printer.h"

#include <cstddef>

#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

// What a command handler returns when its bytes are not all there yet: the stream waits for
// more (every other result is the number of bytes the command took).
constexpr size_t kNeedMore = 0;

// Row `row` of a block, width dots: sets dots[x] to 1 for each printed dot (the row comes blank).
using RowFill = std::function<void(int row, uint8_t* dots, int width)>;
// Whether the bit in column x, row y of a picture or symbol prints.
using BitAt = std::function<bool(int x, int y)>;

struct TextStyle {
    CellFont font = CellFont::kA;
    int widthScale = 1;
    int heightScale = 1;
    int twoByteWidthScale = 1;
    int twoByteHeightScale = 1;
    bool bold = false;
    bool italic = false;
    int underline = 0; // dots thick: 0, 1 or 2
    bool twoByteUnderline = false;
    bool reverse = false;
    bool rotated = false;    // 90 degrees clockwise
    bool upsideDown = false; // the whole line turned 180 degrees
};

struct LineItem {
    DotSurface dots; // what can print of it
    int x = 0;
    int width = 0; // the room it takes on the line
};

// Where printing goes: the paper, an open page, or the strip collected in rotation mode.
struct PrintTarget {
    DotSurface* surface;
    int* y;
    int left;
    int width;
    int rowLimit;    // rows at and below it are not drawn (a page's edge)
    int reserveRows; // room the surface takes at once when it first grows
    bool paper;      // rows past the receipt's length bound go on in the next receipt
};

// A GS ( L / GS 8 L picture as it was stored: its bits, rows (bit 7 leftmost) or columns (bit 7
// topmost) of whole bytes, drawn only when printed.
struct StoredGraphics {
    std::vector<uint8_t> bits;
    bool columns = false;
    int width = 0, height = 0;
    int widthScale = 1, heightScale = 1;
};

struct BarcodeSettings {
    int moduleWidth = 3;
    int height = 162;
    int hriFont = 0;
    int hriPosition = 0;
};

struct VirtualPrinter::State {
    explicit State(const FontFiles& files) : fonts(files), paper(kPaperDots, 0) {}

    FontCells fonts;
    PrinterConditions conditions;
    std::vector<DotSurface> receipts;
    bool keepReceipts = true;
    int receiptCount = 0;
    std::vector<UnknownSequence> unknown;
    size_t unknownNotListed = 0; // beyond the listing's bound
    std::function<void(const DotSurface&, int)> onReceipt;
    std::vector<PrinterEvent> events;
    size_t eventsNotListed = 0;
    std::vector<std::vector<std::string>> receiptTexts;
    std::vector<std::string> paperText; // the lines of the receipt in progress
    size_t paperTextBytes = 0;          // their size, as held
    std::string lineText;               // the characters of the line being collected
    std::function<void(const std::vector<std::string>&, int)> onReceiptText;

    // Stream.
    std::vector<uint8_t> pending;
    size_t pendingOffset = 0; // stream offset of pending[0]
    size_t awaited = 0;       // the whole length of the command at pending[0], when it said
    size_t commandOffset = 0; // stream offset of the command being handled
    std::vector<uint8_t> replies;

    // Paper.
    DotSurface paper;
    int paperY = 0;
    bool paperPrinted = false;

    // Text.
    TextStyle style;
    int rightSpacing = 0;
    int twoByteLeftSpacing = 0;
    int twoByteRightSpacing = 0;
    int lineSpacing = 30;
    int leftMargin = 0;
    int printWidth = kPaperDots;
    int alignment = 0; // 0 left, 1 centre, 2 right
    std::vector<int> tabColumns;
    int codeTable = 0;
    std::set<int> unknownTables;                       // listed once each
    std::set<std::pair<int, uint8_t>> emptyTableBytes; // listed once per receipt
    int characterSet = 0;
    bool twoByteMode = false;
    int boldDialect = 3; // 2: ESC G / ESC H without parameter
    std::vector<LineItem> line;
    int lineX = 0;
    size_t lineDots = 0; // held by the line's items

    // Symbols and images.
    BarcodeSettings barcode;
    int qrModuleSize = 3;
    std::vector<uint8_t> qrData;
    bool qrStored = false;
    // GS ( k symbols: settings and stored data per kind.
    struct SymbolSettings {
        int qrModel = 2; // 1, 2, or 3 for Micro QR
        int qrModuleSize = 3;
        int qrErrorLevel = 2; // 1 L ... 4 H
        std::vector<uint8_t> qrStoredData;
        bool qrHasData = false;
        int pdfColumns = 0, pdfRows = 0, pdfModuleWidth = 3, pdfRowHeight = 3;
        int pdfErrorLevel = -1; // -1: by ratio or automatic
        int pdfErrorPercent = 0;
        bool pdfTruncated = false;
        std::vector<uint8_t> pdfStoredData;
        bool pdfHasData = false;
        int maxiMode = 2;
        std::vector<uint8_t> maxiStoredData;
        bool maxiHasData = false;
    } symbols;
    int escZKind = 0;              // GS Z n: what ESC Z prints (0 PDF417, 1 DataMatrix, 2 QR)
    StoredGraphics storedGraphics; // printed by the GS ( L print function
    bool graphicsStored = false;
    std::vector<DotSurface> nvImages;
    int cutterMode = 0;
    int markOffsetCut = 0;
    int markOffsetPrint = 0;

    // Page mode.
    bool pageMode = false;
    int pageWidth = kPaperDots;
    int pageHeight = 640;
    int pageX = 0;
    int pageStartY = 0;
    int pageDirection = 0;
    DotSurface page;
    int pageRows = 0; // the page's own height, fixed when it is opened: nothing is drawn below
    int pageY = 0;

    // Rotation mode.
    bool rotationMode = false;
    DotSurface strip;
    int stripY = 0;
    int rotationLeftSpace = 0;

    // command_table.cpp: one command, found by its bytes in the table
    size_t Step(const uint8_t* p, size_t n);

    // virtual_printer.cpp: the stream core
    void Interpret();
    size_t Await(size_t length);
    void Unknown(const uint8_t* p, size_t length);
    void ResetSettings();
    void KeepWithinBounds();
    void EndReceipt();
    void FinishReceipt();
    void CutReceipt(const std::string& why);
    void Event(const std::string& what);
    void NamedUnknown(const uint8_t* p, size_t length, const std::string& name);

    // target_rows.cpp: rows onto the paper, a page or the strip, within their bounds
    PrintTarget Target();
    PrintTarget PaperTarget();
    // height rows, width dots each as fill gives them, at column x from the target's row on;
    // the row ends below them.
    void DrawRows(const PrintTarget& target, int x, int width, int height, const RowFill& fill);
    // Blank rows fed.
    void Advance(const PrintTarget& target, int dots);
    // A picture as a block of its own: the line printed first, the block aligned and clipped
    // to the printing area, drawn row by row (PlaceBits: each bit dotsWide x dotsTall dots).
    void PlaceRows(int width, int height, const RowFill& fill);
    void PlaceBits(int columns, int rows, int dotsWide, int dotsTall, const BitAt& bit);
    void PlaceBlock(const DotSurface& block);

    // text_layout.cpp
    void AddCharacter(uint32_t codepoint, bool twoByte);
    void HorizontalTab();
    void FlushLine(int feedDots);
    void PrintTextLines(const std::vector<std::string>& lines);
    void MarkPrinted();

    // page_modes.cpp
    size_t PageCommand(const uint8_t* p, size_t n);
    size_t RotationCommand(const uint8_t* p, size_t n);
    size_t RotationBarcode(const uint8_t* p, size_t n);
    void PrintPage();
    void PrintRotationStrip();

    // picture_commands.cpp
    size_t ColumnImage(const uint8_t* p, size_t n);
    size_t GraphicsCommand(const uint8_t* p, size_t n);
    void AddLineImage(DotSurface image);

    // symbol_commands.cpp
    size_t SymbolCommand(const uint8_t* p, size_t n);

    // esc_z_symbols.cpp
    bool SelectEscZKind(uint8_t n);
    size_t EscZSymbol(const uint8_t* p, size_t n);

    // printer_symbols.cpp
    size_t RasterImage(const uint8_t* p, size_t n);
    size_t DefineNvImages(const uint8_t* p, size_t n);
    void PrintNvImage(int number, int mode);
    size_t LinearBarcode(const uint8_t* p, size_t n);
    size_t Pdf417(const uint8_t* p, size_t n);
    size_t QrCommand(const uint8_t* p, size_t n);
    size_t QrModuleCommand(const uint8_t* p, size_t n);
    void PrintStoredQr();
};

#endif
