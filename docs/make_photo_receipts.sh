#!/usr/bin/env bash
# Draws the two photo receipts of the README with the virtual printer: the same photo (from
# docs/photo_scene.py) printed by examples/photo_receipt.c through PrintDiskimgfile, fitted to
# 576 dots, once dithered (Floyd-Steinberg) and once thresholded (the library's default). The
# bytes are captured through a device-file link (kind 2) to a regular file.
#   docs/make_photo_receipts.sh [BUILD_DIR]      (default build; needs python3-pil)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
cmake --build "$build" --target photo_receipt orvel-virtual-printer monobmp >/dev/null
build=$(cd "$build" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
/usr/bin/python3 docs/photo_scene.py "$work/photo.png"
for method in floyd-steinberg threshold; do
    : >"$work/$method.bin"
    # In the work folder: libmonobmp's intermediate file goes to the working folder.
    (cd "$work" && "$build/bin/photo_receipt" --dither "$method" --fit 576 photo.png \
        "$work/$method.bin")
    "$build/bin/orvel-virtual-printer" --capture "$work/$method.bin" \
        --out "docs/photo_receipt_$method.png"
done
