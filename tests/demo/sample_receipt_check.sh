#!/usr/bin/env bash
# The main job end to end: the sample receipt printed through the SDK to the virtual printer
# prints completely, leaves a receipt picture, no intermediate file, and nothing the printer
# did not understand.
set -euo pipefail
bin=$1
source=$2
work=$(mktemp -d)
printer=""
cleanup() {
    [ -n "$printer" ] && kill "$printer" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
cd "$work"
"$bin/orvel-virtual-printer" --pty --out "$work/receipt.png" --link "$work/printer" >printer.log 2>&1 &
printer=$!
for _ in $(seq 200); do
    [ -e "$work/printer" ] && break
    sleep 0.05
done
ORVEL_LOGO="$source/examples/logo.png" "$bin/sample_receipt" "$work/printer"
kill -TERM "$printer"
wait "$printer"
printer=""
cat printer.log
test -s "$work/receipt.png" || { echo "no receipt picture"; exit 1; }
if grep -q "not understood" printer.log; then echo "the printer did not understand everything"; exit 1; fi
leftovers=$(ls "$work" | grep -v -x -e printer.log -e receipt.png -e printer || true)
[ -z "$leftovers" ] || { echo "left behind: $leftovers"; exit 1; }
echo "sample receipt printed completely"
