#!/usr/bin/env bash
# The main job end to end: the sample receipt printed through the SDK to the virtual printer,
# once over a pseudo-terminal and once over TCP as to a network printer, prints completely,
# leaves a receipt picture, no intermediate file, and nothing the printer did not understand.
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

# Stops the virtual printer, shows its log and checks the receipt it drew.
check_receipt() {
    local picture=$1
    kill -TERM "$printer"
    wait "$printer"
    printer=""
    cat printer.log
    test -s "$picture" || { echo "no receipt picture"; exit 1; }
    if grep -q "not understood" printer.log; then echo "the printer did not understand everything"; exit 1; fi
    leftovers=$(ls "$work" | grep -v -x -e printer.log -e receipt.png -e network.png -e printer || true)
    [ -z "$leftovers" ] || { echo "left behind: $leftovers"; exit 1; }
}

"$bin/orvel-virtual-printer" --pty --out "$work/receipt.png" --link "$work/printer" >printer.log 2>&1 &
printer=$!
for _ in $(seq 200); do
    [ -e "$work/printer" ] && break
    sleep 0.05
done
ORVEL_LOGO="$source/examples/logo.png" "$bin/sample_receipt" "$work/printer"
check_receipt "$work/receipt.png"

# The network printer: a free loopback port, read from the line the printer prints.
"$bin/orvel-virtual-printer" --listen 127.0.0.1:0 --out "$work/network.png" >printer.log 2>&1 &
printer=$!
address=""
for _ in $(seq 200); do
    address=$(sed -n 's/^listening on //p' printer.log)
    [ -n "$address" ] && break
    sleep 0.05
done
[ -n "$address" ] || { cat printer.log; echo "the network printer did not start"; exit 1; }
ORVEL_LOGO="$source/examples/logo.png" "$bin/sample_receipt" "socket://$address"
check_receipt "$work/network.png"
cmp -s "$work/receipt.png" "$work/network.png" || { echo "the network receipt differs"; exit 1; }
echo "sample receipt printed completely, over a terminal and over TCP"
