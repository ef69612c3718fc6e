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
# The CUPS driver goes where the machine's CUPS looks (absolute folders), so it is installed on
# its own below a staging root, never into the machine's CUPS.
for component in runtime development tools; do
    cmake --install "$build" --prefix "$prefix" --component "$component" >/dev/null
done
stage=$prefix/cups-stage
DESTDIR=$stage cmake --install "$build" --component cups >/dev/null
serverbin=$(cups-config --serverbin)
for program in filter/rastertoorvel backend/orvel; do
    test -x "$stage$serverbin/$program" || fail "cmake --install leaves out $serverbin/$program"
done
ls "$stage$(cups-config --datadir)"/model/orvel/*.ppd >/dev/null 2>&1 ||
    fail "cmake --install leaves out the PPDs in $(cups-config --datadir)/model/orvel"
libdir=$(find "$prefix" -name liborvelprintsdk.so -printf '%h\n' | head -n 1)
for lib in liborvelprintsdk.so liborvelprintdata1.so libmonobmp.so; do
    test -f "$libdir/$lib" || fail "missing $lib beside the SDK"
done
# The installed tool finds the libraries through its run path, with no help from the environment.
env -i "$prefix/bin/orvel-print" --version >/dev/null || fail "the installed orvel-print does not start"
# shellcheck source=consumer_check.sh
source "$source/consumer_check.sh"
check_consumer "$prefix" "$libdir" "$prefix"
echo "installed libraries build with pkg-config and find_package, in either link order"
