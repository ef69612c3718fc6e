#!/usr/bin/env bash
# Installs the build into a fresh prefix and builds an application that uses the SDK and the
# print data library against it: with pkg-config and with find_package, each with either library
# first on the link line. Every build must run.
set -euo pipefail
build=$1
source=$2
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
libdir=$(find "$prefix" -name liborvelprintsdk.so -printf '%h\n' | head -n 1)
for lib in liborvelprintsdk.so liborvelprintdata1.so libmonobmp.so; do
    test -f "$libdir/$lib" || { echo "missing $lib beside the SDK"; exit 1; }
done
export PKG_CONFIG_PATH="$libdir/pkgconfig"
run() {
    LD_LIBRARY_PATH="$libdir" "$1" || { echo "$(basename "$1") failed: $?"; exit 1; }
}
for packages in "orvelprintsdk orvelprintdata1" "orvelprintdata1 orvelprintsdk"; do
    app="$prefix/app-pkgconfig-${packages%% *}-first"
    # shellcheck disable=SC2046,SC2086
    cc "$source/consumer/app.c" -o "$app" $(pkg-config --cflags --libs $packages)
    run "$app"
done
cmake -S "$source/consumer" -B "$prefix/consumer-build" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$prefix/consumer-build" >/dev/null
run "$prefix/consumer-build/app-sdk-first"
run "$prefix/consumer-build/app-data-first"
echo "installed libraries build with pkg-config and find_package, in either link order"
