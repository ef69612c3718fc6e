#!/usr/bin/env bash
# Installs the build into a fresh prefix and builds an application that uses the SDK and the
# print data library against it: with pkg-config and with find_package, each with either library
# first on the link line. Every build must run.
set -euo pipefail
build=$1
source=$2
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
fail() {
    echo "$1"
    exit 1
}
cmake --install "$build" --prefix "$prefix" >/dev/null
libdir=$(find "$prefix" -name liborvelprintsdk.so -printf '%h\n' | head -n 1)
for lib in liborvelprintsdk.so liborvelprintdata1.so libmonobmp.so; do
    test -f "$libdir/$lib" || fail "missing $lib beside the SDK"
done
# shellcheck source=consumer_check.sh
source "$source/consumer_check.sh"
check_consumer "$prefix" "$libdir" "$prefix"
echo "installed libraries build with pkg-config and find_package, in either link order"
