"""Loads liborvelprintsdk and libmonobmp through ctypes and declares the functions used.

The libraries are found by the system loader (their installed names), or in the folder that
the environment variable ORVEL_LIBRARY_PATH names (a build's lib folder, for instance).
"""

from __future__ import annotations

import ctypes
import os
import threading
from typing import Any, Callable, Dict, Tuple

from .errors import LibraryNotFound

SDK_NAME = "liborvelprintsdk.so"
MONOBMP_NAME = "libmonobmp.so"
LIBRARY_PATH_VARIABLE = "ORVEL_LIBRARY_PATH"

c_int = ctypes.c_int
c_char_p = ctypes.c_char_p
c_void_p = ctypes.c_void_p


class OrvelPrinterState(ctypes.Structure):
    """The SDK's OrvelPrinterState, field for field."""

    _fields_ = [
        ("answered", c_int),
        ("reply", ctypes.c_ubyte * 4),
        ("online", c_int),
        ("coverOpen", c_int),
        ("feedButton", c_int),
        ("paperEnd", c_int),
        ("paperNearEnd", c_int),
        ("cutterError", c_int),
        ("recoverableError", c_int),
        ("unrecoverableError", c_int),
        ("drawerSensor", c_int),
    ]


# name: (result type, argument types)
_SDK_FUNCTIONS: Dict[str, Tuple[Any, list]] = {
    "OpenPrinterHandle": (c_void_p, [c_char_p]),
    "ClosePrinterHandle": (c_int, [c_void_p]),
    "SetCurrentPrinter": (c_int, [c_void_p]),
    "PrintTransmit": (c_int, [c_char_p, c_int]),
    "PrintStringUtf8": (c_int, [c_char_p, c_int]),
    "GetPrinterState": (c_int, [ctypes.POINTER(OrvelPrinterState)]),
    "SetSizetext": (c_int, [c_int, c_int]),
    "SetAlignment": (c_int, [c_int]),
    "SetBold": (c_int, [c_int]),
    "SetUnderline": (c_int, [c_int]),
    "SetWhitemodel": (c_int, [c_int]),
    "PrintFeedline": (c_int, [c_int]),
    "PrintFeedDot": (c_int, [c_int]),
    "PrintCutpaper": (c_int, [c_int]),
    "Print1Dbar": (c_int, [c_int, c_int, c_int, c_int, c_int, c_char_p]),
    "PrintPdf417": (c_int, [c_int, c_int, c_int, c_int, c_char_p]),
    "PrintQrcode": (c_int, [c_char_p, c_int, c_int, c_int]),
    "PrintDataMatrix": (c_int, [c_char_p, c_int]),
    "PrintPictureFile": (c_int, [c_char_p, c_int, c_int]),
    "PrintPicturePixels": (c_int, [c_void_p, c_int, c_int, ctypes.c_size_t, c_int, c_int, c_int]),
}

_MONOBMP_FUNCTIONS: Dict[str, Tuple[Any, list]] = {
    "OneBitDllPictureMessage": (c_int, [c_int, c_char_p, ctypes.c_size_t]),
}

_lock = threading.Lock()
_loaded: Dict[str, ctypes.CDLL] = {}
_declared: Dict[str, Callable[..., Any]] = {}


def library_path(name: str) -> str:
    """The path (or bare name, for the system loader) a library is opened by."""
    folder = os.environ.get(LIBRARY_PATH_VARIABLE)
    return os.path.join(folder, name) if folder else name


def _open(name: str) -> ctypes.CDLL:
    with _lock:
        if name not in _loaded:
            path = library_path(name)
            try:
                _loaded[name] = ctypes.CDLL(path)
            except OSError as error:
                raise LibraryNotFound(
                    f"cannot load {path} ({error}); install liborvelprintsdk or set "
                    f"{LIBRARY_PATH_VARIABLE} to the folder that holds it") from None
        return _loaded[name]


def _function(library: str, table: Dict[str, Tuple[Any, list]], name: str) -> Callable[..., Any]:
    declared = _declared.get(name)
    if declared is not None:
        return declared
    handle = _open(library)
    try:
        function = getattr(handle, name)
    except AttributeError:
        raise LibraryNotFound(f"{library_path(library)} has no {name}: a newer SDK is needed") \
            from None
    function.restype, function.argtypes = table[name]
    with _lock:
        return _declared.setdefault(name, function)


def sdk(name: str) -> Callable[..., Any]:
    """The SDK function of that name, declared with its C types."""
    return _function(SDK_NAME, _SDK_FUNCTIONS, name)


def picture_message(cause: int) -> str:
    """libmonobmp's words for a picture refusal cause."""
    try:
        message = _function(MONOBMP_NAME, _MONOBMP_FUNCTIONS, "OneBitDllPictureMessage")
    except LibraryNotFound:
        return f"picture refused (cause {cause})"
    text = ctypes.create_string_buffer(256)
    message(cause, text, len(text))
    return text.value.decode("utf-8", "replace")

