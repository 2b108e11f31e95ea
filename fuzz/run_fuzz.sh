#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the readers' fuzzers with clang and runs one for a bounded time: the .onto reader
# seeded with valid files of both versions, or the sequence text reader seeded with the
# installed examples and a few lines of every kind. Each input is bounded in time and memory.
# Usage: fuzz/run_fuzz.sh [build-dir] [seconds] [onto|sequence]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$root/build-fuzz}
seconds=${2:-60}
reader=${3:-onto}

cmake -S "$root/fuzz" -B "$out" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$out" -j "$(nproc)" --target "${reader}_reader_fuzz"

seeds="$out/seeds-$reader"
rm -rf "$seeds"
mkdir -p "$seeds"
case "$reader" in
onto)
  corpus="$out/corpus"
  mkdir -p "$corpus"
  # Seeds: little-endian fields written byte by byte.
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
  ;;
sequence)
  corpus="$out/corpus-sequence"
  mkdir -p "$corpus"
  cp "$root"/dist/esempi/*.sequenza "$seeds/"
  printf '0 440\n1 fine\n' >"$seeds/minimal"
  printf '# commento\n0:00 432*Phi/rad2 ->\n0:01.5 1000/3 ottava=0.5 quinta=0.25 phi=0.1\n\n2 440 binaurale=7.83 isocrono=10 rumore=rosa:0.2 volume=0.8 fond=1\n1:00:00 fine\n' >"$seeds/options"
  printf '0 1/0\n0.5 sqrt(2)*zeta(3) ->\n1 tan(1)+e\n2 fine\n' >"$seeds/formulas"
  printf '0 440\n0 441\n' >"$seeds/faulty"

  # A sequence is read whole before it plays: -timeout turns a slow text into a failure, and
  # -rss_limit_mb one that grows the reader past a fixed share of memory.
  "$out/sequence_reader_fuzz" "$corpus" "$seeds" \
    -max_total_time="$seconds" -max_len=65536 -timeout=10 \
    -malloc_limit_mb=512 -rss_limit_mb=1024 -print_final_stats=1 \
    -artifact_prefix="$out/sequence-"
  ;;
*)
  echo "run_fuzz.sh: lettore sconosciuto: $reader (onto o sequence)" >&2
  exit 2
  ;;
esac
