"""Pictures from a path, a Pillow image or a NumPy array, as the SDK's picture functions take them."""

from __future__ import annotations

import os
from dataclasses import dataclass
from typing import Any, Union

from .errors import InvalidArgument

GREY, RGB, RGBA = 1, 3, 4  # PrintPicturePixels' formats: bytes per pixel

DITHER_METHODS = {"threshold": 0, "floyd-steinberg": 1, "atkinson": 2, "floyd-steinberg-rows": 3}
"""The dither names image() takes, with the SDK's method numbers."""

PathType = Union[str, "os.PathLike[str]"]


@dataclass
class Pixels:
    """Rows of pixels, top row first, in one of the formats GREY, RGB or RGBA."""

    data: bytes
    width: int
    height: int
    format: int

    @property
    def stride(self) -> int:
        return self.width * self.format


def dither_method(name: str) -> int:
    if name not in DITHER_METHODS:
        raise InvalidArgument(f"dither takes {', '.join(DITHER_METHODS)}, not {name!r}")
    return DITHER_METHODS[name]


def pixels_of(picture: Any) -> Pixels:
    """The pixels of a Pillow image or a NumPy array (see Printer.image for what they mean)."""
    if _is_pillow_image(picture):
        return _pillow_pixels(picture)
    if type(picture).__module__ == "numpy" and type(picture).__name__ == "ndarray":
        return _array_pixels(picture)
    raise InvalidArgument(
        f"a picture is a path, a Pillow image or a NumPy array, not {type(picture).__name__}")


def _is_pillow_image(picture: Any) -> bool:
    try:
        from PIL import Image
    except ImportError:
        return False
    return isinstance(picture, Image.Image)


def _pillow_pixels(image: Any) -> Pixels:
    mode = image.mode
    if mode.startswith("I") or mode == "F":
        # 16-bit grey (and 32-bit integers read as 16-bit) keep their upper byte.
        image = image.convert("I").point(lambda v: v / 256).convert("L")
    elif mode == "P":
        image = image.convert("RGBA" if "transparency" in image.info else "RGB")
    elif mode in ("1", "L"):
        image = image.convert("L")
    elif mode in ("LA", "La", "PA", "RGBa", "RGBA"):
        image = image.convert("RGBA")
    else:
        image = image.convert("RGB")
    formats = {"L": GREY, "RGB": RGB, "RGBA": RGBA}
    return Pixels(image.tobytes(), image.width, image.height, formats[image.mode])


def _array_pixels(array: Any) -> Pixels:
    import numpy

    if array.ndim == 3 and array.shape[2] == 1:
        array = array[:, :, 0]
    if array.ndim not in (2, 3) or (array.ndim == 3 and array.shape[2] not in (2, 3, 4)):
        raise InvalidArgument(
            f"an array picture is height x width, or height x width x 2, 3 or 4 channels, "
            f"not of shape {array.shape}")
    kind = array.dtype
    if kind == numpy.bool_:
        array = array.astype(numpy.uint8) * 255  # True is white, as in Pillow's mode "1"
    elif kind == numpy.uint16:
        array = (array >> 8).astype(numpy.uint8)
    elif kind.kind == "f":
        array = numpy.clip(numpy.rint(array * 255.0), 0, 255).astype(numpy.uint8)
    elif kind != numpy.uint8:
        raise InvalidArgument(
            f"an array picture is of bool, uint8, uint16 or float (0 to 1), not {kind}")
    if array.ndim == 3 and array.shape[2] == 2:  # grey and alpha
        grey, alpha = array[:, :, 0], array[:, :, 1]
        array = numpy.stack([grey, grey, grey, alpha], axis=2)
    height, width = array.shape[:2]
    channels = 1 if array.ndim == 2 else array.shape[2]
    return Pixels(numpy.ascontiguousarray(array).tobytes(), width, height, channels)
