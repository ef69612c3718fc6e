"""Printer against the virtual printer over a pseudo-terminal and TCP: what it prints, read back
through its text view, its events and a barcode reader; several printers from several threads."""

import threading

import pytest
import zxingcpp
from PIL import Image

import orvelprint
from conftest import settled_status, symbols_in

PRINTER_LIMIT = 64  # ORVEL_PRINTER_LIMIT: printers open at once

SYMBOLS = {
    "ORVEL-128": zxingcpp.BarcodeFormat.Code128,
    "https://example.org/r/1": zxingcpp.BarcodeFormat.QRCode,
    "PDF417 data": zxingcpp.BarcodeFormat.PDF417,
    "DataMatrix data": zxingcpp.BarcodeFormat.DataMatrix,
    "036000291452": zxingcpp.BarcodeFormat.UPCA,
}


def print_every_method(printer):
    printer.text("Orvel Café", bold=True, align="center", double_width=True, double_height=True)
    printer.text("underlined", underline=True)
    printer.text("inverted", invert=True)
    printer.text("no line feed ", newline=False)
    printer.text("then this")
    printer.barcode("ORVEL-128", "code128", height=60)
    printer.barcode("03600029145", "upc-a", height=60)
    printer.qr("https://example.org/r/1", size=6)
    printer.feed(1)
    printer.pdf417("PDF417 data", width=3)
    printer.datamatrix("DataMatrix data", module=6)
    printer.image(Image.new("L", (96, 48), 0), dither="threshold")
    printer.feed(dots=40)
    printer.drawer(2, on_ms=100, off_ms=200)
    printer.raw(b"raw bytes\n")
    printer.cut(partial=True)


@pytest.mark.parametrize("kind", ["pty", "tcp"])
def test_every_method_prints(virtual_printer, kind):
    served = virtual_printer(kind)
    with orvelprint.Printer(served.name) as printer:
        print_every_method(printer)
        status = settled_status(printer)  # answered after everything before it was read
    assert status.ready and status.answered == 4 and status.paper_end is False
    listing = served.stop()

    lines = [line.strip() for line in served.text().splitlines()]
    for expected in ("Orvel Café", "underlined", "inverted", "no line feed then this",
                     "raw bytes"):
        assert expected in lines, lines
    assert "drawer 2 pulse 100 ms, off 200 ms" in listing
    assert "not understood" not in listing.lower(), listing

    picture = served.picture()
    assert symbols_in(picture) == SYMBOLS
    # The 96 x 48 black picture, at the left edge below the symbols.
    dark_rows = [y for y in range(picture.height)
                 if all(picture.getpixel((x, y)) == 0 for x in range(0, 96, 5))
                 and picture.getpixel((100, y)) == 255]
    assert len(dark_rows) >= 48


def test_two_printers_from_two_threads(virtual_printer):
    served = [virtual_printer("pty"), virtual_printer("tcp")]
    printers = [orvelprint.Printer(one.name) for one in served]
    failures = []

    def print_lines(index):
        try:
            for line in range(50):
                printers[index].text(f"printer {index} line {line}", bold=line % 2 == 1)
            settled_status(printers[index])
        except Exception as error:  # reported by the main thread
            failures.append(error)

    threads = [threading.Thread(target=print_lines, args=(i,)) for i in range(2)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    for printer in printers:
        printer.close()
    assert not failures
    for index, one in enumerate(served):
        one.stop()
        assert one.text().split("\n")[:50] == [f"printer {index} line {n}" for n in range(50)]


def test_one_printer_shared_by_threads_keeps_each_text_whole(tmp_path):
    path = tmp_path / "printer"
    path.write_bytes(b"")
    with orvelprint.Printer(str(path)) as printer:
        printer.text("start")  # the code table is set up once, before the threads
        threads = [threading.Thread(target=lambda i=i: [
            printer.text(f"<{i}>", bold=True, underline=True) for _ in range(30)])
            for i in range(4)]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
    with orvelprint.Receipt() as alone:
        alone.text("start")
        start = len(alone)
        alone.text("<0>", bold=True, underline=True)
    one = bytes(alone)[start:]
    data = path.read_bytes()[start:]
    assert len(data) == 120 * len(one)
    pieces = {data[at:at + len(one)] for at in range(0, len(data), len(one))}
    assert pieces == {one.replace(b"<0>", f"<{i}>".encode()) for i in range(4)}


def test_context_manager_closes_the_printer(tmp_path):
    path = tmp_path / "printer"
    path.write_bytes(b"")
    # More printers than may be open at once: each is closed when its block ends.
    for _ in range(PRINTER_LIMIT + 6):
        with orvelprint.Printer(str(path)) as printer:
            printer.raw(b"x")
    assert printer.closed
    with pytest.raises(orvelprint.OrvelPrintError, match="closed"):
        printer.text("after the end")
