/*
 * Picks, from the current link's type and device name, how raster images and non-volatile
 * definitions are divided and paced on their way to WriteCommand. Raster rows go out as one GS v 0
 * command or as bands that are each a complete command with its own header, while a definition
 * stays one command whose bytes may be spread over several writes. A result of 0 means success; a
 * link type with no case here gives 1 and nothing is sent.
 */
#include "commands/bitmap_link_sending.h"

#include "commands/command_send.h"
#include "connection/link_state.h"
#include "connection/pause.h"
#include "raster/gs_v0_raster.h"

#include <algorithm>
#include <cstring>

namespace {

bool IsSlowBluetoothPrinter() {
    return CurrentLink().m_cDevName != nullptr &&
           strcmp(CurrentLink().m_cDevName, kSlowBluetoothPrinterName) == 0;
}

// bandRows must be positive or the loop never advances. With 100 rows and bandRows 40 the bands
// hold 40, 40 and 20 rows; with no rows nothing is written and the result is 1.
int SendBands(const unsigned char* rows, int bytesPerRow, int rowCount, int bandRows,
              bool stopAtFailure, int pauseMs) {
    int result = 1;
    std::vector<unsigned char> band;
    for (int first = 0; first < rowCount; first += bandRows) {
        // AppendGsV0Band only appends, so without this each write would repeat the earlier bands.
        band.clear();
        AppendGsV0Band(band, rows, bytesPerRow, rowCount, first, bandRows);
        result = WriteCommand(band);
        if (pauseMs > 0) PauseMilliseconds(pauseMs);
        if (result != 0 && stopAtFailure) return 1;
    }
    return result;
}

int SendWhole(const unsigned char* rows, int bytesPerRow, int rowCount) {
    std::vector<unsigned char> command;
    AppendGsV0Raster(command, rows, bytesPerRow, rowCount);
    return WriteCommand(command);
}

} // namespace

int SendRasterForLink(const unsigned char* rows, int bytesPerRow, int rowCount) {
    switch (CurrentLink().m_iDevType) {
    case kLinkUsb:
        return SendBands(rows, bytesPerRow, rowCount, kUsbRasterBandRows, true, 0);
    case kLinkBluetooth:
        if (IsSlowBluetoothPrinter())
            return SendBands(rows, bytesPerRow, rowCount, kSlowBluetoothBandRows, false,
                             kSlowBluetoothBandPauseMs);
        return SendWhole(rows, bytesPerRow, rowCount);
    case kLinkSerial:
    case kLinkDevFile:
        return SendWhole(rows, bytesPerRow, rowCount);
    default:
        return 1;
    }
}

// Must stay in step with the band heights and stop flags in SendRasterForLink; links that send
// whole rasters there get the USB values here.
RasterBanding RasterBandingForLink() {
    if (CurrentLink().m_iDevType == kLinkBluetooth && IsSlowBluetoothPrinter())
        return {kSlowBluetoothBandRows, false};
    return {kUsbRasterBandRows, true};
}

int SendNvDefinitionForLink(const std::vector<unsigned char>& command) {
    switch (CurrentLink().m_iDevType) {
    case kLinkUsb: {
        int result = 1;
        const size_t total = command.size();
        for (size_t start = 0; start < total; start += kUsbNvPieceBytes) {
            // The last piece is shorter unless total is an exact multiple of the piece size.
            const size_t length = std::min<size_t>(kUsbNvPieceBytes, total - start);
            result = WriteCommand(command.data() + start, static_cast<int>(length));
            PauseMilliseconds(kUsbNvPiecePauseMs);
        }
        return result;
    }
    case kLinkSerial:
    case kLinkDevFile:
        return WriteCommand(command);
    default: // Bluetooth printers do not take the definition
        return 1;
    }
}
