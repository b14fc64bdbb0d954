#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the Debian package of Nuvra and prints the path of the .deb.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh >&2
build=build-package
# The distribution's flags: stack protector, fortified calls, read-only
# relocations bound at load, and debug information for the symbols package
# (nuvra-dbgsym, a .ddeb beside the .deb).
eval "$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --export=sh)"
# Debian 12's defaults leave out stack clash and control-flow protection.
extra="-DNDEBUG -fstack-clash-protection -fcf-protection"
# Given on every configure, so that a build directory made earlier takes them.
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=None -DCMAKE_INSTALL_PREFIX=/usr \
  -DCMAKE_C_FLAGS="$CPPFLAGS $extra $CFLAGS" -DCMAKE_CXX_FLAGS="$CPPFLAGS $extra $CXXFLAGS" \
  -DCMAKE_EXE_LINKER_FLAGS="$LDFLAGS" -DCMAKE_SHARED_LINKER_FLAGS="$LDFLAGS" \
  -DCMAKE_MODULE_LINKER_FLAGS="$LDFLAGS" -DNUVRA_BUILD_TESTS=OFF >&2
cmake --build "$build" >&2
(cd "$build" && cpack -G DEB >&2)
ls -t "$PWD/$build"/nuvra_*.deb | head -n 1
