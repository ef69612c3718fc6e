"""Fixtures of the Python binding's tests: the virtual printer as the printer, and pictures.

CTest sets ORVEL_LIBRARY_PATH (the build's lib folder), ORVEL_VIRTUAL_PRINTER and PYTHONPATH.
"""

import ctypes
import os
import select
import signal
import subprocess

import pytest

LIMIT_S = 120  # generous: the machine may be busy


class VirtualPrinter:
    """orvel-virtual-printer serving a pseudo-terminal or a loopback TCP port."""

    def __init__(self, folder, kind, *extra):
        self.folder = folder
        serve = ["--pty"] if kind == "pty" else ["--listen", "127.0.0.1:0"]
        self.process = subprocess.Popen(
            [os.environ["ORVEL_VIRTUAL_PRINTER"], *serve, "--out",
             os.path.join(folder, "receipt.png"), "--text", *extra],
            stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        ready, _, _ = select.select([self.process.stdout], [], [], LIMIT_S)
        line = self.process.stdout.readline().decode().strip() if ready else ""
        if kind == "pty":
            self.name = line
        else:
            assert line.startswith("listening on "), line
            self.name = "socket://" + line[len("listening on "):]
        assert self.name, "the virtual printer printed no path"
        self.listing = ""

    def stop(self):
        """Stops the program (it draws what is left) and returns its listing."""
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
        out, err = self.process.communicate(timeout=LIMIT_S)
        self.listing = out.decode()
        assert self.process.returncode == 0, err.decode()
        return self.listing

    def text(self, receipt=1):
        suffix = "" if receipt == 1 else f"-{receipt}"
        with open(os.path.join(self.folder, f"receipt{suffix}.txt"), encoding="utf-8") as file:
            return file.read()

    def picture(self, receipt=1):
        from PIL import Image

        suffix = "" if receipt == 1 else f"-{receipt}"
        with Image.open(os.path.join(self.folder, f"receipt{suffix}.png")) as picture:
            return picture.convert("L")


@pytest.fixture
def virtual_printer(tmp_path):
    """Starts virtual printers: virtual_printer("pty" | "tcp", *options)."""
    started = []

    def start(kind, *extra):
        folder = tmp_path / f"printer{len(started)}"
        folder.mkdir()
        printer = VirtualPrinter(str(folder), kind, *extra)
        started.append(printer)
        return printer

    yield start
    for printer in started:
        if printer.process.poll() is None:
            printer.process.kill()
            printer.process.communicate(timeout=LIMIT_S)


@pytest.fixture
def seed_qr():
    """Seeds the C library's generator, whose next number is a byte of every QR command."""
    return lambda: ctypes.CDLL(None).srand(1)


def symbols_in(picture, gap=4):
    """The symbols a barcode reader finds in a receipt picture, {text: format}: each band between
    runs of gap white rows is read alone (zxing-cpp mixes up several symbols in one picture)."""
    import numpy
    import zxingcpp
    from PIL import ImageOps

    dark = (numpy.asarray(picture.convert("L")) < 128).any(axis=1)
    bands, start, white = [], None, 0
    for y, row in enumerate(list(dark) + [False] * gap):
        if row:
            start, white = (y if start is None else start), 0
        elif start is not None:
            white += 1
            if white == gap:
                bands.append((start, y - gap + 1))
                start = None
    found = {}
    for top, bottom in bands:
        band = ImageOps.expand(picture.convert("L").crop((0, top, picture.width, bottom)), 20, 255)
        symbol = zxingcpp.read_barcode(band)
        if symbol is not None and symbol.valid:
            found[symbol.text] = symbol.format
    return found


def settled_status(printer, tries=20):
    """The printer's status once all four replies came: they come after everything sent before
    has been read, and a busy machine may delay them past one request's reply budget."""
    import orvelprint

    for _ in range(tries):
        try:
            status = printer.status()
        except orvelprint.PrinterNotReachable:
            continue
        if status.answered == 4:
            return status
    raise AssertionError(f"no full status in {tries} requests")
