"""Writes the benchmark's pictures: photo-like content (gradients, rings, noise)."""
import math
import random
import sys

from PIL import Image


def picture(width: int, height: int) -> Image.Image:
    random.seed(7)
    noise = bytes(random.getrandbits(8) for _ in range(4096))
    data = bytearray(width * height * 3)
    i = 0
    for y in range(height):
        for x in range(width):
            ring = int(127 + 127 * math.sin(math.hypot(x - width / 3, y - height / 2) / 17.0))
            n = noise[(x * 7 + y * 13) & 4095] >> 3
            data[i] = (x * 255 // width + n) & 0xFF
            data[i + 1] = (ring + n) & 0xFF
            data[i + 2] = (y * 255 // height) & 0xFF
            i += 3
    return Image.frombytes("RGB", (width, height), bytes(data))


def main() -> None:
    folder = sys.argv[1]
    small = picture(576, 800)
    small.save(f"{folder}/small.jpg", quality=90)
    small.save(f"{folder}/small.png")
    small.save(f"{folder}/small.bmp")
    picture(2000, 3000).save(f"{folder}/large.jpg", quality=90)


if __name__ == "__main__":
    main()
