/*
 * liborvelprintsdk: ESC/POS-style thermal receipt printers over a serial port,
 * a printer device file, USB or Bluetooth RFCOMM.
 *
 * One printer per process: the link is process-wide state chosen with SetDevname
 * (or SetUsbportauto, or Config.ini next to the program) and opened by SetInit.
 * Command functions return 0 on success and 1 on failure (link not open, a
 * refused argument, a failed write); nothing is sent for a refused argument.
 * Command functions may be called from several threads: one command's bytes,
 * and a request with its reply, never interleave with another's. The link
 * functions (SetDevname, SetInit, SetClose and the other setters) must not run
 * while another thread is inside a command function.
 */
#ifndef ORVELPRINTSDK_H
#define ORVELPRINTSDK_H

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Link and configuration ---------------------------------------------------------------- */

/* Link kinds for SetDevname. */
#define ORVEL_LINK_SERIAL 1
#define ORVEL_LINK_DEVFILE 2
#define ORVEL_LINK_USB 3
#define ORVEL_LINK_BLUETOOTH 5

/* Closes the open link and chooses a new one. Kinds 1 and 2: name is the device path and a
 * value > 0 the serial bit rate. Kind 3: name is ignored and a value != 0 the USB product
 * number. Kind 5: name is the printer's Bluetooth device name. Returns 0 for kinds 1, 2, 3
 * and 5, 1 for any other kind (which is stored but opens nothing). */
int SetDevname(int type, const char* name, int value);
/* Stores the USB product number; the vendor stays 0x0519. Opens nothing. Returns 0. */
int SetDevVIDPID(int vid, int pid);
/* Closes the open link and chooses USB (vendor 0x0519, the current product number). 0. */
int SetUsbportauto(void);
/* Stores a printer model number (not used by the SDK). Returns 0. */
int SetPrintermodel(int model);
/* Stores a sleep value (not used by the SDK). Returns 0. */
int SetPrintSleep(int value);
/* Reads Config.ini from the running program's directory (section [DevConfig], keys DevType,
 * PID, Baudrate, ReadTimeout, DevName). A missing file selects USB with the defaults. */
void ReadConfig(void);
/* Closes whatever is open and opens the chosen link (reading Config.ini first when no kind
 * was chosen). Returns 0 when the link is open, 1 otherwise. */
int SetInit(void);
/* Closes the link. Always returns 0; closing a closed link does nothing. */
int SetClose(void);
/* Sends the printer initialise command (1B 40) and pauses 100 ms. Always returns 0. */
int SetClean(void);

/* ---- Raw transfer and text ----------------------------------------------------------------- */

/* Sends size bytes as they are. 0 sent, 1 failed or link not open (or data null). */
int PrintTransmit(char* data, int size);
/* Sends a request and reads one reply of at most size bytes into reply. Returns the number of
 * reply bytes, 0 or -1 when no reply came, -1 when the link is not open (or a pointer is null). */
int GetTransmit(char* request, int length, char* reply, int size);
/* Sends the zero-terminated text, then a line feed unless flag is 1. Returns the result of
 * sending the text: 0 sent, 1 failed, link not open or text null. */
int PrintString(const char* text, int flag);

/* ---- Status queries ------------------------------------------------------------------------ */

/* ---- Text and layout ----------------------------------------------------------------------- */

/* ---- Cutter, black mark and feed ----------------------------------------------------------- */

/* ---- Device information and identity ------------------------------------------------------- */

/* ---- Linear barcodes ----------------------------------------------------------------------- */

/* ---- Two-dimensional codes ----------------------------------------------------------------- */

/* ---- Pictures and non-volatile images ------------------------------------------------------ */

/* The 54 header bytes of the BMP file read last (PrintDiskbmpfile, GetBMPBuffer). */
extern unsigned char header[54];

/* Prints a 1-bit BMP file as a GS v 0 raster image (1D 76 30 00 x y, rows top first): the
 * pixel rows are taken from file offset 62, bottom row first; a first palette byte of 0 means
 * the first colour is the dark one (bits complemented); every dot past the image width and
 * every row padding byte is sent white. USB sends 384-row bands (stops at the first failed
 * band); the "QBX-310" Bluetooth printer 10-row bands with a 120 ms pause after each; serial,
 * device file and other Bluetooth printers one command. From the first call on the process
 * ignores SIGTERM. Refused (nothing sent): unreadable files, a signature other than "BM",
 * depths other than 1, widths or heights of zero or less, rows wider than 65535 bytes or more
 * than 65535 rows, files shorter than their rows. 0 printed, 1 refused or failed. */
int PrintDiskbmpfile(const char* path);
/* Prints any JPEG, PNG or BMP picture: converts it with libmonobmp.so (opened from this
 * library's folder, closed again) into a temporary file created exclusively in $TMPDIR (or
 * /tmp), prints that with PrintDiskbmpfile and removes it. A missing library prints
 * "dlopen error" on standard output. 0 printed, 1 not (nothing sent when not converted). */
int PrintDiskimgfile(const char* path);
/* Stores count 1-bit BMP files, their paths separated by ';', as the printer's non-volatile
 * bit images (FS q: 1C 71 count, then per image xL xH yL yH and the column data). USB sends
 * 1024-byte pieces with a 144 ms pause after each; serial and device file one write; Bluetooth
 * is refused. Refused (nothing sent, result 1): count <= 0 or > 255, a list over 1023 bytes,
 * fewer names than count or an empty name, any file GetBMPBuffer refuses, a command over
 * 196608 bytes. Ignores SIGTERM from then on. 0 stored, 1 refused or failed. */
int SetNvbmp(int count, const char* list);
/* Prints stored image number image (low byte) with FS p: 1C 70 n m, m = mode for 48 to 51,
 * 48 below, 51 above. The write's result: 0 sent, 1 failed. */
int PrintNvbmp(int image, int mode);

/* ---- Page mode and rotation mode ----------------------------------------------------------- */

#ifdef __cplusplus
}
#endif

/* ---- Exported without C linkage (C++ callers only) ------------------------------------------ */
#ifdef __cplusplus

/* ---- Pictures and non-volatile images ---- */

/* Reads a 1-bit BMP file of 54 bytes to 1 MiB with PrintDiskbmpfile's rules into the column
 * layout of the non-volatile bit images: for each dot column, ceil(H / 8) bytes top to bottom,
 * bit 7 the topmost. data must hold 65536 bytes; larger images are refused. Sets *widthBytes
 * to the stride and *heightUnits to ceil(H / 8); returns the byte count 8 * stride *
 * ceil(H / 8), or -1 (outputs untouched) when refused. */
int GetBMPBuffer(char* path, int* widthBytes, int* heightUnits, unsigned char* data);

#endif

#endif /* ORVELPRINTSDK_H */
