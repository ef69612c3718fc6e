/*
 * liborvelprintdata1: builds the printer command bytes of one item (a paper feed, a QR code,
 * a DataMatrix or PDF417 symbol as a raster image, non-volatile image definitions, a BMP file
 * as a raster image) into a buffer the library owns, without any printer.
 * Builders return the byte count of the built item, or -1. The item stays until Data1Release
 * or the next build. No threads, no locks: callers serialise their calls.
 */
#ifndef ORVELPRINTDATA1_H
#define ORVELPRINTDATA1_H

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Print data buffer --------------------------------------------------------------------- */

/* Frees the held item (both buffers). Always returns 0; calling it with nothing held, also
   after a failed build or twice in a row, does nothing. The count of the last build stays. */
int Data1Release(void);

/* The command bytes of the held item (as many as the builder's result said), or NULL when
   nothing is held. Valid until Data1Release or the next build; copies nothing. */
unsigned char* Data1GetPrintDataL(void);

/* Writes the held bytes as upper-case hexadecimal text (two digits per byte, high digit first,
   no separators, no terminating zero: exactly 2 * N characters for a build of N bytes) into the
   library's hex buffer and returns it. Returns NULL when nothing is held (after Data1Release
   the buffers are gone, and nothing released is touched). */
char* Data1GetPrintDataA(void);

/* Builds ESC d n (1B 64 n, print and feed n lines), n = the low 8 bits of lines, unchecked.
   Prints "Data1PrintFeedline begin." and, on success, "Data1PrintFeedline end." on standard
   output. Returns 3, or -1 when the buffer cannot be allocated (no second line then). */
int Data1PrintFeedline(int lines);

/* ---- QR and DataMatrix builders ------------------------------------------------------------ */

/* Builds one GS v 0 raster (1D 76 30 00) of the DataMatrix symbol of text (zero-terminated):
   libdmtx's ASCII scheme, the smallest square symbol that holds the text, moduleSize dots per
   module and a white margin of 10 dots all round. The image of W x W dots becomes W rows of
   W / 8 + 1 bytes (always at least one white bit at the right), top row first, 1 = black.
   Result: 8 + W * (W / 8 + 1) bytes; -1 for a NULL text or a module size below 2, for a text
   that no square symbol holds (the empty text, more than 1558 letters or 3116 digits), for a
   module size that makes the image wider than 575 dots, so that its rows would not fit the
   printer's 576-dot line (W = 20 + modules * moduleSize: every size above 55, and above 3 for
   the largest symbols; refused before the image is drawn, so a build takes at most about 1.2 MB)
   (in these cases the previous item stays held), or when the buffer cannot be allocated
   (nothing held). */
int Data1PrintDataMatrix(const char* text, int moduleSize);

/* Builds the QR module command 13 52 of text (zero-terminated), encoded at level M with the
   smallest version and an automatic mask: the same command the SDK's PrintQrcode sends (a
   random byte from the C library's generator, never seeded here; the low byte of third; 01 at
   the end when fourth is 1, else 00), except that the size byte carries the low byte of
   sizeValue whatever its value. Result: 8 + S * ((S + 7) / 8) bytes for a symbol of S modules;
   -1 for a NULL or empty text or one that fits no version (more than 2331 bytes of binary data)
   (the previous item stays held), or when the buffer cannot be allocated (nothing held).
   Whatever the arguments, a build takes the encoder's fixed work area (about 95 KB) and at most
   8 + 177 * 23 = 4079 bytes for the command (version 40). */
int Data1PrintQrcode(const char* text, int sizeValue, int third, int fourth);

/* ---- Bitmap builders ----------------------------------------------------------------------- */

/* Builds the non-volatile bit-image definition FS q (1C 71 count, then per image xL xH yL yH
   and 8 * x * y column bytes) of the first count 1-bit BMP files of list, paths separated by
   ';' (later paths are ignored; a trailing ';' is fine). Each file is read as GetBMPBuffer
   reads it. Returns the byte count; -1, with the previous item still held, for a NULL list, a
   count below 1 or above 255, a list longer than 1023 characters, an empty path among the first
   count, a file GetBMPBuffer refuses, or a command above 197632 bytes; -1 with nothing held
   when the buffer cannot be allocated. */
int Data1SetNvbmp(int count, const char* list);

/* Builds one GS v 0 raster (1D 76 30 00, x = the BMP row size in bytes, y = the height) of a
   1-bit BMP file: the file's last stored row first, dark-first palettes (first palette byte 0)
   complemented, every dot inside the image kept, every bit past the width and every padding
   byte white; the SDK's PrintDiskbmpfile sends the same rows. No size limit on the file.
   Returns 8 + x * y; 1 (nothing changed) when the file cannot be opened or is not a regular
   file (a FIFO, a device or a folder is refused without waiting), is shorter than 54
   bytes, does not begin with "BM", is not 1 bit deep, has a width or height below 1 or beyond
   the raster's 16-bit fields, or holds fewer pixel bytes than its header claims; -1 when the
   buffer cannot be allocated. */
int Data1PrintDiskbmpfile(const char* path);

/* ---- PDF417 -------------------------------------------------------------------------------- */

/* Builds one GS v 0 raster (1D 76 30 00, 72 bytes per row, H rows) of a PDF417 symbol drawn at
   the top left of a 576-dot surface. hex is zero-terminated hexadecimal text ("0".."9", "A".."F";
   any other character counts as 0) of the data: at most 255 bytes are used, further text is
   ignored. Only the low 8 bits of the four int arguments count; unused is ignored.
   - moduleWidth: dots per module, 0..2 give 2, above 4 gives 5.
   - height: total height in dots, limited to the 244 rows of the surface.
   - rows, columns: a requested shape, used when both are non-zero, columns does not exceed
     what fits 576 dots at that module width ((576 / w - 69) / 17: 12, 7, 4, 2) and rows does
     not exceed height / w; rows are lowered so that rows x columns stays within 928.
     Otherwise the shape is 3 rows of 10 columns, or of the widest that fits when 10 does not.
     The shape grows with the data; the error level is chosen from the data and raised to fill.
   Result: 8 + 72 * H bytes, H = height / symbol rows * symbol rows (0 when the height is below
   the symbol rows or the encoder refuses the data: the 8-byte command then prints nothing);
   -1 for a NULL or odd-length text, or for data whose symbol would be wider than 576 dots
   (the previous item stays held), or when the buffer cannot be allocated (nothing held).
   Whatever the arguments, a build uses the library's fixed surface and work area and at most
   8 + 72 * 244 = 17576 bytes for the command. */
int Data1PrintPDF417Bmp(int moduleWidth, int height, int rows, int columns, int unused,
                        const char* hex);

#ifdef __cplusplus
}
#endif

/* ---- Exported without C linkage (C++ callers only) ------------------------------------------ */
#ifdef __cplusplus

/* The builders' allocation step: replaces the held item with uninitialised buffers of size
   bytes and 2 * size hex characters. Returns size (0 allowed; builders treat <= 0 as failure),
   or -1 for a negative size (nothing changed) or a failed allocation (nothing held). */
int Data1Initalization(int size);

/* The library's own reader of one 1-bit BMP file for FS q, with the SDK's rules: a file of 54
   to 1048576 bytes (a regular file only: a FIFO, a device or a folder is refused at once),
   read as Data1PrintDiskbmpfile reads it (its 54 header bytes stay in the library's global
   header), written into data, which must hold 65536 bytes, as column bytes:
   for each dot column from the left, the column's bytes top to bottom, bit 7 the topmost dot.
   Sets *widthBytes (the BMP row size in bytes) and *heightUnits (the height in 8-dot units)
   and returns 8 * *widthBytes * *heightUnits; -1 (outputs untouched) for an unusable file,
   NULL arguments or column data beyond 65536 bytes. */
int GetBMPBuffer(char* path, int* widthBytes, int* heightUnits, unsigned char* data);

#endif

#endif /* ORVELPRINTDATA1_H */
