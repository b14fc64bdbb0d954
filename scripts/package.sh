#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the Debian package of Nuvra and prints the path of the .deb.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh >&2
build=build-package
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DNUVRA_BUILD_TESTS=OFF >&2
cmake --build "$build" >&2
(cd "$build" && cpack -G DEB >&2)
ls -t "$PWD/$build"/nuvra_*.deb | head -n 1
