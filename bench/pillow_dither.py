"""Pillow's side of the dithering benchmark: Image.convert("1") on a colour picture dithers
by Floyd-Steinberg (its default), then a 1-bit BMP."""
import sys

from PIL import Image


def main() -> None:
    source, destination = sys.argv[1], sys.argv[2]
    Image.open(source).convert("1").save(destination, "BMP")


if __name__ == "__main__":
    main()
