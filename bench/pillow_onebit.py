"""Pillow's side of the conversion benchmark: gray, fixed threshold, 1-bit BMP."""
import sys

from PIL import Image


def main() -> None:
    source, destination = sys.argv[1], sys.argv[2]
    gray = Image.open(source).convert("L")
    gray.point(lambda v: 255 if v >= 140 else 0, mode="1").save(destination, "BMP")


if __name__ == "__main__":
    main()
