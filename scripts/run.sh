#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Sets up what is missing, builds, and starts Nuvra from its build
# directory, which holds the machine sound.
set -euo pipefail
# Its arguments are passed on, a file named from here still found there.
args=()
for arg in "$@"; do
  case "$arg" in
    -* | /*) args+=("$arg") ;;
    *) args+=("$PWD/$arg") ;;
  esac
done
cd "$(dirname "$0")/.."
NUVRA_SETUP_RUN=1 scripts/setup.sh
cmake --preset default
cmake --build --preset default --target nuvra
cd build/src
exec ./nuvra "${args[@]}"
