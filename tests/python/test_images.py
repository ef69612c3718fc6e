"""Pictures from Pillow images of every mode, NumPy arrays of every dtype and files give the same
dots; preview draws them where the printer would."""

import numpy
import pytest
from PIL import Image

import orvelprint

# Grey levels away from the threshold, so that every conversion keeps each dot's side of it.
LEVELS = numpy.array([0, 40, 220, 255], dtype=numpy.uint8)


@pytest.fixture(scope="module")
def grey():
    """40 x 24 grey levels, 0 black: stripes of each level and a black square."""
    rows = numpy.tile(numpy.repeat(LEVELS, 10), (24, 1))
    rows[4:12, 28:36] = 0
    return rows


def transparent_rgba(grey):
    """The grey picture as RGBA whose white is transparent black: printed over white, the same."""
    rgba = numpy.zeros(grey.shape + (4,), dtype=numpy.uint8)
    see_through = grey == 255
    rgba[..., :3] = numpy.where(see_through, 0, grey)[..., None]
    rgba[..., 3] = numpy.where(see_through, 0, 255)
    return rgba


def pillow_modes(grey):
    image = Image.fromarray(grey, "L")
    return {
        "L": image,
        "1": Image.fromarray(grey >= 128).convert("1"),
        "LA": image.convert("LA"),
        "P": image.convert("P"),
        "RGB": image.convert("RGB"),
        "RGBA": Image.fromarray(transparent_rgba(grey), "RGBA"),
        "I;16": Image.fromarray(grey.astype(numpy.uint16) * 257, "I;16"),
    }


def arrays(grey):
    return {
        "uint8": grey,
        "uint8 x 1": grey[..., None],
        "uint8 grey and alpha": numpy.stack([grey, numpy.full_like(grey, 255)], axis=2),
        "uint8 RGB": numpy.repeat(grey[..., None], 3, axis=2),
        "uint8 RGBA": transparent_rgba(grey),
        "uint16": grey.astype(numpy.uint16) * 257,
        "float64": grey / 255.0,
        "float32": (grey / 255.0).astype(numpy.float32),
        "bool": grey >= 128,
        "a strided view": numpy.repeat(grey, 2, axis=1)[:, ::2],
    }


def picture_bytes(picture):
    with orvelprint.Receipt() as receipt:
        receipt.image(picture, dither="threshold")
    return bytes(receipt)


def test_every_kind_of_picture_prints_the_same_dots(tmp_path, grey):
    png = tmp_path / "grey.png"
    Image.fromarray(grey, "L").save(png)
    expected = picture_bytes(str(png))
    assert picture_bytes(png) == expected  # a pathlib.Path too
    pictures = {**{f"Pillow {mode}": image for mode, image in pillow_modes(grey).items()},
                **{f"NumPy {kind}": array for kind, array in arrays(grey).items()}}
    differing = [name for name, picture in pictures.items() if picture_bytes(picture) != expected]
    assert differing == []


def test_preview_draws_the_dots_at_the_left_edge(grey):
    with orvelprint.Receipt() as receipt:
        receipt.image(Image.fromarray(grey, "L"), dither="threshold")
        receipt.text("below the picture")
    picture = orvelprint.preview(receipt)
    assert picture.width == 576 and picture.height > grey.shape[0]
    dots = numpy.asarray(picture.convert("L")) < 128
    assert (dots[:24, :40] == (grey < 128)).all()
    assert not dots[:24, 40:].any()


def test_preview_gives_a_picture_per_cut():
    with orvelprint.Receipt() as receipt:
        for line in ("first", "second"):
            receipt.text(line)
            receipt.cut()
    assert len(orvelprint.preview_receipts(receipt)) == 2
    assert len(orvelprint.preview_receipts(b"")) <= 1


def test_a_wider_picture_is_fitted(grey):
    wide = Image.fromarray(numpy.tile(grey, (1, 20)), "L")  # 800 dots
    with orvelprint.Receipt() as to_line, orvelprint.Receipt() as to_200:
        to_line.image(wide, dither="threshold")
        to_200.image(wide, dither="threshold", fit=200)
    # GS v 0 x y: x bytes a row
    assert bytes(to_line)[4] == 576 // 8 and bytes(to_200)[4] == 200 // 8
