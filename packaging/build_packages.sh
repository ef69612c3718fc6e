#!/usr/bin/env bash
# Builds the Debian packages as a release would: installed under /usr with the multiarch
# library folder, with Debian's hardening flags, tests and examples off. Leaves the five
# .deb files in the build folder (build-deb unless named).
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build-deb}
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
eval "$(dpkg-buildflags --export=sh)"
# Passed explicitly: CMake reads CFLAGS and LDFLAGS only on a first configure, CPPFLAGS never.
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=/usr \
    -DORVEL_BUILD_TESTS=OFF -DORVEL_BUILD_EXAMPLES=OFF \
    -DCMAKE_C_FLAGS="$CPPFLAGS $CFLAGS" -DCMAKE_CXX_FLAGS="$CPPFLAGS $CXXFLAGS" \
    -DCMAKE_SHARED_LINKER_FLAGS="$LDFLAGS" -DCMAKE_EXE_LINKER_FLAGS="$LDFLAGS" >/dev/null
cmake --build "$dir" -j "$(nproc)"
(cd "$dir" && cpack)
ls "$dir"/*.deb
