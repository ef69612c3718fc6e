"""Pictures of receipts, drawn by the virtual printer program."""

from __future__ import annotations

import glob
import os
import shutil
import subprocess
import tempfile
from typing import TYPE_CHECKING, List, Union

from . import _library
from .errors import OrvelPrintError

if TYPE_CHECKING:
    from PIL import Image

PROGRAM = "orvel-virtual-printer"
PROGRAM_VARIABLE = "ORVEL_VIRTUAL_PRINTER"


def virtual_printer_program() -> str:
    """The virtual printer: $ORVEL_VIRTUAL_PRINTER, else the bin folder beside
    $ORVEL_LIBRARY_PATH (a build folder), else orvel-virtual-printer on the PATH."""
    named = os.environ.get(PROGRAM_VARIABLE)
    if named:
        return named
    folder = os.environ.get(_library.LIBRARY_PATH_VARIABLE)
    if folder:
        beside = os.path.join(folder, os.pardir, "bin", PROGRAM)
        if os.access(beside, os.X_OK):
            return os.path.normpath(beside)
    found = shutil.which(PROGRAM)
    if not found:
        raise OrvelPrintError(
            f"no {PROGRAM} (install orvelprint-tools or set {PROGRAM_VARIABLE})")
    return found


def preview_receipts(data: Union[bytes, bytearray, memoryview, object]) -> List["Image.Image"]:
    """Every receipt the bytes print (one per cut, and what follows the last cut), as the
    virtual 80 mm printer draws them: 576 dots wide, black on white."""
    from PIL import Image

    with tempfile.TemporaryDirectory(prefix="orvelprint-preview-") as folder:
        capture = os.path.join(folder, "capture.bin")
        with open(capture, "wb") as file:
            file.write(bytes(data))  # type: ignore[call-overload]
        done = subprocess.run(
            [virtual_printer_program(), "--capture", capture, "--out",
             os.path.join(folder, "receipt.png")],
            stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=300, check=False)
        if done.returncode != 0:
            raise OrvelPrintError(
                f"the virtual printer failed: {done.stderr.decode('utf-8', 'replace').strip()}")
        names = glob.glob(os.path.join(folder, "receipt*.png"))
        names.sort(key=lambda name: (len(name), name))  # receipt.png, receipt-2.png, ...
        pictures = []
        for name in names:
            with Image.open(name) as picture:
                pictures.append(picture.copy())
        return pictures


def preview(data: Union[bytes, bytearray, memoryview, object]) -> "Image.Image":
    """The first receipt the bytes print (a Receipt, or bytes), as a Pillow image."""
    pictures = preview_receipts(data)
    if not pictures:
        raise OrvelPrintError("the bytes print no receipt")
    return pictures[0]
