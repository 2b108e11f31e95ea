#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the .onto reader fuzzer with clang and runs it for a bounded time, seeded with
# valid files of both versions. Usage: fuzz/run_fuzz.sh [build-dir] [seconds]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$root/build-fuzz}
seconds=${2:-60}

cmake -S "$root/fuzz" -B "$out" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$out" -j "$(nproc)"

# Seeds: little-endian fields written byte by byte.
seeds="$out/seeds"
corpus="$out/corpus"
rm -rf "$seeds"
mkdir -p "$seeds" "$corpus"
. "$root/tests/persist/onto_bytes.sh"
{ printf VT_ONTO2; u32 1; u64 48000; text 432; text 1; } >"$seeds/v2_fraction"
{ printf VT_ONTO2; u32 1; u64 44100; text -8640000000000000000001; text 0; } >"$seeds/v2_zero_den"
{ printf VT_ONTO2; u32 2; u64 48000; u64 3; u32 0x3f000000; u32 0xbf800000; u32 0x3e800000; } >"$seeds/v2_trace"
{ printf VT_ONTO2; u32 2; u64 8000; u64 0; } >"$seeds/v2_empty_trace"
{ printf VT_ONTO1; u32 1; u32 0; text 432.5; text 1; u32 200; } >"$seeds/v1_fraction"
{ printf VT_ONTO1; u32 1; u32 22050; text -2,5; text 0.75; } >"$seeds/v1_no_scale"
{ printf VT_ONTO1; u32 2; u32 48000; u64 2; u32 0x3f400000; u32 0xbf000000; } >"$seeds/v1_trace"

# -timeout turns a slow input into a failure: a loaded file must never freeze the tool.
"$out/onto_reader_fuzz" "$corpus" "$seeds" \
  -max_total_time="$seconds" -max_len=65536 -timeout=10 \
  -malloc_limit_mb=64 -rss_limit_mb=2048 -print_final_stats=1 \
  -artifact_prefix="$out/"
