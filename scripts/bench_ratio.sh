#!/usr/bin/env bash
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

python3 - "$json" <<'EOF'
import json
import statistics
import sys

# Largest accepted ratio per operation and size (None: measured, no target).
TARGETS = {
    "Multiply": {300: 10, 600: 10, 1100: 10, 2200: 10},
    "DivMod": {300: 20, 600: 20, 1100: 20, 2200: 20},
    "Gcd": {1100: 60},
}
LABELS = {"Multiply": "multiply", "DivMod": "divMod", "Gcd": "gcd"}

with open(sys.argv[1]) as f:
    runs = json.load(f)["benchmarks"]

# BM_<Op>_<Veltrano|Gmp>/<digits> -> CPU times in ns (less disturbed by other load than
# wall time), one per repetition; the median is compared.
samples = {}
for run in runs:
    if run.get("run_type", "iteration") != "iteration":
        continue
    name, _, size = run["name"].partition("/")
    parts = name.split("_")
    if len(parts) != 3 or not size.isdigit():
        continue
    samples.setdefault((parts[1], parts[2], int(size)), []).append(run["cpu_time"])
times = {key: statistics.median(values) for key, values in samples.items()}

for op in ("Multiply", "DivMod", "Gcd"):
    for size in sorted({s for (o, _, s) in times if o == op}):
        ours = times.get((op, "Veltrano", size))
        gmp = times.get((op, "Gmp", size))
        if ours is None or gmp is None:
            continue
        ratio = ours / gmp
        target = TARGETS.get(op, {}).get(size)
        if target is None:
            note = "(no target)"
        else:
            note = "(<= %dx)" % target
            if ratio > target:
                note += " MISSED"
        print("%s %d digits vs GMP: %.1fx %s" % (LABELS[op], size, ratio, note))
EOF
