#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Sourced by the sanitizer scripts: run_test_programs JOBS BUILD_DIR FILTER LOG_DIR PROGRAM...
# runs the GoogleTest programs JOBS at a time, each in its own folder and into its own log, and
# shows the log of each one that fails. Returns 1 when any failed.
# The programs that play or record at a card's pace on SDL's file-backed driver go one at a
# time (JOBS 1): beside another sanitized program on a small machine their sound thread is
# late and the file gets silence.
paced_test_programs=(audio_output_test audio_input_test sound_fade_test sound_device_test capture_actions_test
                     calibration_actions_test device_view_test audio_render_test)

run_test_programs() {
  local jobs=$1 dir=$2 filter=$3 logs=$4
  shift 4
  local status=0 running=0 t
  for t in "$@"; do
    if [ "$running" -ge "$jobs" ]; then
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

# The programs of the list that are not in paced_test_programs, and those that are.
unpaced_of() {
  local t
  for t in "$@"; do
    if [[ " ${paced_test_programs[*]} " != *" $t "* ]]; then echo "$t"; fi
  done
}
paced_of() {
  local t
  for t in "$@"; do
    if [[ " ${paced_test_programs[*]} " == *" $t "* ]]; then echo "$t"; fi
  done
}
