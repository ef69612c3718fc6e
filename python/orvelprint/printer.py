"""A printer opened by name."""

from __future__ import annotations

import ctypes
from types import TracebackType
from typing import Callable, Optional, Type

from . import _library
from ._commands import CommandTarget, refused_by_sdk
from .errors import InvalidArgument, OrvelPrintError, PrinterNotReachable, PrinterNotReady
from .status import PrinterStatus, status_from_state


class Printer(CommandTarget):
    """A receipt printer, opened by the names orvel-print --printer takes.

    A device path ("/dev/usb/lp0"), "serial:PATH" or "serial:PATH?baud=N", "usb" or
    "usb:VID:PID", "bluetooth:NAME", or "socket://HOST[:PORT]" for a network printer. Several
    printers may be open at once and used from several threads; each method's commands reach
    the printer whole. Use it as a context manager, or call close().
    """

    def __init__(self, name: str) -> None:
        super().__init__()
        self.name = name
        encoded = name.encode("utf-8")
        if not name or b"\0" in encoded:
            raise InvalidArgument(f"{name!r} is no printer name")
        handle = _library.sdk("OpenPrinterHandle")(encoded)
        if not handle:
            raise PrinterNotReachable(
                f"printer {name!r} did not open (a name of none of the forms, a link that does "
                f"not open, or 64 printers open already)", name)
        self._handle = handle

    def _describe(self) -> str:
        return f"printer {self.name!r}"

    def close(self) -> None:
        """Closes the printer's link; closing a closed printer does nothing."""
        with self._lock:
            if self._handle is not None:
                _library.sdk("ClosePrinterHandle")(self._handle)
                self._handle = None

    @property
    def closed(self) -> bool:
        return self._handle is None

    def __enter__(self) -> "Printer":
        return self

    def __exit__(self, kind: Optional[Type[BaseException]], error: Optional[BaseException],
                 trace: Optional[TracebackType]) -> None:
        self.close()

    def __del__(self) -> None:
        try:
            self.close()
        except Exception:
            pass

    def status(self) -> PrinterStatus:
        """Asks the printer for its four status replies in one exchange and returns every
        condition. Raises PrinterNotReachable when no reply came."""
        with self._lock:
            self._selected()
            try:
                status = self._state()
            finally:
                _library.sdk("SetCurrentPrinter")(None)
        if status is None:
            raise PrinterNotReachable(f"printer {self.name!r} did not answer", self.name)
        return status

    def require_ready(self) -> PrinterStatus:
        """Returns the status when the printer can print; raises PrinterNotReady (with the
        status) when it cannot, PrinterNotReachable when it does not answer."""
        status = self.status()
        if not status.ready:
            raise self._not_ready(status)
        return status

    def _state(self) -> Optional[PrinterStatus]:
        state = _library.OrvelPrinterState()
        if _library.sdk("GetPrinterState")(ctypes.byref(state)) == 1:
            return None
        return status_from_state(state)

    def _not_ready(self, status: PrinterStatus) -> PrinterNotReady:
        return PrinterNotReady(
            f"printer {self.name!r} is not ready: {', '.join(status.problems)}", status)

    def _failed(self, what: str, calls: Callable[[], int], refusal: str) -> OrvelPrintError:
        if refusal and refused_by_sdk(calls):
            return InvalidArgument(refusal)
        # The printer's state tells a printer that cannot print from a link that is gone (the
        # probe above chose another printer: this one is chosen again).
        self._selected()
        status = self._state()
        if status is not None and not status.ready:
            return self._not_ready(status)
        return PrinterNotReachable(f"printer {self.name!r} did not take {what}", self.name)
