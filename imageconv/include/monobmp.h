/*
 * libmonobmp: turns a JPEG, PNG or BMP file into a 1-bit monochrome BMP, and rescales BMP
 * files by bicubic convolution. Knows nothing of printers. No threads, no locks: callers
 * serialise their calls; the conversion settings are process-wide.
 */
#ifndef MONOBMP_H
#define MONOBMP_H

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Conversion entry points and settings -------------------------------------------------- */

#ifdef __cplusplus
}
#endif

/* ---- Exported without C linkage (C++ callers only) ------------------------------------------ */
#ifdef __cplusplus

/* ---- BMP image record and resize ----------------------------------------------------------- */

#endif

#endif /* MONOBMP_H */
