#!/usr/bin/env bash
# The main job: set up, build, and print the sample receipt through the SDK.
#   scripts/demo.sh                  to the virtual printer; leaves receipt.png
#   scripts/demo.sh ARGUMENTS...     to a real printer: a device path, a serial path and bit rate,
#                                    "usb", "bluetooth NAME", or a network printer as
#                                    socket://HOST[:PORT] (see examples/printer_choice.h)
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" --target sample_receipt orvel-virtual-printer orvelprintdata1 monobmp

if [ $# -gt 0 ]; then
    exec build/bin/sample_receipt "$@"
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
build/bin/orvel-virtual-printer --pty --out receipt.png --link "$work/printer" >"$work/printer.log" 2>&1 &
printer=$!
for _ in $(seq 100); do
    [ -e "$work/printer" ] && break
    sleep 0.05
done
status=0
build/bin/sample_receipt "$work/printer" || status=$?
kill -TERM "$printer"
wait "$printer" || true
cat "$work/printer.log"
echo "The virtual printer drew the receipt into receipt.png"
exit $status
