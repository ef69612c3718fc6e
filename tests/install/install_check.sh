#!/usr/bin/env bash
# Installs the build into a fresh prefix and builds an application against it twice:
# with pkg-config and with find_package. Both must run.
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
# shellcheck disable=SC2046
cc "$source/consumer/app.c" -o "$prefix/app-pkgconfig" $(pkg-config --cflags --libs orvelprintsdk)
LD_LIBRARY_PATH="$libdir" "$prefix/app-pkgconfig"
cmake -S "$source/consumer" -B "$prefix/consumer-build" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$prefix/consumer-build" >/dev/null
LD_LIBRARY_PATH="$libdir" "$prefix/consumer-build/app"
echo "installed SDK builds with pkg-config and find_package"
