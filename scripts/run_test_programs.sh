#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Sourced by the sanitizer scripts: run_test_programs BUILD_DIR FILTER LOG_DIR PROGRAM...
# runs the GoogleTest programs side by side, one per core, each in its own folder and into its
# own log, and shows the log of each one that fails. Returns 1 when any failed.
run_test_programs() {
  local dir=$1 filter=$2 logs=$3
  shift 3
  local status=0 running=0 t
  for t in "$@"; do
    if [ "$running" -ge "$(nproc)" ]; then
      wait -n || status=1
      running=$((running - 1))
    fi
    _run_test_program "$dir" "$filter" "$logs" "$t" &
    running=$((running + 1))
  done
  while [ "$running" -gt 0 ]; do
    wait -n || status=1
    running=$((running - 1))
  done
  return "$status"
}

_run_test_program() {
  local exe
  exe=$(find "$1/tests" -type f -name "$4" -perm -u+x | head -n 1)
  if [ -z "$exe" ]; then
    echo "$4: test program not built" >&2
    return 1
  fi
  if ! (cd "$(dirname "$exe")" && "./$4" --gtest_filter="$2" >"$3/$4" 2>&1); then
    cat "$3/$4" >&2
    echo "$4 failed" >&2
    return 1
  fi
}
