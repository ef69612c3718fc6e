#!/usr/bin/env bash
# The printer application end to end, one case a run:
#   printer_app_test.sh CASE ORVEL_PRINTER_APP VIRTUAL_PRINTER MAKE_DOCUMENTS
# A server on a free loopback port keeps its socket, state and spool in a temporary folder
# ($SNAP_COMMON, where its client subcommands find it too); its printers' device is the
# virtual printer on loopback TCP; jobs go in with ipptool. Whatever happens, the server and
# the printer are stopped and the folder removed.
#   ipp-test-files  Debian's ipp-2.0.test and ipp-everywhere.test: no failed test but PAPPL's
#                   own job-hold-until one
#   documents       the drivers and devices subcommands; PNG, JPEG, gray PWG raster and raw ESC/POS at 80 mm, PNG at
#                   58 mm, and PAPPL's own socket device: each job completed, its receipt drawn;
#                   a PNG sent as JPEG printed; a PDF and a picture cut short aborted
#   options         the options on the web interface's defaults page; cut none, the job's
#                   feed, the drawers, the dithering method, a changed printer default
#   paper-out       media-empty shown (in IPP and on the web page) and the job held while the
#                   paper is out, printed after; cover-open and media-low of the idle printer
#   qr              a QR symbol the virtual printer drew from ESC/POS, printed as a PNG and
#                   decoded from the receipt with zxing-cpp
#   browser         headless Chromium loads the printer's page and shows its state; cut per job
#                   set on the web form reaches the next two-page job (one receipt)
#   hostile         a 64 KiB job-name refused, 20000 unknown attributes ignored; a format not
#                   offered, a PNG and a PWG raster page that claim more than they hold:
#                   their jobs aborted; the server printing on
set -euo pipefail

case_name=$1 app=$2 virtual_printer=$3 make_documents=$4
hostile="/usr/bin/python3 $(dirname "$0")/hostile.py"
work=$(mktemp -d "${TMPDIR:-/tmp}/orvel-printer-app-test.XXXXXX")
export SNAP_COMMON=$work
mkdir -p "$work/out" "$work/docs"
server_pid="" printer_pid="" port="" printer_port=""

# Waits up to $1 seconds for a process to end.
wait_gone() {
    local pid=$1 deadline=$((SECONDS + $2))
    while kill -0 "$pid" 2>/dev/null; do
        [ $SECONDS -ge $deadline ] && return 1
        sleep 0.1
    done
}
stop() {
    local pid=$1
    [ -n "$pid" ] || return 0
    kill -TERM "$pid" 2>/dev/null || return 0
    wait_gone "$pid" 60 || kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
}
# Every step runs whatever the one before it did.
cleanup() {
    set +e
    stop "$server_pid"
    # A private server a client subcommand started once ours had gone (shutdown starts none).
    [ -S "$work/orvel-printer-app.sock" ] && timeout 60 "$app" shutdown >/dev/null 2>&1
    stop "$printer_pid"
    [ -n "${ORVEL_TEST_KEEP:-}" ] && cp -r "$work" "$ORVEL_TEST_KEEP"
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    [ -f "$work/server.log" ] && grep -E '^[EW] ' "$work/server.log" | tail -n 20 >&2
    exit 1
}
# Runs "$@" every 0.1 s until it succeeds; false after $1 seconds.
wait_for() {
    local deadline=$((SECONDS + $1))
    shift
    until "$@" >/dev/null 2>&1; do
        [ $SECONDS -ge $deadline ] && return 1
        sleep 0.1
    done
}

start_printer() {
    "$virtual_printer" --listen 127.0.0.1:0 --out "$work/out/receipt.png" --text \
        --status-file "$work/status" >"$work/printer.out" 2>"$work/printer.err" &
    printer_pid=$!
    wait_for 30 grep -q '^listening on ' "$work/printer.out" || fail "the virtual printer did not start"
    printer_port=$(sed -n 's/^listening on 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$work/printer.out")
}

# A port taken by someone else ends the server at once: another one is tried. Ports are taken
# below the system's ephemeral range, so that no connection of another test running beside this
# one holds the port on one of the loopback addresses only.
start_server() {
    local try ephemeral
    ephemeral=$(cut -f1 /proc/sys/net/ipv4/ip_local_port_range 2>/dev/null || echo 32768)
    [ "$ephemeral" -gt 12000 ] 2>/dev/null || ephemeral=32768
    for try in 1 2 3 4 5; do
        port=$((10000 + RANDOM % (ephemeral - 10000)))
        "$app" server -o listen-hostname=localhost -o server-port="$port" \
            -o server-options=no-tls -o log-level=${ORVEL_TEST_LOG_LEVEL:-info} -o log-file="$work/server.log" \
            >"$work/server.out" 2>&1 &
        server_pid=$!
        if wait_for 30 server_answers; then return 0; fi
        stop "$server_pid"
        server_pid=""
    done
    fail "the server did not start"
}
# Never a client subcommand before the server's socket is there: one would start a private
# server of its own.
server_answers() {
    kill -0 "$server_pid" && [ -S "$work/orvel-printer-app.sock" ] &&
        ipptool -T 5 "ipp://localhost:$port/ipp/system" "$work/get-system.test"
}

add_printer() { # NAME DRIVER URI
    "$app" add -d "$1" -m "$2" -v "$3" || fail "cannot add $1"
}
uri_of() { echo "ipp://localhost:$port/ipp/print/$1"; }

# print_job PRINTER FILE FORMAT [ATTR LINE]...: the job's id on standard output.
print_job() {
    local printer=$1 file=$2 format=$3 test="$work/print-$RANDOM.test"
    shift 3
    {
        echo '{'
        echo 'OPERATION Print-Job'
        echo 'GROUP operation-attributes-tag'
        echo 'ATTR charset attributes-charset utf-8'
        echo 'ATTR naturalLanguage attributes-natural-language en'
        echo 'ATTR uri printer-uri $uri'
        echo 'ATTR name requesting-user-name tester'
        echo "ATTR mimeMediaType document-format $format"
        [ $# -gt 0 ] && echo 'GROUP job-attributes-tag'
        local line
        for line in "$@"; do echo "ATTR $line"; done
        echo "FILE $file"
        echo 'STATUS successful-ok'
        echo 'EXPECT job-id OF-TYPE integer'
        echo '}'
    } >"$test"
    ipptool -T 10 -tv "$(uri_of "$printer")" "$test" | sed -n 's/^ *job-id (integer) = //p' | head -n 1
}
job_state() { # PRINTER JOB
    ipptool -T 10 -tv -d job="$2" "$(uri_of "$1")" "$work/get-job.test" |
        sed -n 's/^ *job-state (enum) = //p' | head -n 1
}
job_is() { [ "$(job_state "$1" "$2")" = "$3" ]; }
printer_reasons() {
    ipptool -T 10 -tv "$(uri_of "$1")" "$work/get-printer.test" |
        sed -n 's/^ *printer-state-reasons (.*) = //p'
}
reasons_have() { printer_reasons "$1" | grep -q -- "$2"; }
# The printer's web page (plain bash: no HTTP client needed).
web_page() {
    local page
    exec 3<>"/dev/tcp/127.0.0.1/$port" || return 1
    printf 'GET /%s HTTP/1.1\r\nHost: localhost:%s\r\nConnection: close\r\n\r\n' "$1" "$port" >&3
    page=$(timeout 10 cat <&3) || true
    exec 3>&-
    printf '%s' "$page"
}
# The printer's page as headless Chromium draws it (a fresh profile, nothing fetched elsewhere).
chromium_dom() {
    local sandbox=""
    [ "$(id -u)" -eq 0 ] && sandbox=--no-sandbox
    mkdir -p "$work/chromium"
    timeout 120 chromium --headless --disable-gpu --no-first-run --disable-background-networking \
        --disable-component-update --disable-sync $sandbox --user-data-dir="$work/chromium" \
        --dump-dom "$1" 2>>"$work/chromium.log"
}
chromium_has() { chromium_dom "http://localhost:$port/$1" | grep -q -- "$2"; }
web_post() { # PAGE FORM: the answer's head and body
    local page
    exec 3<>"/dev/tcp/127.0.0.1/$port" || return 1
    printf 'POST /%s HTTP/1.1\r\nHost: localhost:%s\r\nConnection: close\r\n' "$1" "$port" >&3
    printf 'Content-Type: application/x-www-form-urlencoded\r\nContent-Length: %s\r\n\r\n%s' \
        "${#2}" "$2" >&3
    page=$(timeout 10 cat <&3) || true
    exec 3>&-
    printf '%s' "$page"
}
web_page_has() { web_page "$1" | grep -q -- "$2"; }

# The nth receipt the virtual printer drew: its height in dots ("NAME: 576 x H dots").
receipts_drawn() { grep -c ' dots$' "$work/printer.out" || true; }
receipt_height() {
    grep ' dots$' "$work/printer.out" | sed -n "${1}s/.* x \([0-9]*\) dots$/\1/p"
}
# Prints a document, waits for its job to complete and for its receipt; echoes the height.
print_and_check() { # PRINTER FILE FORMAT [ATTR LINE]...
    local printer=$1 before job
    before=$(receipts_drawn)
    job=$(print_job "$@") || true
    [ -n "$job" ] || fail "$2 to $printer was not accepted"
    wait_for 60 job_is "$printer" "$job" completed || fail "$2 to $printer did not complete"
    wait_for 30 test "$(receipts_drawn)" -gt "$before" || fail "$2 to $printer drew no receipt"
    receipt_height $((before + 1))
}
in_range() { [ "$1" -ge "$2" ] && [ "$1" -le "$3" ] || fail "$4: $1 not in $2-$3"; }

cat >"$work/get-system.test" <<'TEST'
{
OPERATION Get-System-Attributes
GROUP operation-attributes-tag
ATTR charset attributes-charset utf-8
ATTR naturalLanguage attributes-natural-language en
ATTR uri system-uri $uri
STATUS successful-ok
}
TEST
cat >"$work/get-job.test" <<'TEST'
{
OPERATION Get-Job-Attributes
GROUP operation-attributes-tag
ATTR charset attributes-charset utf-8
ATTR naturalLanguage attributes-natural-language en
ATTR uri printer-uri $uri
ATTR integer job-id $job
STATUS successful-ok
}
TEST
cat >"$work/get-printer.test" <<'TEST'
{
OPERATION Get-Printer-Attributes
GROUP operation-attributes-tag
ATTR charset attributes-charset utf-8
ATTR naturalLanguage attributes-natural-language en
ATTR uri printer-uri $uri
ATTR keyword requested-attributes printer-state,printer-state-reasons,printer-up-time
STATUS successful-ok
}
TEST
cat >"$work/up.test" <<'TEST'
{
OPERATION Get-Printer-Attributes
GROUP operation-attributes-tag
ATTR charset attributes-charset utf-8
ATTR naturalLanguage attributes-natural-language en
ATTR uri printer-uri $uri
STATUS successful-ok
EXPECT printer-up-time WITH-VALUE >0
}
TEST

"$make_documents" "$work/docs" || fail "cannot make the documents"
: >"$work/status"
start_printer
start_server
add_printer r80 orvel_80 "orvel://socket/127.0.0.1:$printer_port"

case $case_name in
ipp-test-files)
    [ -f /usr/share/cups/ipptool/ipp-everywhere.test ] || fail "cups-ipp-utils is not installed"
    mkdir -p "$work/ipp"
    cp /usr/share/cups/ipptool/*.test "$work/ipp/"
    cd "$work/ipp"
    # ipptool stops at the first document a test names that it cannot open, even in a test it
    # skips (those here need resolutions or formats the printer does not have): every named
    # document exists, empty.
    grep -h '^[[:space:]]*FILE ' ./*.test | awk '{print $2}' | grep -v '\$' | sort -u |
        while read -r name; do
            mkdir -p "$(dirname "$name")"
            [ -e "$name" ] || : >"$name"
        done
    # The printer's up time counts whole seconds.
    # Each file on a printer of its own: the job a file leaves held stays in its queue.
    add_printer everywhere orvel_80 "orvel://socket/127.0.0.1:$printer_port"
    wait_for 30 ipptool -T 5 -t "$(uri_of everywhere)" "$work/up.test" ||
        fail "printer-up-time stays 0"
    for file in ipp-2.0.test ipp-everywhere.test; do
        queue=r80
        [ $file = ipp-everywhere.test ] && queue=everywhere
        ipptool -T 30 -t -f "$work/docs/receipt.png" -d filetype=image/png "$(uri_of $queue)" \
            "$file" >"$work/$file.out" 2>&1 || true
        if grep -q "cannot be read" "$work/$file.out"; then cat "$work/$file.out"; fail "$file did not run to its end"; fi
        # PAPPL 1.3 answers a Print-Job with job-hold-until without job-state-reasons
        # job-hold-until-specified: that test fails for every PAPPL application.
        failed=$(grep '\[FAIL\]' "$work/$file.out" | grep -v 'Print-Job with job-hold-until' || true)
        if [ -n "$failed" ]; then
            cat "$work/$file.out"
            fail "$file: $failed"
        fi
        grep -c '\[PASS\]' "$work/$file.out" | sed "s/^/$file: passed /"
    done
    ;;
documents)
    "$app" drivers | grep -q '^orvel_58 ' || fail "the drivers subcommand does not list orvel_58"
    # With no Avahi daemon PAPPL's own listing would abort in its DNS-SD browse.
    timeout 120 "$app" devices >/dev/null || fail "the devices subcommand failed"
    add_printer r58 orvel_58 "orvel://socket/127.0.0.1:$printer_port"
    add_printer s80 orvel_80 "socket://127.0.0.1:$printer_port"
    started=$(date +%s%N)
    h=$(print_and_check r80 "$work/docs/receipt.png" image/png)
    echo "PNG receipt, print-job to job completed and drawn: $((($(date +%s%N) - started) / 1000000)) ms"
    in_range "$h" 80 80 "PNG at 80 mm: receipt rows"
    h=$(print_and_check r80 "$work/docs/receipt.jpg" image/jpeg)
    in_range "$h" 78 84 "JPEG at 80 mm: receipt rows"
    h=$(print_and_check r80 "$work/docs/receipt-sgray.pwg" image/pwg-raster)
    in_range "$h" 80 80 "gray PWG raster: receipt rows"
    # 440 dots fitted to the 384-dot line: the bar's 80 rows become 70.
    h=$(print_and_check r58 "$work/docs/receipt.png" image/png)
    in_range "$h" 68 72 "PNG at 58 mm: receipt rows"
    h=$(print_and_check s80 "$work/docs/receipt.png" image/png)
    in_range "$h" 80 80 "PNG through PAPPL's socket device: receipt rows"
    # A format the printer does not take: PAPPL 1.3 accepts the request and aborts the job.
    job=$(print_job r80 "$work/docs/receipt.png" application/pdf) || true
    if [ -n "$job" ]; then
        wait_for 60 job_is r80 "$job" aborted || fail "the PDF's job was not aborted"
    fi
    # A PNG sent as a JPEG prints: the picture path knows a picture by its first bytes.
    h=$(print_and_check r80 "$work/docs/receipt.png" image/jpeg)
    in_range "$h" 80 80 "PNG sent as JPEG: receipt rows"
    # A picture that ends before its rows do: its job is aborted and the next job prints.
    head -c 200 "$work/docs/receipt.png" >"$work/docs/cut-short.png"
    job=$(print_job r80 "$work/docs/cut-short.png" image/png)
    wait_for 60 job_is r80 "$job" aborted || fail "the cut-short picture's job was not aborted"
    printf '\033@Raw receipt line\n\035VB\000' >"$work/docs/raw.bin"
    print_and_check r80 "$work/docs/raw.bin" application/vnd.orvel-escpos >/dev/null
    last=$(grep ' lines$' "$work/printer.out" | tail -n 1 | sed 's/: [0-9]* lines$//')
    grep -q 'Raw receipt line' "$last" || fail "the raw job's text is not on its receipt"
    ;;
options)
    # The web interface's printing defaults offer the receipt options.
    page=$(web_page r80/printing)
    for name in orvel-cut orvel-feed-after-page orvel-feed-after-job orvel-drawer-1 \
        orvel-drawer-1-pulse orvel-drawer-2 orvel-drawer-2-pulse orvel-blank-ends orvel-dither; do
        grep -q -- "$name" <<<"$page" || fail "the printing defaults page lacks $name"
    done
    # Not cut: the next job's receipt carries both.
    before=$(receipts_drawn)
    job=$(print_job r80 "$work/docs/receipt.png" image/png 'keyword orvel-cut none')
    wait_for 60 job_is r80 "$job" completed || fail "the uncut job did not complete"
    h=$(print_and_check r80 "$work/docs/receipt.png" image/png 'integer orvel-feed-after-job 10' \
        'keyword orvel-drawer-1 before-job' 'integer orvel-drawer-1-pulse 200' \
        'keyword orvel-drawer-2 after-job')
    [ "$(receipts_drawn)" -eq $((before + 1)) ] || fail "the uncut job was cut"
    # Two bars and the 10 mm (80-dot) feed after the second.
    in_range "$h" 240 240 "uncut job, then a job with its feed: receipt rows"
    # A changed default reaches the next job: blank ends kept (20 rows above, 20 below).
    cat >"$work/set.test" <<'TEST'
{
OPERATION Set-Printer-Attributes
GROUP operation-attributes-tag
ATTR charset attributes-charset utf-8
ATTR naturalLanguage attributes-natural-language en
ATTR uri printer-uri $uri
GROUP printer-attributes-tag
ATTR keyword orvel-blank-ends-default keep
STATUS successful-ok
}
TEST
    ipptool -T 10 -t "$(uri_of r80)" "$work/set.test" >/dev/null || fail "cannot set a default"
    h=$(print_and_check r80 "$work/docs/receipt.png" image/png)
    in_range "$h" 120 120 "blank ends kept by the printer's default: receipt rows"
    # The dithering method: a threshold leaves the light gray white, error diffusion dots it.
    print_and_check r80 "$work/docs/gray.png" image/png 'keyword orvel-dither threshold' >/dev/null
    print_and_check r80 "$work/docs/gray.png" image/png >/dev/null
    pictures=$(grep ' dots$' "$work/printer.out" | tail -n 2 | sed 's/: 576 x .*//')
    threshold=$("$make_documents" --count-dots "$(head -n 1 <<<"$pictures")")
    diffused=$("$make_documents" --count-dots "$(tail -n 1 <<<"$pictures")")
    in_range "$threshold" 400 400 "dots of the gray field under a threshold (its two black rows)"
    in_range "$diffused" 3000 8000 "dots of the gray field under Floyd-Steinberg"
    stop "$printer_pid"
    printer_pid=""
    grep -q 'drawer 1 pulse 200 ms' "$work/printer.out" || fail "no drawer 1 pulse of 200 ms"
    grep -q 'drawer 2 pulse 100 ms' "$work/printer.out" || fail "no drawer 2 pulse of 100 ms"
    ;;
paper-out)
    echo paper-end >"$work/status"
    before=$(receipts_drawn)
    job=$(print_job r80 "$work/docs/receipt.png" image/png)
    [ -n "$job" ] || fail "the job was not accepted"
    wait_for 60 reasons_have r80 media-empty || fail "media-empty not shown"
    wait_for 90 web_page_has r80 'Out of paper' || fail "the web page does not show the paper out"
    [ "$(job_state r80 "$job")" = processing ] || fail "the job did not wait for the paper"
    [ "$(receipts_drawn)" -eq "$before" ] || fail "a receipt came out without paper"
    : >"$work/status"
    wait_for 60 job_is r80 "$job" completed || fail "the job did not print once paper was back"
    wait_for 30 test "$(receipts_drawn)" -gt "$before" || fail "no receipt after the paper came back"
    wait_for 30 eval '! reasons_have r80 media-empty' || fail "media-empty stays"
    # The idle printer's state: the cover and the paper running low.
    echo cover-open paper-near-end >"$work/status"
    wait_for 60 reasons_have r80 cover-open || fail "cover-open not shown"
    reasons_have r80 media-low || fail "media-low not shown"
    ;;
qr)
    # The symbol's ESC/POS: model 2, 6-dot modules, level M, the text stored then printed, cut.
    text=ORVEL-QR-PRINTER-APP
    {
        printf '\033@\035(k\004\000\061\101\062\000\035(k\003\000\061\103\006'
        printf '\035(k\003\000\061\105\061'
        printf "\\035(k\\$(printf %03o $((${#text} + 3)))\\000\\061\\120\\060%s" "$text"
        printf '\035(k\003\000\061\121\060\n\n\035VB\000'
    } >"$work/docs/qr.bin"
    (cd "$work/docs" && "$virtual_printer" --capture qr.bin --out qr.png >/dev/null) ||
        fail "the virtual printer cannot draw the QR symbol"
    [ "$($hostile decode-qr "$work/docs/qr.png")" = "$text" ] || fail "the QR picture to print does not decode"
    before=$(receipts_drawn)
    print_and_check r80 "$work/docs/qr.png" image/png >/dev/null
    picture=$(grep ' dots$' "$work/printer.out" | sed -n "$((before + 1))s/: 576 x .*//p")
    decoded=$($hostile decode-qr "$picture")
    [ "$decoded" = "$text" ] || fail "the printed QR symbol decodes as '$decoded'"
    ;;
browser)
    wait_for 120 chromium_has r80 'Idle, 0 jobs' || fail "Chromium does not show the printer idle"
    echo paper-end >"$work/status"
    wait_for 60 reasons_have r80 media-empty || fail "media-empty not shown"
    wait_for 120 chromium_has r80 'Out of paper' || fail "Chromium does not show the paper out"
    : >"$work/status"
    wait_for 60 eval '! reasons_have r80 media-empty' || fail "media-empty stays"
    # The defaults form as a browser sends it: its session token with the changed choice. The
    # token is asked for again whenever the server did not take the form with it (a busy machine
    # can let the token go stale between the two requests).
    post_defaults() {
        local token
        token=$(web_page r80/printing | sed -n 's/.*name="session" value="\([0-9a-f]*\)".*/\1/p')
        [ -n "$token" ] &&
            web_post r80/printing "session=$token&orvel-cut=job" | head -n 1 | grep -q ' 200 '
    }
    wait_for 60 post_defaults || fail "the printing defaults form was not taken"
    wait_for 120 chromium_has r80/printing '<option value="job" selected' ||
        fail "Chromium does not show cut per job on the defaults page"
    # Two pages, cut once at the job's end: one receipt holding both.
    { cat "$work/docs/receipt-sgray.pwg"; tail -c +5 "$work/docs/receipt-sgray.pwg"; } >"$work/docs/two-pages.pwg"
    before=$(receipts_drawn)
    h=$(print_and_check r80 "$work/docs/two-pages.pwg" image/pwg-raster)
    in_range "$h" 160 160 "two pages cut per job: receipt rows"
    [ "$(receipts_drawn)" -eq $((before + 1)) ] || fail "the two-page job was cut between its pages"
    ;;
hostile)
    # HOSTILE CASE, its answer (HTTP status, IPP status): a value longer than an IPP message
    # can be read with is a bad request; thousands of attributes nobody knows are ignored.
    while read -r request size answer; do
        got=$($hostile "$request" "$port" r80 "$work/docs/receipt.png" "$size") || true
        grep -qE "^$answer" <<<"$got" || fail "$request $size answered '$got', not $answer"
    done <<'CASES'
huge-name 65535 400
many 20000 200 0x000[01]$
CASES
    # Documents the printer cannot print: a format it does not offer (accepted by PAPPL 1.3),
    # a PNG claiming 60000 x 60000 pixels, a PWG raster page claiming a million rows.
    $hostile lying-png "$work/docs/receipt.png" "$work/docs/lying.png"
    $hostile lying-pwg "$work/docs/receipt-sgray.pwg" "$work/docs/lying.pwg"
    while read -r file format; do
        job=$(print_job r80 "$work/docs/$file" "$format") || true
        [ -n "$job" ] || continue # refused outright
        wait_for 60 job_is r80 "$job" aborted || fail "the job of $file as $format was not aborted"
    done <<'CASES'
receipt.png application/x-hostile
lying.png image/png
lying.pwg image/pwg-raster
CASES
    h=$(print_and_check r80 "$work/docs/receipt.png" image/png)
    in_range "$h" 80 80 "PNG after the hostile requests: receipt rows"
    ;;
*)
    fail "unknown case $case_name"
    ;;
esac
echo "PASS: $case_name"
