#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Sets up what is missing, builds, and starts Nuvra from its build
# directory, which holds the machine sound.
set -euo pipefail
cd "$(dirname "$0")/.."
NUVRA_SETUP_RUN=1 scripts/setup.sh
cmake --preset default
cmake --build --preset default --target nuvra
cd build/src
exec ./nuvra "$@"
