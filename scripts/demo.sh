#!/usr/bin/env bash
# The main job: set up, build, and print a short receipt through the SDK, to the printer
# given as arguments (a device path, optionally a serial bit rate) or to a stand-in printer.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" --target print_receipt
exec build/bin/print_receipt "$@"
