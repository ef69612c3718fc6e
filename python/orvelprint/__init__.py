"""orvelprint: ESC/POS thermal receipt printers from Python, through liborvelprintsdk.

    import orvelprint
    with orvelprint.Printer("/dev/usb/lp0") as printer:
        printer.text("Coffee          2.50", bold=True)
        printer.qr("https://example.org/r/1234")
        printer.cut()

Printer sends to a printer, Receipt collects the same bytes without one, preview draws them.
The libraries are found by the system loader, or in the folder ORVEL_LIBRARY_PATH names.
"""

from .errors import (InvalidArgument, LibraryNotFound, OrvelPrintError, PrinterNotReachable,
                     PrinterNotReady)
from .pictures import DITHER_METHODS
from ._commands import BARCODE_TYPES
from .preview import preview, preview_receipts
from .printer import Printer
from .receipt import Receipt
from .status import PrinterStatus

__all__ = [
    "BARCODE_TYPES", "DITHER_METHODS", "InvalidArgument", "LibraryNotFound", "OrvelPrintError",
    "Printer", "PrinterNotReachable", "PrinterNotReady", "PrinterStatus", "Receipt", "preview",
    "preview_receipts",
]
__version__ = "1.0.0"
