#!/usr/bin/env bash
# Installs the Debian packages that building, testing, packaging and the demo need;
# with --bench also those only the benchmarks compare against.
# Idempotent: packages already present are left alone.
set -euo pipefail

packages=(
  build-essential cmake pkg-config clang-format
  libusb-1.0-0-dev libbluetooth-dev libdmtx-dev libjpeg-dev libpng-dev
  # the virtual printer: its fonts and its drawing of barcodes and symbols
  libfreetype-dev fonts-dejavu-core fonts-wqy-microhei libzint-dev
  libgtest-dev libgmock-dev libzxing-dev umockdev libumockdev-dev
  # the virtual printer's live view, tested in a headless browser
  chromium
  # the fuzz targets
  clang libclang-rt-14-dev
  # the Debian package test (dpkg-shlibdeps, file, which CPack runs on every binary, lintian)
  dpkg-dev file lintian
  # the CUPS driver: its development files, ppdc for the PPDs, and cupsd, cupsfilter and the
  # PDF, text and picture filters its tests print through
  cups cups-client cups-daemon libcups2-dev libcupsimage2-dev cups-ppdc cups-filters
  ghostscript poppler-utils
  # the Python binding: its tests (pytest, Pillow, NumPy, zxing-cpp) and pip's build without
  # the network in a virtual environment (Debian's setuptools and wheel)
  python3-pytest python3-pil python3-numpy python3-zxing-cpp python3-venv python3-setuptools
  python3-wheel
  # the printer application: PAPPL, and ipptool with Debian's IPP test files for its tests
  libpappl-dev cups-ipp-utils
)
bench_packages=(
  libbenchmark-dev libqrencode-dev imagemagick libvips-tools python3-pil libjpeg-turbo-progs
  # the picture benchmark: its blurred differences, and real photographs to convert
  python3-numpy mate-backgrounds
)

case "${1:-}" in
  "") ;;
  --bench) packages+=("${bench_packages[@]}") ;;
  *) echo "usage: scripts/setup.sh [--bench]" >&2; exit 2 ;;
esac

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then sudo=""; else sudo="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -q
$sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
