/*
 * Builds CUPS raster streams in memory for the tests and turns the printer commands that come back
 * into short text. A page is a size plus a function giving the value of each dot; WriteRaster asks
 * that function for every dot and lets libcups encode the rows into a byte vector. HeaderOffset
 * finds a page's header in such a stream, and PatchHeader overwrites a field there to make headers
 * the writer was not given. In the other direction ReadCommands splits output into whole commands,
 * and CommandSummary joins their texts for comparison.
 */
#include "raster_fixtures.h"

#include <cstring>
#include <stdexcept>

namespace {

// Returning the full length tells libcups that the whole write succeeded; context is the vector
// passed to cupsRasterOpenIO.
ssize_t AppendToBytes(void* context, unsigned char* buffer, size_t length) {
    auto* out = static_cast<Bytes*>(context);
    out->insert(out->end(), buffer, buffer + length);
    return static_cast<ssize_t>(length);
}

cups_page_header2_t HeaderOf(const RasterPage& page) {
    cups_page_header2_t header;
    // Fields not set below must be 0, since the whole structure goes into the stream.
    memset(&header, 0, sizeof header);
    header.HWResolution[0] = header.HWResolution[1] = 203;
    header.cupsWidth = page.width;
    header.cupsHeight = page.height;
    header.cupsBitsPerColor = page.bits;
    header.cupsBitsPerPixel = page.bits;
    // Rounded up to whole bytes: 385 one-bit dots take 49.
    header.cupsBytesPerLine = (page.width * page.bits + 7) / 8;
    header.cupsColorOrder = CUPS_ORDER_CHUNKED;
    header.cupsColorSpace = page.space;
    header.cupsNumColors = 1;
    header.PageSize[0] = page.width * 72 / 203;
    header.PageSize[1] = page.height * 72 / 203;
    return header;
}

} // namespace

// Each character stands for 8 dots, one byte of a 1-bit row, so "##" is 16 dots wide. The first
// row sets the width, and no other may be shorter. The function keeps its own copy of the rows
// because the page outlives the argument.
RasterPage ArtPage(const std::vector<std::string>& rows) {
    RasterPage page;
    page.width = rows.empty() ? 8 : 8 * static_cast<unsigned>(rows[0].size());
    page.height = static_cast<unsigned>(rows.size());
    page.value = [rows](unsigned x, unsigned y) { return rows[y][x / 8] == '#' ? 1u : 0u; };
    return page;
}

RasterPage BlackPage(unsigned width, unsigned height) {
    RasterPage page;
    page.width = width;
    page.height = height;
    return page;
}

Bytes WriteRaster(const std::vector<RasterPage>& pages, cups_mode_t mode) {
    Bytes out;
    cups_raster_t* raster = cupsRasterOpenIO(AppendToBytes, &out, mode);
    if (raster == nullptr) throw std::runtime_error("cupsRasterOpenIO failed");
    for (const RasterPage& page : pages) {
        cups_page_header2_t header = HeaderOf(page);
        if (!cupsRasterWriteHeader2(raster, &header))
            throw std::runtime_error("cupsRasterWriteHeader2 refused the page");
        std::vector<unsigned char> row(header.cupsBytesPerLine);
        for (unsigned y = 0; y < page.height; ++y) {
            // The 1-bit branch only sets bits, so dots of the row before would otherwise remain.
            std::fill(row.begin(), row.end(), 0);
            for (unsigned x = 0; x < page.width; ++x) {
                const unsigned v = page.value(x, y);
                if (page.bits == 8)
                    row[x] = static_cast<unsigned char>(v);
                else if (v != 0)
                    row[x / 8] |= static_cast<unsigned char>(0x80 >> (x % 8));
            }
            cupsRasterWritePixels(raster, row.data(), header.cupsBytesPerLine);
        }
    }
    cupsRasterClose(raster);
    return out;
}

// Counts the 4-byte sync word, then a header and unpacked rows for each earlier page. It therefore
// holds for uncompressed streams only, where a row's length does not depend on its content.
size_t HeaderOffset(const std::vector<RasterPage>& pages, size_t index) {
    size_t offset = 4;
    for (size_t i = 0; i < index; ++i)
        offset += sizeof(cups_page_header2_t) +
                  size_t(pages[i].height) * ((pages[i].width * pages[i].bits + 7) / 8);
    return offset;
}

// The value is copied in the host's byte order, the same order in which the header was written.
void PatchHeader(Bytes& stream, size_t headerOffset, size_t fieldOffset, unsigned value) {
    if (headerOffset + fieldOffset + sizeof value > stream.size())
        throw std::out_of_range("header field past the stream");
    memcpy(&stream[headerOffset + fieldOffset], &value, sizeof value);
}

// On failure the commands before the bad offset stay in the list, and error names that offset.
bool ReadCommands(const Bytes& output, std::vector<PrinterCommand>* commands, std::string* error) {
    size_t at = 0;
    const auto fail = [&](const char* what) {
        *error = std::string(what) + " at offset " + std::to_string(at);
        return false;
    };
    while (at < output.size()) {
        const size_t left = output.size() - at;
        const uint8_t* p = &output[at];
        PrinterCommand command;
        command.offset = at;
        size_t length = 0;
        // Each branch tests the remaining length before it reads further bytes, so a truncated
        // command falls through to the final failure.
        if (left >= 2 && p[0] == ESC && p[1] == '@') {
            command.text = "@";
            length = 2;
        } else if (left >= 5 && p[0] == ESC && p[1] == 'p') {
            // The text shows only the first pulse time, so a differing second one has to fail here
            // or it would go unnoticed.
            if (p[3] != p[4]) return fail("ESC p with t2 unlike t1");
            command.text = "p" + std::to_string(p[2]) + ":" + std::to_string(p[3]);
            length = 5;
        } else if (left >= 3 && p[0] == ESC && p[1] == 'J') {
            command.text = "J" + std::to_string(p[2]);
            length = 3;
        } else if (left >= 4 && p[0] == GS && p[1] == 'V' && p[2] == 'B') {
            command.text = p[3] == 0 ? "V" : "V" + std::to_string(p[3]);
            length = 4;
        } else if (left >= 8 && p[0] == GS && p[1] == 'v' && p[2] == '0' && p[3] == 0) {
            // Both sizes are low byte first: 2, 0, 64, 0 means 2 bytes by 64 rows, "v2x64", with
            // 128 data bytes after the 8 of the command.
            const size_t bytesPerRow = p[4] | p[5] << 8, rows = p[6] | p[7] << 8;
            if (left < 8 + bytesPerRow * rows) return fail("GS v 0 cut short");
            command.text = "v" + std::to_string(bytesPerRow) + "x" + std::to_string(rows);
            command.rows.assign(p + 8, p + 8 + bytesPerRow * rows);
            length = 8 + bytesPerRow * rows;
        } else {
            return fail("not a command of the filter, or cut short,");
        }
        commands->push_back(std::move(command));
        at += length;
    }
    return true;
}

// Unreadable output becomes text too, so a test's comparison fails and shows the reason. Empty
// output gives an empty string.
std::string CommandSummary(const Bytes& output) {
    std::vector<PrinterCommand> commands;
    std::string error;
    if (!ReadCommands(output, &commands, &error)) return "unreadable: " + error;
    std::string summary;
    for (const PrinterCommand& command : commands)
        summary += (summary.empty() ? "" : " ") + command.text;
    return summary;
}
