"""Each failure kind raises its exception: printers that do not open or take bytes, printers that
cannot print, and refused arguments (nothing sent for those)."""

import os

import pytest
from PIL import Image

import orvelprint
from conftest import settled_status
from orvelprint import InvalidArgument, PrinterNotReachable, PrinterNotReady

REFUSED = [
    (lambda t: t.barcode("12", "ean13"), "ean13 takes 12 digits, not '12'"),
    (lambda t: t.barcode("x" * 241, "code39"), "code39 takes at most 240 bytes"),
    (lambda t: t.barcode("1", "ean-13"), "type takes upc-a, upc-e, ean13"),
    (lambda t: t.qr("x" * 3000), "more than a QR code at level M holds"),
    (lambda t: t.qr(""), "is empty"),
    (lambda t: t.datamatrix("7" * 3200, module=3), "does not fit a DataMatrix symbol"),
    (lambda t: t.pdf417("x" * 123), "takes at most 122"),
    (lambda t: t.text("a\0b"), "NUL character"),
    (lambda t: t.text("x", align="middle"), "align takes left, center"),
    (lambda t: t.feed(0), "lines is a whole number from 1 to 255, not 0"),
    (lambda t: t.cut(feed=256), "feed is a whole number from 0 to 255"),
    (lambda t: t.drawer(3), "pin is a whole number from 1 to 2"),
    (lambda t: t.image("/nonexistent/picture.png"), "picture '/nonexistent/picture.png': cannot be read"),
    (lambda t: t.image(b"not a picture"), "a picture is a path, a Pillow image or a NumPy"),
    (lambda t: t.image(Image.new("L", (8, 8)), dither="ordered"), "dither takes threshold"),
]


@pytest.mark.parametrize("call,reason", REFUSED)
def test_refused_arguments_raise_with_the_reason(tmp_path, call, reason):
    path = tmp_path / "printer"
    path.write_bytes(b"")
    for target in (orvelprint.Printer(str(path)), orvelprint.Receipt()):
        with target:
            with pytest.raises(InvalidArgument) as raised:
                call(target)
            assert reason in raised.value.reason
            assert isinstance(raised.value, ValueError)
    assert path.read_bytes() == b""


def test_a_file_picture_refused_by_the_library_names_its_cause(tmp_path):
    broken = tmp_path / "broken.png"
    broken.write_bytes(b"\x89PNG\r\n\x1a\n not really")
    with orvelprint.Receipt() as receipt, pytest.raises(InvalidArgument) as raised:
        receipt.image(str(broken))
    assert raised.value.reason and len(receipt) == 0


@pytest.mark.parametrize("name", ["/nonexistent/folder/printer", "carrier-pigeon:7",
                                  "serial:/dev/null?baud=12345", "socket://127.0.0.1:1"])
def test_printers_that_do_not_open_are_not_reachable(name):
    with pytest.raises(PrinterNotReachable) as raised:
        orvelprint.Printer(name)
    assert raised.value.name == name


def test_a_printer_that_stops_reading_is_not_reachable(tmp_path):
    fifo = str(tmp_path / "fifo")
    os.mkfifo(fifo)
    reader = os.open(fifo, os.O_RDONLY | os.O_NONBLOCK)
    with orvelprint.Printer(fifo) as printer:
        printer.text("read")
        assert os.read(reader, 100).startswith(b"read")
        with pytest.raises(PrinterNotReachable, match="did not answer"):
            printer.status()  # a FIFO cannot answer
        os.close(reader)
        with pytest.raises(PrinterNotReachable, match="did not take the text"):
            printer.text("nobody reads this")


@pytest.mark.parametrize("condition,attribute", [("paper-end", "paper_end"),
                                                 ("cover-open", "cover_open"),
                                                 ("cutter-error", "cutter_error")])
def test_a_printer_that_cannot_print_is_not_ready(virtual_printer, condition, attribute):
    served = virtual_printer("pty", "--status", condition)
    with orvelprint.Printer(served.name) as printer:
        status = settled_status(printer)
        assert getattr(status, attribute) is True and status.answered == 4
        assert not status.ready
        with pytest.raises(PrinterNotReady) as raised:
            printer.require_ready()
    assert getattr(raised.value.status, attribute) is True
    assert attribute.replace("_", " ") in str(raised.value)
    served.stop()


def test_a_ready_printer_reports_every_condition(virtual_printer):
    served = virtual_printer("tcp")
    with orvelprint.Printer(served.name) as printer:
        settled_status(printer)
        status = printer.require_ready()
    served.stop()
    assert status.online is True and status.answered == 4 and len(status.replies) == 4
    assert [status.cover_open, status.paper_end, status.paper_near_end, status.cutter_error,
            status.recoverable_error, status.unrecoverable_error, status.feed_button] == [False] * 7
