"""The exceptions every failure of the binding raises: one small hierarchy."""

from __future__ import annotations

from typing import TYPE_CHECKING, Optional

if TYPE_CHECKING:
    from .status import PrinterStatus


class OrvelPrintError(Exception):
    """Base of every error the binding raises."""


class LibraryNotFound(OrvelPrintError):
    """liborvelprintsdk (or a function it should have) could not be loaded."""


class PrinterNotReachable(OrvelPrintError):
    """The printer did not open, did not answer, or did not take the bytes sent to it."""

    def __init__(self, message: str, name: Optional[str] = None) -> None:
        super().__init__(message)
        self.name = name


class PrinterNotReady(OrvelPrintError):
    """The printer answers but cannot print: paper out, cover open, a cutter or other error.

    ``status`` holds every condition the printer reported.
    """

    def __init__(self, message: str, status: "PrinterStatus") -> None:
        super().__init__(message)
        self.status = status


class InvalidArgument(OrvelPrintError, ValueError):
    """An argument the printer or the SDK refuses; nothing was sent. ``reason`` says why."""

    def __init__(self, reason: str) -> None:
        super().__init__(reason)
        self.reason = reason
