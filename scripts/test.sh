#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Sets up what is missing, builds, and runs the whole test suite headless:
# the suite itself, the same suite built with AddressSanitizer and
# UndefinedBehaviorSanitizer (leaks checked at exit), then every fuzz target
# for a bounded time from its seeds. Fails on any failure or finding.
#   NUVRA_FUZZ_SECONDS   how long each fuzz target runs (default 30)
# Arguments are passed to both ctest runs (e.g. -R scene); a filter that
# picks no test fails the command at the first run.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
fuzz_seconds=${NUVRA_FUZZ_SECONDS:-30}
jobs=$(nproc)
export QT_QPA_PLATFORM=offscreen
mkdir -p build-logs

scripts/setup.sh

echo "== Test suite"
cmake --preset default
cmake --build --preset default
ctest --preset default -j "$jobs" --no-tests=error "$@" | tee build-logs/ctest-default.txt

echo "== Test suite under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake --preset asan
cmake --build --preset asan
ASAN_OPTIONS=detect_leaks=1 \
LSAN_OPTIONS=suppressions=$root/tests/lsan.supp:print_suppressions=0 \
UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  ctest --preset asan -j "$jobs" --no-tests=error "$@" | tee build-logs/ctest-asan.txt

echo "== Fuzzing, ${fuzz_seconds} s per target"
fuzzers=()
for src in fuzz/*_fuzz.cpp; do fuzzers+=("$(basename "$src" .cpp)"); done
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DNUVRA_BUILD_FUZZ=ON -DNUVRA_BUILD_TESTS=OFF -DNUVRA_WERROR=ON -DNUVRA_FUZZ_SECONDS="$fuzz_seconds"
cmake --build build-fuzz --target "${fuzzers[@]}"
: > build-logs/fuzz.txt
for name in "${fuzzers[@]}"; do
  seeds=fuzz/corpus/${name%_fuzz}
  work=build-fuzz/fuzz/corpus-${name%_fuzz}
  mkdir -p "$work" build-fuzz/findings
  log=build-logs/$name.log
  echo "-- $name from $seeds"
  if ! build-fuzz/fuzz/"$name" -max_total_time="$fuzz_seconds" -timeout=10 -print_final_stats=1 \
       -artifact_prefix=build-fuzz/findings/"$name"- "$work" "$seeds" > "$log" 2>&1; then
    tail -n 60 "$log"
    echo "$name: finding, see build-fuzz/findings/ and $log" >&2
    exit 1
  fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  echo "$name: ${runs:-?} executions in $fuzz_seconds s, no finding" | tee -a build-logs/fuzz.txt
done

echo "== Summary"
echo "test suite:            $(grep -h 'tests passed' build-logs/ctest-default.txt)"
echo "under the sanitizers:  $(grep -h 'tests passed' build-logs/ctest-asan.txt)"
cat build-logs/fuzz.txt
# Every run above stops the command on a failure, so reaching here means
# all of both ctest runs passed.
total() { sed -n 's/.*tests failed out of \([0-9]*\).*/\1/p' "$1" | tail -n 1; }
echo "tests: $(( $(total build-logs/ctest-default.txt) + $(total build-logs/ctest-asan.txt) )) passed, 0 failed"
