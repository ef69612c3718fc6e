"""The commands Printer and Receipt share: each is one or a few SDK calls on a printer handle."""

from __future__ import annotations

import ctypes
import os
import threading
from typing import Any, Callable, Optional, Union

from . import _library
from .errors import InvalidArgument, OrvelPrintError
from .pictures import PathType, Pixels, dither_method, pixels_of

ALIGNMENTS = {"left": 0, "center": 1, "centre": 1, "right": 2}

BARCODE_TYPES = {
    "upc-a": (0, "11 digits"),
    "upc-e": (1, "11 digits, the first 0"),
    "ean13": (2, "12 digits"),
    "ean8": (3, "7 digits"),
    "code39": (4, "at most 240 bytes"),
    "itf": (5, "at most 240 digits"),
    "codabar": (6, "at most 240 bytes"),
    "code93": (9, "at most 240 bytes"),
    "code128": (10, "at most 238 bytes, or 470 digits"),
}
"""The barcode types barcode() takes: the SDK's type number and what its data must be."""

HRI_POSITIONS = {"none": 0, "above": 1, "below": 2, "both": 3}
HRI_FONTS = {"a": 0, "b": 1}
DRAWER_PULSE_MS = 510  # ESC p counts in 2 ms units, one byte

Picture = Union[PathType, Any]


def _number(name: str, value: int, low: int, high: int) -> int:
    if isinstance(value, bool) or not isinstance(value, int) or not low <= value <= high:
        raise InvalidArgument(f"{name} is a whole number from {low} to {high}, not {value!r}")
    return value


def _choice(name: str, value: str, table: dict) -> Any:
    if value not in table:
        raise InvalidArgument(f"{name} takes {', '.join(table)}, not {value!r}")
    return table[value]


def _text_bytes(name: str, text: Union[str, bytes]) -> bytes:
    data = text.encode("utf-8") if isinstance(text, str) else bytes(text)
    if b"\0" in data:
        raise InvalidArgument(f"{name} holds a NUL character, which the SDK's C strings end at")
    return data


def _symbol_data(name: str, data: Union[str, bytes]) -> bytes:
    encoded = _text_bytes(name, data)
    if not encoded:
        raise InvalidArgument(f"{name} is empty")
    return encoded


_probe_lock = threading.Lock()
_probe_handle: Optional[int] = None


def refused_by_sdk(call: Callable[[], int]) -> bool:
    """Whether the SDK refuses a call whatever the printer: it is run on /dev/null as the printer,
    which takes every byte, so only a refused argument can fail it there."""
    global _probe_handle
    with _probe_lock:
        if _probe_handle is None:
            _probe_handle = _library.sdk("OpenPrinterHandle")(b"/dev/null")
            if not _probe_handle:
                return False
        select = _library.sdk("SetCurrentPrinter")
        select(_probe_handle)
        try:
            return call() != 0
        finally:
            select(None)


class CommandTarget:
    """Holds a printer handle and runs the commands on it, one caller at a time.

    A method's SDK calls run with the handle as the calling thread's current printer, under this
    object's lock, so that the selection and the commands of one method are never split.
    """

    def __init__(self) -> None:
        self._lock = threading.Lock()
        self._handle: Optional[int] = None

    # ---- what Printer and Receipt do differently ----

    def _failed(self, what: str, call: Callable[[], int], refusal: str) -> OrvelPrintError:
        """The exception for a call that returned 1 (the lock is held, the handle current)."""
        raise NotImplementedError

    def _describe(self) -> str:
        raise NotImplementedError

    # ---- running calls ----

    def _selected(self) -> int:
        if self._handle is None:
            raise OrvelPrintError(f"{self._describe()} is closed")
        if _library.sdk("SetCurrentPrinter")(self._handle) != 0:
            raise OrvelPrintError(f"{self._describe()} is closed")
        return self._handle

    def _run(self, what: str, calls: Callable[[], int], refusal: str = "") -> int:
        """Runs calls (SDK calls returning the first failing result, or 0) on this printer;
        raises the exception for a failure. Returns the result (0, or 2 for replaced text)."""
        with self._lock:
            self._selected()
            try:
                result = calls()
                if result == 1:
                    raise self._failed(what, calls, refusal)
                return result
            finally:
                _library.sdk("SetCurrentPrinter")(None)

    # ---- commands ----

    def text(self, text: str, *, bold: bool = False, underline: bool = False,
             double_width: bool = False, double_height: bool = False, align: str = "left",
             invert: bool = False, newline: bool = True) -> bool:
        """Prints a line of UTF-8 text (then a line feed unless newline is False).

        Each character goes out in the printer's code pages (or its two-byte mode); a character
        the printer has no code for prints as "?". The styles apply to this text only: each is
        set before it and set back after it. align is "left", "center" or "right"; invert prints
        white on black. Returns True when every character printed as itself, False when some
        printed as "?".
        """
        data = _text_bytes("the text", text)
        alignment = _choice("align", align, ALIGNMENTS)
        width, height = (2 if double_width else 1), (2 if double_height else 1)
        f = _library.sdk
        # (wanted, function, arguments to set it, arguments to set it back)
        styles = [(alignment != 0, f("SetAlignment"), (alignment,), (0,)),
                  (width != 1 or height != 1, f("SetSizetext"), (height, width), (1, 1)),
                  (bold, f("SetBold"), (1,), (0,)), (underline, f("SetUnderline"), (1,), (0,)),
                  (invert, f("SetWhitemodel"), (1,), (0,))]
        used = [(function, on, off) for wanted, function, on, off in styles if wanted]

        def calls() -> int:
            for function, on, _ in used:
                if function(*on) != 0:
                    return 1
            result = f("PrintStringUtf8")(data, 0 if newline else 1)
            for function, _, off in reversed(used):
                if function(*off) != 0:
                    result = 1
            return result

        return self._run("the text", calls) == 0

    def feed(self, lines: int = 1, *, dots: Optional[int] = None) -> None:
        """Feeds the paper by lines (1 to 255), or by dots (1 to 250) when dots is given."""
        if dots is not None:
            count = _number("dots", dots, 1, 250)
            self._run("the feed", lambda: _library.sdk("PrintFeedDot")(count))
        else:
            count = _number("lines", lines, 1, 255)
            self._run("the feed", lambda: _library.sdk("PrintFeedline")(count))

    def cut(self, partial: bool = False, feed: int = 4) -> None:
        """Feeds feed lines (0 to 255; 4 brings the last line past the cutter) and cuts the paper,
        partly (a point left uncut) when partial is True."""
        lines = _number("feed", feed, 0, 255)
        f = _library.sdk

        def calls() -> int:
            if lines and f("PrintFeedline")(lines) != 0:
                return 1
            return f("PrintCutpaper")(1 if partial else 0)

        self._run("the cut", calls)

    def image(self, picture: Picture, *, dither: str = "floyd-steinberg",
              fit: Optional[int] = None) -> None:
        """Prints a picture: a path to a JPEG, PNG or BMP file, a Pillow image or a NumPy array.

        Pillow images of every mode are taken (transparency is printed over white; 16-bit grey
        keeps its upper byte). Arrays are height x width grey, or height x width x 2 (grey and
        alpha), 3 (RGB) or 4 (RGBA) channels, of uint8 (0 black, 255 white), uint16, float
        (0.0 to 1.0) or bool (True white, as Pillow's 1-bit mode). dither is "threshold",
        "floyd-steinberg", "atkinson" or "floyd-steinberg-rows"; fit is the width in dots a wider
        picture is scaled down to (None: the printer's 576-dot line). The picture goes out in
        bands as it is decoded.
        """
        method = dither_method(dither)
        width = 0 if fit is None else _number("fit", fit, 1, 65535)
        if isinstance(picture, (str, os.PathLike)):
            path = os.fsencode(picture)
            if b"\0" in path:
                raise InvalidArgument("the picture's path holds a NUL character")
            self._picture(f"the picture {os.fsdecode(path)!r}",
                          lambda: _library.sdk("PrintPictureFile")(path, method, width))
            return
        pixels: Pixels = pixels_of(picture)
        if pixels.width < 1 or pixels.height < 1:
            raise InvalidArgument(f"the picture is {pixels.width} x {pixels.height}: empty")
        buffer = ctypes.create_string_buffer(pixels.data, len(pixels.data))
        self._picture("the picture", lambda: _library.sdk("PrintPicturePixels")(
            buffer, pixels.width, pixels.height, pixels.stride, pixels.format, method, width))

    def _picture(self, what: str, call: Callable[[], int]) -> None:
        def calls() -> int:
            result = call()
            if result < 0:
                raise InvalidArgument(f"{what}: {_library.picture_message(result)}")
            return result

        self._run("the picture", calls)

    def qr(self, data: Union[str, bytes], *, size: int = 4) -> None:
        """Prints a QR code of data, encoded by the SDK (level M, the smallest version), with
        modules of size dots (1 to 27)."""
        encoded = _symbol_data("the QR code's data", data)
        module = _number("size", size, 1, 27)
        self._run("the QR code", lambda: _library.sdk("PrintQrcode")(encoded, module, 0, 0),
                  f"the data ({len(encoded)} bytes) is more than a QR code at level M holds")

    def barcode(self, data: Union[str, bytes], type: str = "code128", *, width: int = 3,
                height: int = 80, hri: str = "below", hri_font: str = "a") -> None:
        """Prints a linear barcode: type is one of upc-a, upc-e, ean13, ean8, code39, itf, codabar,
        code93 or code128; width the narrow bar in dots (2 to 6), height in dots (24 to 250); hri
        where the printer writes the data as text: none, above, below or both, in font a or b."""
        number, rule = _choice("type", type, BARCODE_TYPES)
        encoded = _symbol_data("the barcode's data", data)
        args = (_number("width", width, 2, 6), _number("height", height, 24, 250),
                _choice("hri_font", hri_font, HRI_FONTS), _choice("hri", hri, HRI_POSITIONS))
        self._run("the barcode", lambda: _library.sdk("Print1Dbar")(*args, number, encoded),
                  f"{type} takes {rule}, not {encoded.decode('utf-8', 'replace')!r}")

    def pdf417(self, data: Union[str, bytes], *, width: int = 2, columns: int = 0,
               level: int = 0) -> None:
        """Prints a PDF417 symbol the printer encodes: at most 122 bytes of data, modules width
        dots wide (2 to 6) and three times as high, columns of data (0 to 30, 0 the printer's
        choice) and error correction level (0 to 8)."""
        encoded = _symbol_data("the PDF417 data", data)
        if len(encoded) > 122:
            raise InvalidArgument(
                f"the data is {len(encoded)} bytes; the printer's PDF417 takes at most 122")
        args = (_number("width", width, 2, 6), 3 * width, _number("columns", columns, 0, 30),
                _number("level", level, 0, 8))
        self._run("the PDF417 symbol", lambda: _library.sdk("PrintPdf417")(*args, encoded))

    def datamatrix(self, data: Union[str, bytes], *, module: int = 4) -> None:
        """Prints a DataMatrix symbol of data with modules of module dots (2 to 55), drawn by the
        SDK as a picture; it must fit the 576-dot line."""
        encoded = _symbol_data("the DataMatrix data", data)
        size = _number("module", module, 2, 55)
        self._run("the DataMatrix symbol",
                  lambda: _library.sdk("PrintDataMatrix")(encoded, size),
                  f"the data ({len(encoded)} bytes) does not fit a DataMatrix symbol of module "
                  f"size {size} on 576 dots")

    def drawer(self, pin: int = 1, on_ms: int = 100, off_ms: int = 100) -> None:
        """Opens a cash drawer: a pulse on drawer connector pin 2 (pin=1) or pin 5 (pin=2), on
        for on_ms and then off for off_ms milliseconds (2 to 510, in steps of 2)."""
        _number("pin", pin, 1, 2)
        on = _number("on_ms", on_ms, 2, DRAWER_PULSE_MS) // 2
        off = _number("off_ms", off_ms, 2, DRAWER_PULSE_MS) // 2
        # The SDK has no drawer function: ESC p m t1 t2 goes out as raw bytes.
        self.raw(bytes([0x1B, 0x70, pin - 1, on, off]))

    def raw(self, data: Union[bytes, bytearray, memoryview, "CommandTarget"]) -> None:
        """Sends bytes to the printer exactly as they are (a Receipt's bytes, for instance)."""
        payload = bytes(data)
        if len(payload) > 0x7FFFFFFF:
            raise InvalidArgument("more than 2 GiB of bytes in one call")
        buffer = ctypes.create_string_buffer(payload, len(payload))
        self._run("the bytes", lambda: _library.sdk("PrintTransmit")(buffer, len(payload)))
