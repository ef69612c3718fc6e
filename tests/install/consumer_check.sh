# Sourced by the install and package checks: builds the consumer application against an
# installed tree and runs every program it makes, with pkg-config and with find_package, each
# with either library first on the link line.
#   check_consumer PREFIX LIBDIR SCRATCH
# PREFIX is what find_package searches; LIBDIR holds the libraries and pkgconfig/. The caller
# defines fail MESSAGE.
consumer_source="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/consumer"

check_consumer() {
    local prefix=$1 libdir=$2 scratch=$3 packages app apps
    export PKG_CONFIG_PATH="$libdir/pkgconfig"
    [ "$(pkg-config --variable=libdir orvelprintsdk)" -ef "$libdir" ] ||
        fail "pkg-config found orvelprintsdk elsewhere: $(pkg-config --variable=libdir orvelprintsdk)"
    for packages in "orvelprintsdk orvelprintdata1" "orvelprintdata1 orvelprintsdk"; do
        app="$scratch/app-pkgconfig-${packages%% *}-first"
        # shellcheck disable=SC2046,SC2086
        cc "$consumer_source/app.c" -o "$app" $(pkg-config --cflags --libs $packages)
        LD_LIBRARY_PATH="$libdir" "$app" || fail "$(basename "$app") failed: $?"
    done
    cmake -S "$consumer_source" -B "$scratch/consumer-build" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
    grep -q "^OrvelPrintSDK_DIR:PATH=$prefix/" "$scratch/consumer-build/CMakeCache.txt" ||
        fail "find_package found OrvelPrintSDK outside $prefix"
    cmake --build "$scratch/consumer-build" >/dev/null
    apps=$(find "$scratch/consumer-build" -maxdepth 1 -type f -executable)
    [ -n "$apps" ] || fail "the consumer project built no program"
    for app in $apps; do
        LD_LIBRARY_PATH="$libdir" "$app" || fail "$(basename "$app") failed: $?"
    done
}
