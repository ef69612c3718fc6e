"""Receipt: the bytes the same calls send to a printer, and those of the print data library."""

import ctypes
import os

import pytest
from PIL import Image

import orvelprint

CALLS = {
    "text": lambda t: t.text("Grüße €5 漢字 🙂", bold=True, double_width=True, align="right"),
    "plain text": lambda t: t.text("plain", newline=False),
    "feed": lambda t: (t.feed(3), t.feed(dots=17)),
    "cut": lambda t: (t.cut(), t.cut(partial=True, feed=0)),
    "barcodes": lambda t: [t.barcode(data, kind) for kind, data in
                           [("upc-a", "03600029145"), ("upc-e", "01234567890"),
                            ("ean13", "400638133393"), ("ean8", "9638507"), ("code39", "ABC-1"),
                            ("itf", "123456"), ("codabar", "A123B"), ("code93", "CODE93"),
                            ("code128", "Code 128")]],
    "qr": lambda t: t.qr("https://example.org", size=8),
    "pdf417": lambda t: t.pdf417("PDF417", width=4, columns=3, level=2),
    "datamatrix": lambda t: t.datamatrix("DM", module=5),
    "image": lambda t: t.image(Image.radial_gradient("L").resize((120, 60)), dither="atkinson"),
    "drawer": lambda t: t.drawer(1, 50, 250),
    "raw": lambda t: t.raw(b"\x1b@raw"),
}


@pytest.mark.parametrize("name", CALLS)
def test_receipt_bytes_are_what_a_printer_gets(tmp_path, seed_qr, name):
    path = tmp_path / "printer"
    path.write_bytes(b"")
    seed_qr()
    with orvelprint.Printer(str(path)) as printer:
        CALLS[name](printer)
    seed_qr()
    with orvelprint.Receipt() as receipt:
        CALLS[name](receipt)
    assert bytes(receipt) == path.read_bytes()
    assert len(receipt) > 0


def test_symbols_are_the_print_data_library_builds(seed_qr):
    data = ctypes.CDLL(os.path.join(os.environ["ORVEL_LIBRARY_PATH"], "liborvelprintdata1.so"))
    data.Data1GetPrintDataL.restype = ctypes.POINTER(ctypes.c_ubyte)

    def built(count):
        held = bytes(data.Data1GetPrintDataL()[:count])
        data.Data1Release()
        return held

    with orvelprint.Receipt() as receipt:
        receipt.datamatrix("DataMatrix from Python", module=3)
    assert bytes(receipt) == built(data.Data1PrintDataMatrix(b"DataMatrix from Python", 3))

    seed_qr()
    with orvelprint.Receipt() as receipt:
        receipt.qr("QR from Python", size=6)
    seed_qr()
    assert bytes(receipt) == built(data.Data1PrintQrcode(b"QR from Python", 6, 0, 0))


def test_printer_sends_a_receipt_and_bytes_stay_after_close(tmp_path):
    with orvelprint.Receipt() as receipt:
        receipt.text("kept")
        receipt.cut()
    path = tmp_path / "printer"
    path.write_bytes(b"")
    with orvelprint.Printer(str(path)) as printer:
        printer.raw(receipt)
    assert path.read_bytes() == bytes(receipt)
    assert orvelprint.preview(receipt).size[0] == 576
