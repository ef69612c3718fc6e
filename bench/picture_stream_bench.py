"""Pictures to printed 1-bit rows, in one process: libmonobmp's streaming path (ctypes), Pillow
(Image.open, convert("L"), resize(BOX) when fitted, convert("1"): Floyd-Steinberg) and the
floor (the same file decoded into memory by libjpeg-turbo or libpng and nothing else), called
interleaved on the same files; the median of each. Real photographs from mate-backgrounds
(2560 to 5640 pixels wide), fitted to 576 dots, and 576-wide JPEG and PNG copies of them made
here. Then the blurred difference of each 1-bit result from the gray picture (both blurred by a
Gaussian of sigma 1.5 dots, the mean absolute difference in gray levels), and the peak memory
of one conversion in a child process.

usage: picture_stream_bench.py --monobmp LIB --floor LIB [--runs N]
"""
import argparse
import ctypes
import os
import statistics
import subprocess
import sys
import tempfile
import time

import numpy
from PIL import Image, ImageOps

PAPER = 576
PHOTO_FOLDER = "/usr/share/backgrounds/mate"
PHOTOS = ["nature/Aqua.jpg", "nature/Garden.jpg", "nature/LadyBird.jpg", "nature/TwoWings.jpg",
          "nature/Wood.jpg", "nature/YellowFlower.jpg", "abstract/Elephants_3840x2160.jpg",
          "abstract/Elephants_5640x3172.jpg"]
METHODS = {"threshold": 0, "floyd-steinberg": 1, "atkinson": 2, "floyd-steinberg-rows": 3}
DEFAULT_PHOTO_METHOD = "floyd-steinberg-rows"


class MonoBmp:
    def __init__(self, path):
        self.lib = ctypes.CDLL(path)
        self.lib.OneBitDllPictureToBmp.argtypes = [ctypes.c_char_p, ctypes.c_char_p,
                                                   ctypes.c_int, ctypes.c_uint]
        self.lib.OneBitDllPictureMessage.argtypes = [ctypes.c_int, ctypes.c_char_p,
                                                     ctypes.c_size_t]
        self.lib.OneBitDllPictureRows.argtypes = [ctypes.c_char_p, ctypes.c_int, ctypes.c_uint,
                                                  ctypes.c_void_p, ctypes.c_void_p]

    def check(self, source, result):
        if result != 1:
            text = ctypes.create_string_buffer(128)
            self.lib.OneBitDllPictureMessage(result, text, len(text))
            raise RuntimeError(f"{source}: {text.value.decode()}")

    def rows(self, source, method, width, take_row):
        self.check(source, self.lib.OneBitDllPictureRows(source.encode(), method, width,
                                                         take_row, None))

    def to_bmp(self, source, destination, method, width):
        # A fresh file, as the SDK's: ext4 writes out a file truncated and written again at once.
        if os.path.exists(destination):
            os.unlink(destination)
        self.check(source, self.lib.OneBitDllPictureToBmp(source.encode(), destination.encode(),
                                                          method, width))


class Floor:
    def __init__(self, path):
        self.lib = ctypes.CDLL(path)
        self.lib.FloorDecodeJpeg.argtypes = [ctypes.c_char_p, ctypes.c_int]
        self.lib.FloorDecodeJpeg.restype = ctypes.c_longlong
        self.lib.FloorDecodePng.argtypes = [ctypes.c_char_p]
        self.lib.FloorDecodePng.restype = ctypes.c_longlong
        self.take_row = ctypes.cast(self.lib.BenchTakeRow, ctypes.c_void_p)

    def decode(self, path, gray=False):
        if path.endswith(".png"):
            result = self.lib.FloorDecodePng(path.encode())
        else:
            result = self.lib.FloorDecodeJpeg(path.encode(), 1 if gray else 0)
        if result < 0:
            raise RuntimeError(f"floor cannot decode {path}")


def fitted_size(width, height, dots):
    if dots == 0 or width <= dots:
        return width, height
    return dots, max(1, (height * dots + width // 2) // width)


def pillow_gray(path, dots):
    """Pillow's gray picture, upright and fitted with its box filter."""
    image = Image.open(path)
    if image.getexif().get(0x0112, 1) != 1:
        image = ImageOps.exif_transpose(image)
    gray = image.convert("L")
    size = fitted_size(gray.width, gray.height, dots)
    return gray.resize(size, Image.BOX) if size != gray.size else gray


def pillow_one_bit(path, dots):
    return pillow_gray(path, dots).convert("1")


def timed(calls, runs):
    """Median seconds of each call, run interleaved (the order turned each round)."""
    names = list(calls)
    times = {name: [] for name in names}
    for run in range(runs):
        turn = names[run % len(names):] + names[:run % len(names)]
        for name in turn:
            start = time.perf_counter()
            calls[name]()
            times[name].append(time.perf_counter() - start)
    return {name: statistics.median(t) for name, t in times.items()}


def gaussian_blurred(gray):
    radius, sigma = 5, 1.5
    offsets = numpy.arange(-radius, radius + 1)
    kernel = numpy.exp(-offsets * offsets / (2 * sigma * sigma))
    kernel /= kernel.sum()
    padded = numpy.pad(gray, radius, mode="edge")
    across = sum(k * padded[:, radius + o:padded.shape[1] - radius + o]
                 for k, o in zip(kernel, offsets))
    return sum(k * across[radius + o:across.shape[0] - radius + o, :]
               for k, o in zip(kernel, offsets))


def blurred_difference(one_bit, reference):
    dots = numpy.asarray(one_bit.convert("L"), dtype=numpy.float64)
    return float(numpy.abs(gaussian_blurred(dots) - gaussian_blurred(reference)).mean())


# The peak resident size a call adds: the kernel's high-water mark is reset first (clear_refs 5).
PEAK = """
def status(field):
    for line in open("/proc/self/status"):
        if line.startswith(field):
            return int(line.split()[1])
def added_peak(call):
    open("/proc/self/clear_refs", "w").write("5")
    before = status("VmRSS:")
    call()
    return status("VmHWM:") - before
"""

PEAK_SCRIPT = PEAK + """
import ctypes, sys
lib = ctypes.CDLL(sys.argv[1])
lib.OneBitDllPictureToBmp.argtypes = [ctypes.c_char_p, ctypes.c_char_p, ctypes.c_int, ctypes.c_uint]
results = []
peak = added_peak(lambda: results.append(lib.OneBitDllPictureToBmp(
    sys.argv[2].encode(), sys.argv[3].encode(), int(sys.argv[4]), int(sys.argv[5]))))
print(peak if results == [1] else -1)
"""

PILLOW_PEAK_SCRIPT = PEAK + """
import sys
from PIL import Image
def convert():
  gray = Image.open(sys.argv[1]).convert("L")
  width = int(sys.argv[2])
  if gray.width > width:
    gray = gray.resize((width, max(1, (gray.height * width + gray.width // 2) // gray.width)),
                       Image.BOX)
  gray.convert("1")
print(added_peak(convert))
"""


def peak_kib(script, *arguments):
    out = subprocess.run([sys.executable, "-c", script, *map(str, arguments)], check=True,
                         capture_output=True, text=True).stdout
    return int(out.strip())


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--monobmp", required=True)
    parser.add_argument("--floor", required=True)
    parser.add_argument("--runs", type=int, default=9)
    args = parser.parse_args()
    photos = [os.path.join(PHOTO_FOLDER, p) for p in PHOTOS]
    missing = [p for p in photos if not os.path.exists(p)]
    if missing:
        sys.exit(f"missing {missing[0]}: install the bench packages (scripts/setup.sh --bench)")
    ours, floor = MonoBmp(args.monobmp), Floor(args.floor)
    default = METHODS[DEFAULT_PHOTO_METHOD]

    with tempfile.TemporaryDirectory(prefix="orvel-picture-bench-") as folder:
        out = os.path.join(folder, "out.bmp")
        print(f"In process, interleaved, median of {args.runs} runs, milliseconds. ours = "
              f"OneBitDllPictureRows ({DEFAULT_PHOTO_METHOD}) into a buffer, ours BMP = "
              f"OneBitDllPictureToBmp writing the file; Pillow = open, convert('L'), "
              f"[resize(BOX),] convert('1'), in memory; floor = decoding the file into memory "
              f"with libjpeg-turbo (RGB; luma: gray output) or libpng and nothing else.\n")
        print("Fitted to 576 dots:")
        print(f"{'photo':28} {'size':>10} {'ours':>7} {'ours BMP':>8} {'Pillow':>7} "
              f"{'Pillow/ours':>11} {'floor':>7}")
        for photo in photos:
            with Image.open(photo) as image:
                size = f"{image.width}x{image.height}"
            t = timed({"ours": lambda: ours.rows(photo, default, PAPER, floor.take_row),
                       "bmp": lambda: ours.to_bmp(photo, out, default, PAPER),
                       "pillow": lambda: pillow_one_bit(photo, PAPER),
                       "floor": lambda: floor.decode(photo)}, args.runs)
            print(f"{os.path.basename(photo):28} {size:>10} {t['ours'] * 1e3:7.2f} "
                  f"{t['bmp'] * 1e3:8.2f} {t['pillow'] * 1e3:7.2f} "
                  f"{t['pillow'] / t['ours']:10.2f}x {t['floor'] * 1e3:7.2f}")

        print("\n576 wide, not fitted (copies made here: JPEG quality 90, PNG):")
        print(f"{'picture':28} {'ours':>7} {'ours BMP':>8} {'floor':>7} {'ours/floor':>10} "
              f"{'luma':>7} {'Pillow':>7} {'Pillow/ours':>11}")
        small = []
        for photo in photos[:6]:
            stem = os.path.splitext(os.path.basename(photo))[0]
            with Image.open(photo) as image:
                copy = image.convert("RGB").resize(fitted_size(image.width, image.height, PAPER),
                                                   Image.LANCZOS)
            for extension in ("jpg", "png"):
                path = os.path.join(folder, f"{stem}-576.{extension}")
                copy.save(path, quality=90) if extension == "jpg" else copy.save(path)
                small.append(path)
        for path in small:
            calls = {"ours": lambda: ours.rows(path, default, 0, floor.take_row),
                     "bmp": lambda: ours.to_bmp(path, out, default, 0),
                     "floor": lambda: floor.decode(path),
                     "pillow": lambda: pillow_one_bit(path, 0)}
            if path.endswith(".jpg"):
                calls["luma"] = lambda: floor.decode(path, gray=True)
            t = timed(calls, args.runs)
            luma = f"{t['luma'] * 1e3:7.2f}" if "luma" in t else f"{'':>7}"
            print(f"{os.path.basename(path):28} {t['ours'] * 1e3:7.2f} {t['bmp'] * 1e3:8.2f} "
                  f"{t['floor'] * 1e3:7.2f} {t['ours'] / t['floor']:9.2f}x {luma} "
                  f"{t['pillow'] * 1e3:7.2f} {t['pillow'] / t['ours']:10.2f}x")

        print("\nBlurred difference from the gray picture fitted to 576 (Pillow's convert('L') "
              "and BOX resize), Gaussian sigma 1.5 dots, mean |difference| in gray levels:")
        names = list(METHODS) + ["Pillow floyd-steinberg"]
        print(f"{'photo':34} " + " ".join(f"{n:>22}" for n in names))
        for photo in photos:
            reference = numpy.asarray(pillow_gray(photo, PAPER), dtype=numpy.float64)
            scores = []
            for name, method in METHODS.items():
                ours.to_bmp(photo, out, method, PAPER)
                with Image.open(out) as result:
                    scores.append(blurred_difference(result, reference))
            scores.append(blurred_difference(pillow_one_bit(photo, PAPER), reference))
            print(f"{os.path.basename(photo):34} " + " ".join(f"{s:22.3f}" for s in scores))

        print("\nPeak memory added by one conversion (child process, KiB):")
        for photo in [photos[0], photos[-1], small[0], small[1]]:
            mine = peak_kib(PEAK_SCRIPT, args.monobmp, photo, out, default, PAPER)
            theirs = peak_kib(PILLOW_PEAK_SCRIPT, photo, PAPER)
            print(f"{os.path.basename(photo):34} ours {mine:8d}   Pillow {theirs:8d}")


if __name__ == "__main__":
    main()
