#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# AddressSanitizer (with LeakSanitizer) and UndefinedBehaviorSanitizer over everything that
# runs without a window: a separate build of the unit, action and command-line tests, with
# the limb layer's preconditions checked and std::vector's spare capacity poisoned, then
# those tests. Any report fails the run, also one from veltrano-cli started by a test, whose
# reports go to files checked at the end. The tests that run out of memory under an
# address-space limit are left out: the sanitizer's shadow memory cannot live under it.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/run_test_programs.sh
start=$SECONDS
dir=build-asan
sanitize="-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined"
# -O1 with line tables only, as the sanitizer's own guide suggests: reports keep their file and
# line, and the build takes about half as long as with -O2 and full debug information.
launcher=()
if command -v ccache >/dev/null; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache); fi
cmake -S . -B "$dir" "${launcher[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELTRANO_CHECK_LIMBS=ON \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" \
  -DCMAKE_CXX_FLAGS="$sanitize -D_GLIBCXX_SANITIZE_VECTOR" -DCMAKE_C_FLAGS="$sanitize" \
  -DCMAKE_EXE_LINKER_FLAGS="$sanitize" -DCMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE=PRE_TEST >/dev/null

tests=(
  # The GUI-free units.
  big_int_test big_int_gmp_test big_fraction_test
  tokenizer_test parser_test engine_arithmetic_test function_library_test parse_result_test evaluate_formula_test
  scissor_radar_test big_int_assign_test frequency_estimate_test generator_state_test sequence_test sequence_player_test aliasing_test fine_frequency_test
  clock_calibration_test notes_test onto_file_test sequence_text_test settings_test audio_render_test audio_import_test scope_view_test
  strobe_test power_density_test radar_table_view_test
  log_sweep_test scala_text_test tuning_test analysis_test
  # The sound on SDL's file-backed driver.
  audio_output_test audio_input_test sound_fade_test sound_device_test inheriting_mutex_test
  # The actions and the panel without a window.
  lock_actions_test radar_actions_test persist_actions_test audio_actions_test settings_actions_test sound_pump_test
  listen_actions_test calibration_actions_test
  capture_actions_test open_file_actions_test audio_file_actions_test sequence_actions_test handover_test control_panel_test needle_transport_test
  shortcuts_test input_queue_test device_view_test scope_views_test
  # Background work: its failures, cancelling and memory running out.
  jobs_test
  # veltrano-cli, started by the tests.
  cli_eval_test cli_radar_test cli_onto_test cli_audio_test cli_sequence_test cli_analysis_test cli_scale_test
)
# The real window under Xvfb stays out: GTK, Mesa and the X libraries under it are not built
# with the sanitizer.
windowed=(window_e2e_test window_drop_test)

# A test program added later must be listed in one of the two, so none is left out unseen.
# (The help target's lines: "... name" from Makefiles, "name: phony" from Ninja.)
found=$(cmake --build "$dir" --target help |
  sed -n -e 's/^\.\.\. \([A-Za-z0-9_]*_test\)$/\1/p' -e 's/^\([A-Za-z0-9_]*_test\): phony$/\1/p')
if [ -z "$found" ]; then
  echo "scripts/asan.sh: the build lists no test programs" >&2
  exit 1
fi
unlisted=()
for t in $found; do
  if [[ " ${tests[*]} ${windowed[*]} " != *" $t "* ]]; then unlisted+=("$t"); fi
done
if [ ${#unlisted[@]} -ne 0 ]; then
  echo "scripts/asan.sh: test programs in neither list: ${unlisted[*]}" >&2
  exit 1
fi

nice cmake --build "$dir" -j "$(nproc)" --target "${tests[@]}"
built=$SECONDS
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/reports" "$work/logs"
# A failed allocation throws std::bad_alloc as it does without the sanitizer: the loaders
# turn it into a message.
export ASAN_OPTIONS="log_path=$work/reports/asan detect_leaks=1 detect_stack_use_after_return=1 allocator_may_return_null=1 check_initialization_order=1 strict_init_order=1"
export UBSAN_OPTIONS="log_path=$work/reports/ubsan print_stacktrace=1 halt_on_error=1"
# The tests under an address-space limit, in the program itself or in veltrano-cli started
# with ulimit -v. (A fourth pattern here makes GoogleTest's own filter parsing trip the
# sanitizer's container check; the 4 GiB render skips itself in a sanitizer build instead.)
without='-*MemoryRunningOut*:*MemoryShortage*:*OutOfMemory*'
status=0
mapfile -t unpaced < <(unpaced_of "${tests[@]}")
mapfile -t paced < <(paced_of "${tests[@]}")
run_test_programs "$(nproc)" "$dir" "$without" "$work/logs" "${unpaced[@]}" || status=1
run_test_programs 1 "$dir" "$without" "$work/logs" "${paced[@]}" || status=1
if compgen -G "$work/reports/*" >/dev/null; then
  cat "$work"/reports/* >&2
  echo "AddressSanitizer/UndefinedBehaviorSanitizer: reports above" >&2
  exit 1
fi
echo "AddressSanitizer/UndefinedBehaviorSanitizer: no report (build $((built - start)) s, tests $((SECONDS - built)) s)"
exit "$status"
