#!/bin/bash
# From lp to job completed: a one-page PDF receipt through a private cupsd (run as root, like
# the end-to-end test) to the virtual printer on TCP, queued with the orvel-80 PPD. Prints each
# job's time and the median, in milliseconds.
#
#   bench/cups_job_bench.sh BUILD_DIR [JOBS]
set -euo pipefail

build=$(cd "${1:?usage: $0 BUILD_DIR [JOBS]}" && pwd)
jobs=${2:-9}
work=$(mktemp -d /tmp/orvel-cups-bench.XXXXXX)
chmod 0755 "$work"
cupsd_pid=
printer_pid=
finish() {
    [ -n "$cupsd_pid" ] && kill "$cupsd_pid" 2>/dev/null && wait "$cupsd_pid" 2>/dev/null
    [ -n "$printer_pid" ] && kill "$printer_pid" 2>/dev/null && wait "$printer_pid" 2>/dev/null
    rm -rf "$work"
}
trap finish EXIT

now_ms() { date +%s%3N; }

# The scheduler's user may not enter the checkout: the backend, filter and libraries are copied,
# in their places relative to each other (their run paths are relative).
for folder in conf spool cache state tmp log; do mkdir -p "$work/$folder"; done
chgrp lp "$work/tmp" && chmod 01770 "$work/tmp"
bin="$work/build/cups"
mkdir -p "$bin/filter" "$bin/backend" "$work/build/lib"
ln -s /usr/lib/cups/daemon "$bin/daemon"
for filter in pdftopdf gstoraster; do ln -s "/usr/lib/cups/filter/$filter" "$bin/filter/$filter"; done
install -m 0755 "$build/cups/filter/rastertoorvel" "$bin/filter/rastertoorvel"
install -m 0755 "$build/cups/backend/orvel" "$bin/backend/orvel"
for library in liborvelprintsdk.so liborvelprintdata1.so libmonobmp.so; do
    install -m 0644 "$build/lib/$library" "$work/build/lib/$library"
done

port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
server="127.0.0.1:$port"
cat >"$work/conf/cupsd.conf" <<EOF
Listen $server
LogLevel warn
Browsing Off
WebInterface No
DefaultAuthType None
<Location />
Order allow,deny
Allow all
</Location>
<Policy default>
<Limit All>
Order allow,deny
Allow all
</Limit>
</Policy>
EOF
cat >"$work/conf/cups-files.conf" <<EOF
ServerRoot $work/conf
RequestRoot $work/spool
CacheDir $work/cache
StateDir $work/state
TempDir $work/tmp
ErrorLog $work/log/error_log
AccessLog $work/log/access_log
PageLog $work/log/page_log
Printcap $work/printcap
ServerBin $bin
DataDir /usr/share/cups
User lp
Group lp
EOF

"$build/bin/orvel-virtual-printer" --listen 127.0.0.1:0 --out "$work/receipt.png" \
    >"$work/printer.out" 2>"$work/printer.err" &
printer_pid=$!
/usr/sbin/cupsd -f -c "$work/conf/cupsd.conf" -s "$work/conf/cups-files.conf" &
cupsd_pid=$!
export CUPS_SERVER=$server
for _ in $(seq 200); do
    grep -q 'listening on' "$work/printer.out" 2>/dev/null && lpstat -h "$server" -r >/dev/null 2>&1 && break
    sleep 0.05
done
printer=$(sed -n 's/^listening on //p' "$work/printer.out")
lpadmin -h "$server" -p Receipt -E -v "orvel://socket/$printer" -P "$build/cups/ppd/orvel-80.ppd"

# One page of 80 x 100 mm with a black bar, as in the end-to-end test.
python3 - "$work/bar.pdf" <<'EOF'
import sys
content = b"0 g 20 227.46 144 36 re f\n"
objects = [b"<< /Type /Catalog /Pages 2 0 R >>", b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
           b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 204.3 283.46] /Contents 4 0 R /Resources << >> >>",
           b"<< /Length %d >>\nstream\n" % len(content) + content + b"endstream"]
pdf, offsets = b"%PDF-1.4\n", []
for i, body in enumerate(objects):
    offsets.append(len(pdf))
    pdf += b"%d 0 obj\n" % (i + 1) + body + b"\nendobj\n"
xref = len(pdf)
pdf += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
pdf += b"".join(b"%010d 00000 n \n" % o for o in offsets)
pdf += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref)
open(sys.argv[1], "wb").write(pdf)
EOF

times=()
for _ in $(seq "$jobs"); do
    start=$(now_ms)
    id=$(lp -h "$server" -d Receipt -o media=Roll80x100mm "$work/bar.pdf" | sed -n 's/.*\(Receipt-[0-9]*\).*/\1/p')
    until lpstat -h "$server" -W completed -o Receipt | grep -q "^$id "; do
        if [ $(($(now_ms) - start)) -gt 60000 ]; then echo "job $id did not complete" >&2; exit 1; fi
        sleep 0.01
    done
    elapsed=$(($(now_ms) - start))
    times+=("$elapsed")
    echo "$id: $elapsed ms"
done
median=$(printf '%s\n' "${times[@]}" | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}')
echo "lp to completed, median of $jobs: $median ms"
