#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what is missing, builds, and runs every test: the test suite, the Debian
# package's check, the same suite under AddressSanitizer and UndefinedBehaviorSanitizer,
# and each fuzz target for a bounded time. ORVANTE_QUICK=1 runs the plain suite only.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/build.sh
ctest --test-dir build --output-on-failure --timeout 600

if [ "${ORVANTE_QUICK:-0}" = 1 ]; then
  exit 0
fi

# The Debian package, installed on this machine, checked and removed again.
./scripts/check-package.sh

# One clang build serves both: sanitizers on everything, plus the fuzz targets; the
# benchmarks are built too, so that the whole tree stays clang-clean.
CC=clang CXX=clang++ BUILD_DIR=build-sanitize ./scripts/build.sh \
  -DORVANTE_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
export ASAN_OPTIONS=abort_on_error=1:detect_leaks=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
export LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp:print_suppressions=0
# Checked builds read every line the plain way too, and the soak test's one long function
# can pass Qt Test's five-minute watchdog on a busy machine: ctest's own bound holds.
export QTEST_FUNCTION_TIMEOUT=900000
ctest --test-dir build-sanitize --output-on-failure --timeout 900

seconds=${ORVANTE_FUZZ_SECONDS:-60}
for target in decoder beacon_log configuration bmp audio_file; do
  work=$(mktemp -d)
  mkdir "$work/corpus"
  echo "fuzz_$target: $seconds s from fuzz/corpus/$target"
  if ! ./build-sanitize/bin/fuzz_$target -max_total_time="$seconds" -rss_limit_mb=2048 \
    -artifact_prefix="$work/" -print_final_stats=1 "$work/corpus" "fuzz/corpus/$target" \
    >"$work/log" 2>&1; then
    tail -n 60 "$work/log"
    echo "fuzz_$target failed; the failing input is in $work"
    exit 1
  fi
  grep -E '^(Done|stat::number_of_executed_units|stat::peak_rss_mb)' "$work/log"
  rm -rf "$work"
done
