#!/usr/bin/env bash
# Builds the Debian packages, unpacks them into one scratch root, checks which package holds
# which file and what each depends on, and builds and runs an application against the root
# with pkg-config and with find_package.
set -euo pipefail
build=$1
source=$2
version=$3
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() {
    echo "$*"
    exit 1
}

if ! cpack --config "$build/CPackConfig.cmake" -B "$scratch/out" >"$scratch/cpack.log" 2>&1; then
    cat "$scratch/cpack.log"
    fail "cpack failed"
fi
arch=$(dpkg --print-architecture)
runtime=liborvelprintsdk dev=liborvelprintsdk-dev tools=orvelprint-tools cups=printer-driver-orvel
python=python3-orvelprint printer_app=orvel-printer-app
packages="$runtime $dev $tools $cups $python $printer_app"
# The Python binding is architecture-independent.
deb_of() {
    if [ "$1" = "$python" ]; then echo "$scratch/out/${1}_${version}_all.deb"; else
        echo "$scratch/out/${1}_${version}_${arch}.deb"; fi
}
root=$scratch/root
for pkg in $packages; do
    deb=$(deb_of "$pkg")
    test -f "$deb" || fail "no package $pkg: $(ls "$scratch/out")"
    dpkg-deb -x "$deb" "$root"
    # Files only (no folders), without the leading "./".
    dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { sub(/^\.\//, "", $NF); print $NF }' >"$scratch/$pkg.files"
done

# lintian finds no error in any package; what it still warns about is printed (the library
# file names carry no version: the SDK opens the other two by these names).
if ! lintian --fail-on error "$scratch"/out/*.deb \
    >"$scratch/lintian.log" 2>&1; then
    cat "$scratch/lintian.log"
    fail "lintian found errors"
fi
sed 's/^/lintian: /' "$scratch/lintian.log"

# The SDK opens the other two libraries from its own folder by these names.
libdir=$(grep -E '(^|/)liborvelprintsdk\.so$' "$scratch/$runtime.files" | xargs -r dirname || true)
[[ $libdir == usr/lib* ]] || fail "no liborvelprintsdk.so under usr/lib in $runtime"
lib=${libdir//./\\.}

# Each package holds exactly its own files: every file matches one of its patterns, and
# every pattern matches a file.
expected=(
    "$runtime $lib/liborvelprintsdk\.so"
    "$runtime $lib/liborvelprintdata1\.so"
    "$runtime $lib/libmonobmp\.so"
    "$runtime usr/lib/udev/rules\.d/60-orvelprint\.rules"
    "$dev usr/include/orvelprint/(orvelprintsdk|orvelprintdata1|monobmp)\.h"
    "$dev $lib/pkgconfig/(orvelprintsdk|orvelprintdata1|monobmp)\.pc"
    "$dev $lib/cmake/OrvelPrintSDK/OrvelPrintSDK(Config|ConfigVersion|Targets)\.cmake"
    "$dev $lib/cmake/OrvelPrintSDK/OrvelPrintSDKTargets-[a-z]+\.cmake"
    "$tools usr/bin/orvel-virtual-printer"
    "$tools usr/share/man/man1/orvel-virtual-printer\.1\.gz"
    "$tools usr/bin/orvel-print"
    "$tools usr/share/man/man1/orvel-print\.1\.gz"
    "$cups usr/lib/cups/filter/rastertoorvel"
    "$cups usr/lib/cups/backend/orvel"
    "$cups usr/share/cups/model/orvel/orvel-(58|80)\.ppd"
    "$python usr/lib/python3/dist-packages/orvelprint/[a-z_]+\.py"
    "$python usr/lib/python3/dist-packages/orvelprint/py\.typed"
    "$python usr/lib/python3/dist-packages/orvelprint-$version\.dist-info/(METADATA|INSTALLER)"
    "$printer_app usr/bin/orvel-printer-app"
    "$printer_app usr/share/man/man1/orvel-printer-app\.1\.gz"
    "$printer_app usr/lib/systemd/system/orvel-printer-app\.service"
)
for pkg in $packages; do
    expected+=("$pkg usr/share/doc/$pkg/(copyright|changelog\.gz)")
done
for pkg in $packages; do
    patterns=$(printf '%s\n' "${expected[@]}" | awk -v p="$pkg" '$1 == p { print "^" $2 "$" }')
    stray=$(grep -v -E -f <(echo "$patterns") "$scratch/$pkg.files" || true)
    [ -z "$stray" ] || fail "$pkg holds files it should not: $stray"
    while read -r pattern; do
        grep -q -E "$pattern" "$scratch/$pkg.files" || fail "$pkg lacks $pattern"
    done <<<"$patterns"
done
cmp "$root/usr/lib/udev/rules.d/60-orvelprint.rules" "$source/packaging/60-orvelprint.rules"

# Dependencies: found by dpkg-shlibdeps for the programs and libraries, the development files
# on exactly this runtime, the virtual printer on its text font.
depends=(
    "$runtime libusb-1\.0-0"
    "$runtime libbluetooth3"
    "$runtime libdmtx0b"
    "$runtime libjpeg62-turbo"
    "$runtime libpng16-16"
    "$dev $runtime \(= $version\)"
    "$tools libzint"
    "$tools libfreetype6"
    "$tools fonts-dejavu-core"
    "$tools $runtime \(= $version\)"
    "$cups $runtime \(= $version\)"
    "$cups libcups2"
    "$cups cups-filters"
    "$python python3:any"
    "$python $runtime \(= $version\)"
    "$printer_app $runtime \(= $version\)"
    "$printer_app libpappl1"
)
for entry in "${depends[@]}"; do
    pkg=${entry%% *} wanted=${entry#* }
    field=$(dpkg-deb -f "$(deb_of "$pkg")" Depends)
    grep -q -E "(^|, )$wanted" <<<"$field" || fail "$pkg does not depend on $wanted: $field"
done

# The consumer application against the unpacked root.
# shellcheck source=../install/consumer_check.sh
source "$source/tests/install/consumer_check.sh"
check_consumer "$root/usr" "$root/$libdir" "$scratch"

# The packaged virtual printer draws a receipt from captured bytes.
printf '\033@Hello\n\035V\000' >"$scratch/bytes"
"$root/usr/bin/orvel-virtual-printer" --capture "$scratch/bytes" --out "$scratch/receipt.png" >/dev/null
[ "$(head -c 8 "$scratch/receipt.png" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] ||
    fail "the packaged virtual printer drew no PNG"
# The packaged tool and CUPS programs find the libraries in the loader's own folders: no run
# path (lintian above refuses one into /usr/lib) and no unresolved library.
for program in usr/bin/orvel-print usr/lib/cups/filter/rastertoorvel usr/lib/cups/backend/orvel \
    usr/bin/orvel-printer-app; do
    missing=$(LD_LIBRARY_PATH=$root/$libdir ldd "$root/$program" | grep 'not found' || true)
    [ -z "$missing" ] || fail "$program: $missing"
done
"$root/usr/bin/orvel-print" --help >/dev/null || fail "the packaged orvel-print does not start"
# The packaged binding builds a receipt with the packaged SDK, from outside the source tree.
built=$(cd "$scratch" && PYTHONPATH=$root/usr/lib/python3/dist-packages ORVEL_LIBRARY_PATH=$root/$libdir \
    PYTHONDONTWRITEBYTECODE=1 /usr/bin/python3 -c \
    'import orvelprint; r = orvelprint.Receipt(); r.text("packaged"); print(bytes(r)[:8])') ||
    fail "the packaged Python binding does not build a receipt"
[ "$built" = "b'packaged'" ] || fail "the packaged Python binding built $built"
LD_LIBRARY_PATH=$root/$libdir "$root/usr/lib/cups/backend/orvel" >/dev/null ||
    fail "the packaged backend lists no devices"

echo "packages hold their files, and an application builds against them"
