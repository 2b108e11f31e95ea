# SPDX-License-Identifier: GPL-3.0-or-later
# Sourced by the window tests after xvfb_session.sh: reading the program's test-hook trail
# ($trail, written every frame) and pressing panel buttons by label in window $main while
# the program ($app_pid) runs.
frame() { awk -F'\t' '$1 == "frame" { print $2 }' "$trail" 2>/dev/null || echo 0; }
wait_frames() {  # waits until the program has drawn $1 more frames
  local start
  start=$(frame)
  for _ in $(seq 600); do
    [ "$(frame)" -ge $((${start:-0} + $1)) ] 2>/dev/null && return 0
    kill -0 "$app_pid" 2>/dev/null || fail "il programma è terminato"
    sleep 0.05
  done
  fail "il programma non disegna"
}
shown() { awk -F'\t' -v n="$1" '$1 == "text" && $2 == n { print $3 }' "$trail"; }
wait_status() {  # waits until the status line reads $1
  for _ in $(seq 400); do
    [ "$(shown status)" = "$1" ] && return 0
    sleep 0.05
  done
  fail "stato atteso: $1, visto: $(shown status)"
}
click() {  # presses the panel button with this label, with frames between the steps
  local xy
  xy=$(awk -F'\t' -v n="$1" 'NF == 6 && $6 == n { printf "%d %d", ($2 + $4) / 2, ($3 + $5) / 2 }' "$trail")
  [ -n "$xy" ] || fail "nessun pulsante $1"
  # shellcheck disable=SC2086
  xdotool mousemove --window "$main" $xy
  wait_frames 2
  xdotool mousedown 1
  wait_frames 2
  xdotool mouseup 1
}

# Starts $program with SDL's dummy driver in $work/out on the given arguments, its trail
# written afresh; waits for the main window ($main) and its first frames.
start_program() {
  rm -f "$trail"
  (cd "$work/out" && SDL_AUDIODRIVER=dummy VELTRANO_TEST_HOOK="$trail" exec "$program" "$@" >>"$work/program.log" 2>&1) &
  app_pid=$!
  main=$(window "^Veltrano // Motore")
  [ -n "$main" ] || fail "finestra principale non vista ($*)"
  wait_frames 3
}

# Starts $program with SDL's file-backed driver at its normal pace (one 1024-frame period
# every 21 ms, as a sound card): output in $out, input from $1, further VAR=value settings
# after it; waits for the main window ($main).
start_with_disk_sound() {
  local in=$1
  shift
  (cd "$work/out" && unset SDL_DISKAUDIODELAY && exec env SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$out" \
    SDL_DISKAUDIOFILEIN="$in" VELTRANO_TEST_HOOK="$trail" "$@" "$program" >"$work/program.log" 2>&1) &
  app_pid=$!
  main=$(window "^Veltrano // Motore")
  [ -n "$main" ] || fail "finestra principale non vista"
}

# Presses the button $1 and focuses the chooser titled $2 that it opens.
focus_chooser() {
  click "$1"
  local dialog
  dialog=$(window "^$2\$")
  [ -n "$dialog" ] || fail "selettore \"$2\" non visto ($1)"
  focus "$dialog"
}

# Presses the button $1, then types the path $2 into the "Apri" chooser it opens; presses
# Return again while a busy chooser is still completing the path.
open_with() {
  focus_chooser "$1" "Apri"
  xdotool key ctrl+l
  xdotool type --delay 30 "$2"
  sleep 0.5
  for _ in 1 2 3; do
    xdotool key Return
    sleep 3
    xdotool search --onlyvisible --name "^Apri$" >/dev/null 2>&1 || break
  done
}

# Presses the button $1, then types the path $2 into the "Salva con nome" chooser it opens.
save_with() {
  focus_chooser "$1" "Salva con nome"
  xdotool key ctrl+a
  xdotool type --delay 30 "$2"
  xdotool key Return
}

# Turns "Dissolvenza anti-click" off, so the output holds exactly the generator's samples.
fades_off() {
  click "Dissolvenza anti-click"
  wait_frames 2
  [ "$(shown fades)" = 0 ] || click "Dissolvenza anti-click"  # a first click may come before the window takes the mouse
  wait_frames 2
  [ "$(shown fades)" = 0 ] || fail "Dissolvenza anti-click resta attiva"
}
