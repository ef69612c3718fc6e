"""Command bytes built without a printer."""

from __future__ import annotations

import os
import tempfile
from types import TracebackType
from typing import Callable, Optional, Type

from . import _library
from ._commands import CommandTarget
from .errors import InvalidArgument, OrvelPrintError


class Receipt(CommandTarget):
    """The printer's methods, collecting the bytes they would send: bytes(receipt).

    The SDK itself builds them (its printer is a scratch file), so a receipt's bytes are exactly
    those the same calls send to a printer. For applications with a transport of their own, or
    to send a receipt to a printer later with Printer.raw.
    """

    def __init__(self) -> None:
        super().__init__()
        self._file = tempfile.TemporaryFile(prefix="orvelprint-receipt-")
        self._final: Optional[bytes] = None
        handle = _library.sdk("OpenPrinterHandle")(f"/proc/self/fd/{self._file.fileno()}".encode())
        if not handle:
            self._file.close()
            raise OrvelPrintError("the SDK could not open a scratch file for the receipt")
        self._handle = handle

    def _describe(self) -> str:
        return "the receipt"

    def _failed(self, what: str, calls: Callable[[], int], refusal: str) -> OrvelPrintError:
        # A file takes every byte: only a refused argument fails.
        return InvalidArgument(refusal or f"the SDK refused {what}")

    def __bytes__(self) -> bytes:
        with self._lock:
            if self._final is not None:
                return self._final
            size = os.fstat(self._file.fileno()).st_size
            return os.pread(self._file.fileno(), size, 0)

    def __len__(self) -> int:
        return len(bytes(self))

    def close(self) -> None:
        """Frees the receipt's printer handle; its bytes stay readable."""
        data = bytes(self)
        with self._lock:
            if self._handle is not None:
                _library.sdk("ClosePrinterHandle")(self._handle)
                self._handle = None
                self._final = data
                self._file.close()

    def __enter__(self) -> "Receipt":
        return self

    def __exit__(self, kind: Optional[Type[BaseException]], error: Optional[BaseException],
                 trace: Optional[TracebackType]) -> None:
        self.close()

    def __del__(self) -> None:
        try:
            self.close()
        except Exception:
            pass
