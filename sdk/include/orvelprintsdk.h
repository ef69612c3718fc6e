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

/* Prints the DataMatrix symbol of text (zero-terminated) as one GS v 0 raster with moduleSize
 * dots per module (ASCII scheme, smallest square symbol, 10 white dots all round): the print
 * data library liborvelprintdata1.so, looked for in the folder of this library's own file, is
 * opened for the call, builds the command, and exactly its bytes are sent in one write; the
 * library is closed before the call returns. Returns 0 when sent; 1 when the library or one of
 * its entry points is missing, when it refuses the build (module size below 2, a NULL or empty
 * text, more data than the largest square symbol holds), or when the write fails. Nothing is
 * sent in the failure cases before the write. */
int PrintDataMatrix(const char* text, int moduleSize);

/* ---- Pictures and non-volatile images ------------------------------------------------------ */

/* ---- Page mode and rotation mode ----------------------------------------------------------- */

#ifdef __cplusplus
}
#endif

/* ---- Exported without C linkage (C++ callers only) ------------------------------------------ */
#ifdef __cplusplus

#endif

#endif /* ORVELPRINTSDK_H */
