#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds and runs the big-integer benchmark and prints our time / GMP's for each
# operation and size, against the targets.
# Usage: scripts/bench_ratio.sh [--no-build] [extra benchmark flags, e.g. --benchmark_repetitions=5]
# BUILD_DIR chooses the build directory (default build/).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="${BUILD_DIR:-build}"

if [ "${1:-}" = "--no-build" ]; then
  shift
else
  cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$BUILD_DIR" -j "$(nproc)" --target bench_bigmath >/dev/null
fi

json="$(mktemp)"
trap 'rm -f "$json"' EXIT
"$BUILD_DIR/bench/bench_bigmath" --benchmark_min_time=0.2 --benchmark_repetitions=3 --benchmark_format=json "$@" >"$json"

python3 scripts/bench_summary.py "$json"
