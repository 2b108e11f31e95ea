#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# ThreadSanitizer over the sound: a separate build with -fsanitize=thread of the sound tests
# and the window, then those tests (the window ones under Xvfb). Any report fails the run,
# also one from the window program, whose reports go to files checked at the end. The
# tests that run out of memory under an address-space limit are left out: the
# sanitizer's shadow memory cannot live under that limit.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/run_test_programs.sh
dir=build-tsan
# Line tables only: the reports keep their file and line, and the build is quicker.
launcher=()
if command -v ccache >/dev/null; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache); fi
cmake -S . -B "$dir" "${launcher[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS="-fsanitize=thread" \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" \
  -DCMAKE_C_FLAGS="-fsanitize=thread" -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread" -DCMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE=PRE_TEST >/dev/null
# The sound's own tests, the actions that share the sound lock or run a worker (locks off
# the frame, audio export), the panel, and the real window.
tests=(audio_output_test audio_input_test sound_fade_test sound_device_test sound_pump_test needle_transport_test audio_actions_test
       capture_actions_test calibration_actions_test lock_actions_test radar_actions_test persist_actions_test
       audio_file_actions_test listen_actions_test sequence_actions_test handover_test
       control_panel_test shortcuts_test device_view_test open_file_actions_test jobs_test scope_views_test window_e2e_test)
nice cmake --build "$dir" -j "$(nproc)" --target "${tests[@]}" veltrano
reports=$(mktemp -d)
trap 'rm -rf "$reports"' EXIT
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 log_path=$reports/tsan suppressions=$PWD/scripts/tsan.supp"
mkdir "$reports/logs"
status=0
mapfile -t unpaced < <(unpaced_of "${tests[@]}")
mapfile -t paced < <(paced_of "${tests[@]}")
run_test_programs "$(nproc)" "$dir" '-*MemoryRunningOut*:*MemoryShortage*:*OutOfMemory*' "$reports/logs" "${unpaced[@]}" || status=1
run_test_programs 1 "$dir" '-*MemoryRunningOut*:*MemoryShortage*:*OutOfMemory*' "$reports/logs" "${paced[@]}" || status=1
# The sanitizer slows every memory access several times over: the long-trace test then
# reports a late sound period instead of failing on it (the Release run holds it to that).
(cd "$dir" && VELTRANO_E2E_SANITIZER=1 ctest --output-on-failure -R 'window_sound_e2e|window_gapless_e2e|window_trace_gapless_e2e') || status=$?
if compgen -G "$reports/tsan*" >/dev/null; then
  cat "$reports"/tsan* >&2
  echo "ThreadSanitizer: reports above" >&2
  exit 1
fi
echo "ThreadSanitizer: no report"
exit "$status"
