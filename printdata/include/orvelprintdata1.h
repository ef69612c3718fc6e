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

/* ---- QR and DataMatrix builders ------------------------------------------------------------ */

/* ---- Bitmap builders ----------------------------------------------------------------------- */

/* ---- PDF417 -------------------------------------------------------------------------------- */

#ifdef __cplusplus
}
#endif

/* ---- Exported without C linkage (C++ callers only) ------------------------------------------ */
#ifdef __cplusplus

#endif

#endif /* ORVELPRINTDATA1_H */
