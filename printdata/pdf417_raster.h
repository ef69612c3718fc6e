// The PDF417 raster builder's state: the request, the drawing surface and its steps.
#ifndef ORVEL_PRINTDATA_PDF417_RASTER_H
#define ORVEL_PRINTDATA_PDF417_RASTER_H

constexpr int kSurfaceBytesPerRow = 72; // 576 dots
constexpr int kSurfaceDots = kSurfaceBytesPerRow * 8;
constexpr int kSurfaceSize = 17600;
constexpr int kSurfaceRows = kSurfaceSize / kSurfaceBytesPerRow; // 244 complete rows
constexpr int kMaxDataBytes = 255;

struct Pdf417Request {
    unsigned char data[kMaxDataBytes + 1];
    unsigned char count;
    unsigned char moduleWidth;
    unsigned char height; // after drawing: the height actually drawn
};

extern Pdf417Request barcode;
extern unsigned char m_Pdf417Buff[kSurfaceSize];

// Largest number of data columns whose symbol fits 576 dots at module width w.
int Pdf417ColumnLimit(int moduleWidth);
// Encodes barcode's data and draws it at the top left of the surface; sets barcode.height to
// the drawn height (0 when the encoder refused the data). Returns false when the symbol would
// be wider than the surface (nothing drawn). Each symbol row is drawn into its first dot row,
// which is then copied to the row's other dot rows.
bool DrawSimplePdf417_Page(int rows, int columns);

#endif
