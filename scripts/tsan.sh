#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# ThreadSanitizer over the sound: a separate build with -fsanitize=thread of the sound tests
# and the window, then those tests (the window ones under Xvfb). Any report fails the run,
# also one from the window program, whose reports go to files checked at the end. The
# capture test that runs out of memory under an address-space limit is left out: the
# sanitizer's shadow memory cannot live under that limit.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=build-tsan
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS="-fsanitize=thread" \
  -DCMAKE_C_FLAGS="-fsanitize=thread" -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread" -DCMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE=PRE_TEST >/dev/null
targets=(audio_output_test audio_input_test needle_transport_test sound_fade_test sound_pump_test veltrano)
nice cmake --build "$dir" -j "$(nproc)" --target "${targets[@]}"
reports=$(mktemp -d)
trap 'rm -rf "$reports"' EXIT
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 log_path=$reports/tsan"
status=0
(cd "$dir" && ctest --output-on-failure -E 'MemoryRunningOut' \
  -R 'AudioOutput|AudioInput|NoSound|Needle|SoundFade|SoundPump|window_sound_e2e|window_gapless_e2e') || status=$?
if compgen -G "$reports/tsan*" >/dev/null; then
  cat "$reports"/tsan* >&2
  echo "ThreadSanitizer: reports above" >&2
  exit 1
fi
echo "ThreadSanitizer: no report"
exit "$status"
