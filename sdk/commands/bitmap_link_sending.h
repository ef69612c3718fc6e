// How pictures go out on each link kind: the one place in the command code that looks at the
// link kind. Callers hold the API mutex; the pauses run while it is held.
#ifndef ORVEL_SDK_BITMAP_LINK_SENDING_H
#define ORVEL_SDK_BITMAP_LINK_SENDING_H

#include <vector>

constexpr int kUsbRasterBandRows = 384;
constexpr int kSlowBluetoothBandRows = 10;
constexpr int kSlowBluetoothBandPauseMs = 120;
constexpr const char* kSlowBluetoothPrinterName = "QBX-310";
constexpr int kUsbNvPieceBytes = 1024;
constexpr int kUsbNvPiecePauseMs = 144;

// Sends raster rows (top first) as GS v 0: USB in 384-row bands, stopping at the first failed
// band; the "QBX-310" Bluetooth printer in 10-row bands with a 120 ms pause after each, the
// result that of the last band; serial, device file and other Bluetooth printers in one write.
// 0 sent, 1 failed (or no link kind that prints).
int SendRasterForLink(const unsigned char* rows, int bytesPerRow, int rowCount);

// How a picture whose rows come one band at a time goes out, so that each band sent with
// SendRasterForLink is one command: 10-row bands where the "QBX-310" Bluetooth printer takes
// them (a failed band does not end the picture there), 384 rows on every other link.
struct RasterBanding {
    int bandRows;
    bool stopAtFailure;
};
RasterBanding RasterBandingForLink();

// Sends a finished FS q definition: USB in 1024-byte pieces with a 144 ms pause after each,
// the result that of the last piece; serial and device file in one write; Bluetooth and any
// other kind nothing, result 1.
int SendNvDefinitionForLink(const std::vector<unsigned char>& command);

#endif
