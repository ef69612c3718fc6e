/*
 * liborvelprintsdk: ESC/POS-style thermal receipt printers over a serial port,
 * a printer device file, a network connection (raw TCP, port 9100), USB or
 * Bluetooth RFCOMM.
 *
 * The default printer's link is process-wide state chosen with SetDevname (or
 * SetUsbportauto, or Config.ini next to the program) and opened by SetInit. More
 * printers are opened by name with OpenPrinterHandle; SetCurrentPrinter chooses the
 * one the calling thread's functions act on (see "Several printers" below).
 * Command functions return 0 on success and 1 on failure (link not open, a
 * refused argument, a failed write); nothing is sent for a refused argument.
 * Command functions may be called from several threads: one command's bytes,
 * and a request with its reply, never interleave with another's. The link
 * functions (SetDevname, SetInit, SetClose and the other setters) of the default
 * printer must not run while another thread is inside a command function.
 */
#ifndef ORVELPRINTSDK_H
#define ORVELPRINTSDK_H

#include <stddef.h>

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
 * value > 0 the serial bit rate. Kind 2 with a name "socket://HOST[:PORT]" is a network
 * printer that takes raw print data over TCP: HOST a host name, an IPv4 address or an IPv6
 * address in brackets ("socket://[fd00::50]:9100"), PORT 1-65535, 9100 when left out, one
 * trailing "/" allowed; the name is checked by SetInit. Kind 3: name is ignored and a value
 * != 0 the USB product number. Kind 5: name is the printer's Bluetooth device name. Returns 0
 * for kinds 1, 2, 3 and 5, 1 for any other kind (which is stored but opens nothing). */
int SetDevname(int type, const char* name, int value);
/* Stores the USB product number; the vendor stays 0x0519. Opens nothing. Returns 0. */
int SetDevVIDPID(int vid, int pid);
/* Closes the open link and chooses USB (vendor 0x0519, the current product number). 0.
 * SetInit then opens the first attached device with these numbers that has a printer-class
 * interface with a bulk IN and a bulk OUT endpoint, takes interface 0 from the kernel's printer
 * driver, and watches for the printer being unplugged: after an unplug every command fails
 * (status queries too) until SetInit succeeds again. The user needs access to the device node
 * (the udev rule 60-orvelprint.rules installed with the library grants it). */
int SetUsbportauto(void);
/* Stores a printer model number (not used by the SDK). Returns 0. */
int SetPrintermodel(int model);
/* Stores a sleep value (not used by the SDK). Returns 0. */
int SetPrintSleep(int value);
/* Reads Config.ini (section [DevConfig], keys DevType, PID, Baudrate, ReadTimeout, DevName)
 * from the folder of the running program's file as /proc/self/exe names it: never from the
 * working folder, however the program was started; a path of over 255 bytes counts as no
 * file. A missing file selects USB with the defaults. Only a regular file is read (a FIFO, a
 * device or a folder counts as missing), and only its first 65536 bytes; lines end at a line
 * feed, and a CR right before it is not part of the value. A number outside the range of int
 * reads as 0, like a text that is no number. */
void ReadConfig(void);
/* Closes whatever is open and opens the chosen link (reading Config.ini first when no kind
 * was chosen). Returns 0 when the link is open, 1 otherwise. A failed SetInit leaves nothing
 * open: a serial port whose line cannot be set up (a regular file, /dev/null) is closed again,
 * and so is a Bluetooth socket that did not connect. A device file (kind 2) that is a terminal
 * is put in raw mode: no byte translated either way, XON/XOFF from the printer not obeyed,
 * its speed left as it is. A device file that is a FIFO is opened for writing only, without
 * waiting: SetInit fails when no program reads it, requests get no reply (-1), and a reader
 * that goes away fails the next write. A folder fails to open. A network printer (kind 2,
 * "socket://...") is looked up by the system's resolver (an address written out needs no lookup)
 * and each of its addresses tried in turn; SetInit returns 1 with nothing open for a malformed
 * name, a name that does not resolve, or when no address has accepted the connection within 5 s,
 * all addresses together. The connection sends small commands at once (no Nagle delay) and probes
 * an idle printer after 10 s of silence: a printer that vanished, idle or in the middle of a
 * command, is noticed within about 30 s. After the printer has closed or reset the connection every
 * command fails until SetInit connects again; SetClose still lets the printer have every byte
 * sent before. Pictures and NV images go to it as to any device file. The link never takes
 * descriptors 0-2 and never becomes the program's controlling terminal. */
int SetInit(void);
/* Closes the link. Always returns 0; closing a closed link does nothing. */
int SetClose(void);
/* Sends the printer initialise command (1B 40) and pauses 100 ms. Always returns 0. */
int SetClean(void);

/* ---- Several printers ------------------------------------------------------------------------
 *
 * Each printer has its own link, API lock, status and code-page memory, USB unplug watcher and
 * settings (SetPrintSleep, SetPrintermodel, SetDevVIDPID, timeouts): two threads printing to
 * two printers never wait for each other, and a printer that stops taking bytes fails only its
 * own command (after 30 s without progress). Every function of this header acts on the calling
 * thread's current printer, chosen with SetCurrentPrinter: one selecting call, rather than a
 * second form of every function with a printer argument, keeps the interface and the bytes of
 * every command exactly as they are, and an application that never opens a printer sees no
 * difference. A thread starts on the default printer, the one SetDevname and SetInit choose and
 * open. On an opened printer the link functions (SetDevname, SetInit, SetClose, the setters)
 * take the printer's lock, so they wait for another thread's command on it to end.
 *
 * A handle is an opaque token, never a pointer the SDK follows: a closed handle (even one whose
 * place a newer printer took) is recognised and refused, never used. */

/* A printer handle (opaque). */
typedef struct OrvelPrinter OrvelPrinter;

/* At most this many printers are open at a time besides the default printer. */
#define ORVEL_PRINTER_LIMIT 64

/* Opens a printer by name, with the initial settings (115200 bit/s, 3000 ms reply budget, USB
 * 0519:2013): a device path (any name with a '/' before any ':', as "/dev/usb/lp0" or
 * "./printer"), "serial:PATH" or "serial:PATH?baud=N" (N one of 1200, 2400, 4800, 9600, 19200,
 * 38400, 57600, 115200, 230400, 460800, 921600), "usb" or "usb:VID:PID" (hexadecimal, vendor
 * 0519, product not 0), "bluetooth:NAME", or "socket://HOST[:PORT]" as SetDevname takes it.
 * The link is opened as SetInit opens it. Returns the handle, or NULL (nothing left open) for a
 * NULL or malformed name, a link that does not open, or ORVEL_PRINTER_LIMIT printers open. */
OrvelPrinter* OpenPrinterHandle(const char* name);
/* Closes an opened printer: waits for the command another thread runs on it to end, closes
 * its link and frees it. Threads that still have it as their current printer get failures
 * from then on (1 from command and link functions, -1 from GetTransmit, 1 from GetStatus)
 * until they choose another. Returns 0, or 1 for NULL, a handle closed before (closing twice),
 * one another thread is closing, or a value no OpenPrinterHandle returned. */
int ClosePrinterHandle(OrvelPrinter* printer);
/* Makes printer the calling thread's current printer (NULL: the default printer); other
 * threads keep theirs. Returns 0, or 1 (the current printer unchanged) for a handle that is
 * not open. */
int SetCurrentPrinter(OrvelPrinter* printer);
/* The calling thread's current printer: NULL for the default printer. The handle may have
 * been closed since it was chosen. */
OrvelPrinter* GetCurrentPrinter(void);

/* ---- Raw transfer and text ----------------------------------------------------------------- */

/* Every command sends all its bytes or fails. On a serial port, a device file, a network
 * printer or Bluetooth, a write cut short or interrupted by a signal goes on with the rest; an
 * error or a hang-up of the link fails it (never with SIGPIPE), and so does a link that accepts
 * no byte for 30 s without progress (a printer out of paper, a terminal nobody reads): the
 * command returns 1 and the next command, from any thread, can go ahead. A slow printer that
 * keeps taking bytes is never cut off. A USB write fails when its transfer is not done within
 * the reply time budget (ReadTimeout in Config.ini, 3000 ms by default). */

/* Sends size bytes as they are. 0 when every byte was sent; 1 when a write failed or stalled,
 * the link is not open, or data is null (whatever the size, 0 included). */
int PrintTransmit(char* data, int size);
/* Sends a request and reads one reply of at most size bytes into reply. Returns the number of
 * reply bytes, 0 or -1 when no reply came, -1 when the link is not open (or a pointer is null).
 * A request that cannot be sent, or that the link does not take within the reply time budget,
 * shows as no reply; the reply is awaited for about the reply time budget, never longer. */
int GetTransmit(char* request, int length, char* reply, int size);
/* Sends the zero-terminated text, then a line feed unless flag is 1. Returns the result of
 * sending the text: 0 sent, 1 failed, link not open or text null. */
int PrintString(const char* text, int flag);
/* Sends the zero-terminated UTF-8 text in the printer's own character codes, then a line feed
 * unless flag is 1, all in one write. Each character goes out in a code table ESC t selects
 * (16 WPC1252, 0 PC437, 2 PC850, 19 PC858, 18 PC852, 17 PC866, 15 ISO8859-7, 14 PC737,
 * 11 PC851, 13 PC857, 3 PC860, 4 PC863, 5 PC865, 1 Katakana; those iconv has), switching with
 * 1B 74 n only when the current table lacks it or is not known (after SetInit, SetClean or a
 * failed write, whatever table another program left): then the table last chosen with
 * SetCodepage, then that order. Characters no table holds that have a GB18030 two-byte code
 * (Chinese, kana, CJK punctuation, full-width forms, symbols such as arrows) go out as that code in
 * two-byte mode, 1C 26 (FS &) first; 1C 2E (FS .) comes before a table character when the mode is
 * on or not known. LF, CR and HT pass as they are. A "?" is sent for every other control character
 * (so text never starts a command), for each maximal invalid subsequence of invalid or
 * truncated UTF-8, and for a character with no code here (emoji, Thai, private use). The 12
 * ASCII characters an international set replaces go out in set 0 (1B 52 00 first when
 * SetCodepage chose another or the set is not known, as the table). At the end the set, table and
 * two-byte mode last chosen with SetCodepage and SetReadZKmode are sent again where the text
 * changed them (table 0 and set 0 before any choice; a two-byte mode never chosen is left off when
 * the text used it), so later PrintString bytes mean what they meant; after a failed write nothing
 * is assumed of the printer, and the next text sends what it needs. Tables chosen with raw bytes
 * (PrintTransmit) are not seen. Nothing is sent before the whole text is encoded. Returns 0 when
 * every character was sent as itself, 2 when it was sent with at least one "?", 1 when the write
 * failed (part of it may have reached the printer), the link is not open or text is null
 * (nothing sent for these two). */
int PrintStringUtf8(const char* text, int flag);

/* ---- Status queries ------------------------------------------------------------------------ */

/* Asks DLE EOT 1 to 4 and folds the replies into one code, retrying up to five times (30 ms
 * apart, 60 ms on a serial link) while no reply comes. 0 ready; 1 no answer or link not open;
 * 2 printer-status byte lacks a bit of 0x16; 3 cover open; 4 autocutter error; 5 recoverable
 * error; 6 error occurred; 7 roll paper end; 8 roll paper near end. */
int GetStatus(void);
/* Asks DLE EOT 1 and 5 with the same retries. 0 none of the bits below; 1 no answer to 1 (or
 * link not open); 2 printer-status byte lacks a bit of 0x16; 3 no answer to 5; then the first
 * set bit of the kind-5 byte: 0x80 -> 4, 0x01 -> 5, 0x08 -> 6, 0x02 -> 7, 0x04 -> 8. */
int GetStatusspecial(void);
/* Every condition the four DLE EOT replies carry: 1 yes, 0 no, -1 not known (its reply did not
 * come). */
typedef struct OrvelPrinterState {
    int answered;           /* how many of the four requests (DLE EOT 1..4) were answered, 0-4 */
    unsigned char reply[4]; /* the reply bytes to DLE EOT 1..4, 0 where none came */
    int online;             /* DLE EOT 1 has the bits 0x02, 0x04, 0x10 and not 0x08 */
    int coverOpen;          /* DLE EOT 2 bit 0x04 */
    int feedButton;         /* paper being fed by the feed button (DLE EOT 2 bit 0x08) */
    int paperEnd;           /* DLE EOT 4 bit 0x20 or 0x40 */
    int paperNearEnd;       /* DLE EOT 4 bit 0x04 or 0x08 */
    int cutterError;        /* DLE EOT 3 bit 0x08 */
    int recoverableError;   /* DLE EOT 3 bit 0x40 (recovers by itself) */
    int unrecoverableError; /* DLE EOT 3 bit 0x20 */
    int drawerSensor;       /* the drawer connector's pin 3 level (DLE EOT 1 bit 2) */
} OrvelPrinterState;
/* Reads the state of the calling thread's current printer in one exchange: what the printer
 * sent before and is still unread is discarded (without waiting), 10 04 01 10 04 02 10 04 03
 * 10 04 04 go out in one write, and the replies are taken as they arrive, in request order,
 * until all four have come or the reply budget (m_Timeout ms from the request) is spent. A
 * byte that cannot be a status reply (one is 0x12 under the mask 0x93) is skipped as noise.
 * Nothing is retried, and a FIFO printer, which cannot answer, is not asked. Fills *state
 * (answered 0 and every condition -1 when nothing came) and returns 0 when all four were
 * answered; 2 when some were (the rest -1); 1 for no answer at all, a link not open, or state
 * NULL (left untouched). */
int GetPrinterState(OrvelPrinterState* state);

/* ---- Text and layout ----------------------------------------------------------------------- */

/* Each sends one command and returns 0 when the write succeeded, 1 when it failed or no link
 * is open. No argument is refused: out-of-range values are replaced as said, and where only an
 * upper bound is named a lower value goes out as its low byte (-1 -> FF). */

/* 1B 21 00 for font <= 0, else 1B 21 01 (clears the other print-mode bits). */
int SetFont(int font);
/* 1B 21 n, n = d + 16a + 32b + 128c (low byte); each value above 1 counts as 1. a double
 * height, b double width, c underline, d second font. */
int SetSizechar(int a, int b, int c, int d);
/* 1C 21 n for two-byte characters, n = d + 8a + 4b + 128c (low byte); a, b, c above 1 count
 * as 1, d is added as it is. */
int SetSizechinese(int a, int b, int c, int d);
/* 1D 21 n, n = 16(width - 1) + (height - 1) (low byte); a value above 8 counts as 1. */
int SetSizetext(int height, int width);
/* 1B 61 n: 0 left, 1 centre, 2 right; above 2 sends 2. */
int SetAlignment(int n);
/* 1B 61 0A for side 2, else 1B 61 08. */
int SetAlignmentLeftRight(int side);
/* Bold on for on = 1, off otherwise: 1B 47 01 / 1B 47 00, or 1B 47 / 1B 48 after
 * SetCommmandmode(2) (until the next SetInit). */
int SetBold(int on);
/* 1B 2D n, n = 1 or 2 as given, anything else 00. */
int SetUline(int n);
/* 1B 2D n, n = 00 above 2, else the low byte of n. */
int SetUnderline(int n);
/* Italic: 1B 25 47 for on = 1, else 1B 25 48. */
int SetItalic(int on);
/* Reverse printing: 1D 42 01 for on = 1, else 1D 42 00. */
int SetWhitemodel(int on);
/* 90-degree rotation: 1B 56 01 for on = 1, else 1B 56 00. */
int SetRotate(int on);
/* Upside-down printing: 1B 7B 01 for on = 1, else 1B 7B 00. */
int SetDirection(int on);
/* Line spacing in dots: 1B 33 n, above 127 sends 7F. */
int SetLinespace(int dots);
/* Character spacing in dots: 1B 20 n, above 64 sends 40. */
int SetSpacechar(int dots);
/* Two-byte character spacing: 1C 53 l r, each above 64 sends 40. */
int SetSpacechinese(int left, int right);
/* Left margin in dots: 1D 4C nL nH; above 576 sends 0. nH is dots / 256 truncated toward
 * zero (-1 -> FF 00). */
int SetLeftmargin(int dots);
/* 1B 52 c 1B 74 t in one write; charset above 10 and codetable above 26 send 0. */
int SetCodepage(int charset, int codetable);
/* 1C 2E (leave two-byte character mode) for mode 1, else 1C 26 (enter it). */
int SetReadZKmode(int mode);
/* 1B 79 02 for mode 2, else 1B 79 03, then a 20 ms pause. The dialect is stored even when
 * the write fails; it only changes the bytes of SetBold. */
int SetCommmandmode(int mode);
/* Second name of SetCommmandmode. */
int SetCommandmode(int mode);
/* Tab stops: 1B 44, the first count bytes of positions as they are (at most 32, none for
 * count <= 0), then 00. positions must hold that many bytes; null: 1, nothing sent. */
int SetHTseat(const char* positions, int count);
/* Horizontal tab: 09. */
int PrintNextHT(void);
/* Line feed: 0A. */
int PrintChargeRow(void);
/* Second name of PrintChargeRow. */
int PrintChangeRow(void);
/* Print and feed lines: 1B 64 n, n = the low byte of lines. */
int PrintFeedline(int lines);
/* Print and feed dots: 1B 4A n, above 250 sends FA. */
int PrintFeedDot(int dots);

/* ---- Cutter, black mark and feed ----------------------------------------------------------- */

/* Results: 0 sent, 1 failed, refused or no link. */

/* Cut: 1B 69 for mode 0, else 1B 6D; then a 20 ms pause, also after a failed write. */
int PrintCutpaper(int mode);
/* Black-mark offset of the cut position in dots: 13 74 33 78 nH nL, then 100 ms only after a
 * successful write. Above 1600: refused (1, nothing sent); a negative value goes out as its
 * two's-complement bytes. */
int SetMarkoffsetcut(int dots);
/* Black-mark offset of the print start: 13 74 11 78 nH nL, rules as SetMarkoffsetcut. */
int SetMarkoffsetprint(int dots);
/* Feed to the black mark: 0C. */
int PrintMarkposition(void);
/* Feed to the print start after the black mark: 1B 0C. */
int PrintMarkpositionprint(void);
/* Feed to the cut position after the black mark: 1D 0C. */
int PrintMarkpositioncut(void);
/* Feed and cut: 1D 56 42 01 for mode != 0, else 1D 56 42 00. */
int PrintMarkcutpaper(int mode);

/* ---- Device information and identity ------------------------------------------------------- */

/* Copies the 8 bytes "V2.2.0.1" into out (8 bytes, no terminator added). 0; 1 for null. */
int GetSDKinformation(char* out);
/* Asks 1D 49 n (n as its low byte) and copies the reply's bytes (at most 32, no terminator)
 * into out, which must hold 32 bytes. 0 when a reply came; 1 when none came, no link or out
 * null, and out is untouched. The third argument has no effect. */
int GetProductinformation(int n, char* out, int unused);
/* Stores an identifier or name of 1 to 30 bytes in the printer: 13 75 L and the text. An empty
 * or longer text, or null: 1, nothing sent. Otherwise 0 sent, 1 failed or no link. */
int SetPrintIDorName(const char* text);
/* Asks 13 76 and copies exactly 32 bytes into out: the reply, then zero bytes. 0 when a reply
 * came; 1 when none came, no link or out null, and out is untouched. */
int GetPrintIDorName(char* out);
/* Starts the printer's self-test print: 1D 28 41 02 00 00 02. 0 sent, 1 failed or no link. */
int PrintSelfcheck(void);

/* ---- Linear barcodes ----------------------------------------------------------------------- */

/* Barcode types of Print1Dbar. */
#define ORVEL_BARCODE_UPCA 0
#define ORVEL_BARCODE_UPCE 1
#define ORVEL_BARCODE_EAN13 2
#define ORVEL_BARCODE_EAN8 3
#define ORVEL_BARCODE_CODE39 4
#define ORVEL_BARCODE_ITF 5
#define ORVEL_BARCODE_CODABAR 6
#define ORVEL_BARCODE_CODE93 9
#define ORVEL_BARCODE_CODE128 10

/* Prints a linear barcode: 1D 77 width, 1D 68 height, 1D 66 hriFont, 1D 48 hriPosition, then
 * 1D 6B with the type's data, all in one write. width outside 2-6 sends 2; height is brought
 * into 24-250 (the nearer end); hriFont above 1 and hriPosition above 3 send 0; type above 10
 * counts as 10. Data rules: 0 UPC-A and 1 UPC-E eleven leading digits (UPC-E starting with
 * '0'), 2 and 7 twelve, 3 and 8 seven (only those bytes are sent); 5 ITF digits only (an odd
 * last digit is dropped); 4, 6, 9 and 10 (CODE128, digits packed in code set C) any data.
 * Returns 0 written; 1 for a negative type, refused data, data null, a command longer than
 * the printer's 256-byte barcode buffer (more than 240 data bytes for types 4, 5, 6 and 9,
 * 238 for CODE128 with a non-digit), a failed write or no link. Refusals send nothing. */
int Print1Dbar(int width, int height, int hriFont, int hriPosition, int type, const char* data);

/* ---- Two-dimensional codes ----------------------------------------------------------------- */

/* The printer draws a PDF417 symbol: sends 1D 77 width 1D 68 height (width 2-6, any other
 * value becomes 2; height its low byte), then 1D 6B 4C first second L and the L bytes of the
 * text (first and second as their low bytes). The result is that of the second write; a failed
 * first write is not reported. A text longer than 122 bytes, or null, is refused: 1, nothing
 * sent. */
int PrintPdf417(int width, int height, int first, int second, const char* text);

/* The printer encodes and draws a QR symbol: sends 13 50 48 01 01, 13 50 48 02 01,
 * 13 50 48 03 s (s = size when 1-16, else 5), 13 50 48 04 01 00 L and L = length mod 256
 * bytes of data, then 13 50 48 05, in one write. Returns the write's result; a negative length,
 * or null data with L > 0, is refused: 1, nothing sent. */
int PrintQrcodeII(const char* data, int length, int size);

/* Sends 13 0C. Returns the write's result. */
int PrintRemainQR(void);

/* Encodes the zero-terminated text on the host (level M, smallest version, automatic mask)
 * and sends the symbol in the QR module command 13 52: a random byte, the size value
 * (sizeValue when 1-27, else 0), the row width, the symbol size and the low byte of third,
 * then the module rows, then 01 when fourth is 1, else 00. An empty or null text, or one that
 * fits no version (more than 2331 bytes of binary data at level M), sends nothing and returns
 * 1; otherwise returns the write's result. Whatever the arguments, a call takes one encoder
 * object (about 95 KB) and at most 8 + 177 * 23 = 4079 bytes for the command (version 40). */
int PrintQrcode(const char* text, int sizeValue, int third, int fourth);

/* The encoder object of the PrintQrcode call in progress; null at every other time. */
struct CQR_Encode;
extern struct CQR_Encode* pQR_Encode;

/* Prints the DataMatrix symbol of text (zero-terminated) as one GS v 0 raster with moduleSize
 * dots per module (ASCII scheme, smallest square symbol, 10 white dots all round): the print
 * data library liborvelprintdata1.so, looked for in the folder of this library's own file, is
 * opened for the call, builds the command, and exactly its bytes are sent in one write; the
 * library is closed before the call returns. Returns 0 when sent; 1 when the library or one of
 * its entry points is missing, when it refuses the build (module size below 2, a NULL or empty
 * text, more data than the largest square symbol holds, an image wider than 575 dots so that
 * its rows would not fit the printer's 576-dot line: every module size above 55, above 3 for
 * the largest symbols), or when the write fails. Nothing is sent in the failure cases before
 * the write. A refused size is refused before the image is drawn: a call takes at most about
 * 1.2 MB whatever its arguments. */
int PrintDataMatrix(const char* text, int moduleSize);

/* ---- Pictures and non-volatile images ------------------------------------------------------ */

/* The 54 header bytes of the BMP file read last (PrintDiskbmpfile, GetBMPBuffer). */
extern unsigned char header[54];

/* Prints a 1-bit BMP file as a GS v 0 raster image (1D 76 30 00 x y, rows top first): the
 * pixel rows are taken from file offset 62, bottom row first; a first palette byte of 0 means
 * the first colour is the dark one (bits complemented); every dot past the image width and
 * every row padding byte is sent white. USB sends 384-row bands (stops at the first failed
 * band); the "QBX-310" Bluetooth printer 10-row bands with a 120 ms pause after each; serial,
 * device file and other Bluetooth printers one command. From the first call on the process
 * ignores SIGTERM. Refused (nothing sent): unreadable files, anything but a regular file (a
 * FIFO, a device, a folder: refused at once), a signature other than "BM", depths other than
 * 1, widths or heights of zero or less, rows wider than 65535 bytes or more than 65535 rows,
 * files shorter than their rows. 0 printed, 1 refused or failed. */
int PrintDiskbmpfile(const char* path);
/* Prints any JPEG, PNG or BMP picture: converts it with libmonobmp.so (opened from this
 * library's folder, closed again) into a temporary file created exclusively in $TMPDIR (or
 * /tmp), prints that with PrintDiskbmpfile and removes it. A missing library prints
 * "dlopen error" on standard output. A path that is not a regular file is refused at once,
 * before the library is opened. 0 printed, 1 not (nothing sent when not converted). */
int PrintDiskimgfile(const char* path);
/* Prints a JPEG, PNG or BMP file (every kind libmonobmp's OneBitDllPictureRows reads) as GS v 0
 * bands (1D 76 30 00 x y, x = (printed width + 7) / 8, rows top first): libmonobmp.so, opened
 * from this library's folder for the call, decodes it with no intermediate file, and each band
 * goes out as soon as its rows have come: 384 rows a band (the last shorter), or 10 for the
 * "QBX-310" Bluetooth printer with a 120 ms pause after each; memory is a band whatever the
 * picture's height. method: the OneBitDll dither method (0 threshold at 128, 1 Floyd-Steinberg,
 * 2 Atkinson, 3 Floyd-Steinberg rows left to right). width: the dots a wider picture is scaled
 * down to (box filter, aspect kept); 0 fits to the 576-dot printer line, so a picture is wider
 * only when asked; a narrower picture is never scaled. The printer's lock is held for each band
 * and released while the next is decoded: another thread's command may come between two
 * bands, never inside one. Nothing is sent before the first band is whole, so a file refused
 * from its header or its first band's rows sends nothing. Results: 0 printed; 1 a band the
 * printer did not take (USB, serial and device file stop there; the "QBX-310" goes on and
 * reports the last band), no link open, or libmonobmp.so or its entry point missing (printing
 * "dlopen error" on standard output when the library cannot be opened); a negative
 * OneBitDllPicture cause (see monobmp.h, OneBitDllPictureMessage words it) for a file that
 * cannot be printed: -10 for a null path, an unknown method or a width outside 0-65535. A
 * file found corrupt or cut short after its first band has printed the bands before the fault
 * (each a whole command) and returns the cause. Leaves SIGTERM's disposition alone. */
int PrintPictureFile(const char* path, int method, int width);
/* The same from pixels in memory: height rows of width pixels, row y at pixels + y * stride
 * (stride at least width * format bytes), top row first, only read; format 1 grey8 (0 black to
 * 255 white), 3 RGB, 4 RGBA (composited over white), as libmonobmp's OneBitDllPixelsRows takes
 * them; width_to_fit as PrintPictureFile's width. -10 for a null pointer, a width or height
 * below 1, a short stride, an unknown format or method, a width_to_fit outside 0-65535. */
int PrintPicturePixels(const unsigned char* pixels, int width, int height, size_t stride,
                       int format, int method, int width_to_fit);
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

/* Page mode (no state in the SDK); values go out high byte first, and only the upper bounds
 * (576 wide, 640 high) are tested. Results: 0 written, 1 failed or no link. */

/* mode 1: 11 21 (enter page mode), followed in the same write by 11 23 wH wL hH hL when the
 * page fits; any other mode: 11 22 (leave page mode). */
int SetPagemode(int mode, int width, int height);
/* 11 24 xH xL yH yL. A position outside the page sends nothing and returns 0 on an open link. */
int SetPagestartposition(int x, int y);
/* 11 25 d for direction <= 3; above 3 sends nothing and returns 0 on an open link. */
int SetPagedirection(int direction);
/* Prints the page: 11 0C. */
int PrintPagedata(void);

/* Rotation mode: 1 after SetRotation_Intomode, 0 again after PrintRotation_Data (whatever
 * their writes report). The four operations below refuse (1, nothing sent) while it is 0. */
extern int Rotation_mode;

/* Enters rotation mode: 13 44. */
int SetRotation_Intomode(void);
/* Prints the collected rotated data and leaves rotation mode: 0B. */
int PrintRotation_Data(void);
/* The text's bytes, then 0A unless flag is 1, in one write. Null text: 1, nothing sent. */
int PrintRotation_Sendtext(const char* text, int flag);
/* Line feed: 0A. */
int PrintRotation_Changeline(void);
/* Left space: 13 76 n, above 71 sends 00. */
int SetRotation_Leftspace(int n);
/* One barcode line: 1B 62, position (72 and above send 0), width (outside 2-6 sends 2), height
 * (outside 1-10 sends 1), type (above 8 other than 12 counts as 2), then the data and 03.
 * Types: 0 digits only (an odd last digit dropped); 1, 7, 8 any data; 2 any data, digits
 * packed in pairs; 3 and 4 eleven and twelve leading digits, 5 eleven starting with '0',
 * 6 seven (only those are sent); 12 at most 14 digits after dropping an odd last byte (ends
 * 03 00). Refused with 1 and nothing sent: data shorter than 2 bytes or null, a failed rule,
 * a negative type, a command longer than 64 bytes (more than 57 data bytes for types 0, 1, 7
 * and 8, 56 for type 2 with a non-digit). */
int PrintRotation_Sendcode(int position, int width, int height, int type, const char* data);

#ifdef __cplusplus
}
#endif

/* ---- Exported without C linkage (C++ callers only) ------------------------------------------ */
#ifdef __cplusplus

/* Cutter mode: 12 41 01 for mode != 0, else 12 41 00. 0 sent, 1 failed or no link. */
int SetCutterMode(int mode);
/* The same bytes and rules as SetMarkoffsetprint: 13 74 11 78 nH nL, refused above 1600, then
 * 100 ms only after a successful write. */
int SetMarkoffset(int dots);

/* ---- Pictures and non-volatile images ---- */

/* Reads a 1-bit BMP file of 54 bytes to 1 MiB with PrintDiskbmpfile's rules into the column
 * layout of the non-volatile bit images: for each dot column, ceil(H / 8) bytes top to bottom,
 * bit 7 the topmost. Only a regular file is read (a FIFO, a device or a folder is refused at
 * once). data must hold 65536 bytes; larger images are refused. Sets *widthBytes
 * to the stride and *heightUnits to ceil(H / 8); returns the byte count 8 * stride *
 * ceil(H / 8), or -1 (outputs untouched) when refused. */
int GetBMPBuffer(char* path, int* widthBytes, int* heightUnits, unsigned char* data);

#endif

#endif /* ORVELPRINTSDK_H */
