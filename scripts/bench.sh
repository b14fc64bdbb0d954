#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Sets up what is missing, builds the benchmarks (Release, no tests) and
# prints their table: median and spread of several runs of each measure,
# against its goal. Options go to the report, e.g. --repetitions 20
# --starts 40 --turns 1000.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake --preset bench
cmake --build --preset bench
export QT_QPA_PLATFORM=offscreen
exec build-bench/bench/nuvra_bench_report "$@"
