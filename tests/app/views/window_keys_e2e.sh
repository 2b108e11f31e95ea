#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The keyboard in the real window on a private Xvfb display: Ctrl+S with nothing to save says
# so without a chooser, Ctrl+O opens the open chooser, Ctrl+Enter locks the formula being
# typed, Space starts and pauses the sound outside the text field, Ctrl+S then opens the save
# chooser, and Ctrl+Q ends the program as closing it does.
# Idle, the window rests (under 5 % of a core over 10 s, from /proc); playing, it draws on.
# The help over "Vel. Visiva" stays in the working directory as window_keys_help.png.
# Usage: window_keys_e2e.sh PATH-TO-veltrano
set -euo pipefail
program=$(realpath "$1")
here=$(dirname "$0")
. "$here/../../support/xvfb_session.sh"
trail="$work/trail.txt"
. "$here/../../support/window_trail.sh"
start_program

# Nothing plays, records or listens: the window waits for input, drawing about once a
# second. The trail is not read meanwhile (a read wakes the window for a frame).
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$app_pid/stat"; }
sleep 2
first=$(frame)
before=$(cpu_ticks)
sleep 10
after=$(cpu_ticks)
idle_frames=$(($(frame) - first))
idle_percent=$(((after - before) * 100 / (10 * $(getconf CLK_TCK))))
echo "finestra inattiva: ${idle_percent} % di un core in 10 s, $idle_frames fotogrammi"
[ "$idle_frames" -le 15 ] || fail "la finestra inattiva disegna $idle_frames fotogrammi in 10 s"
# A sanitizer's runtime slows every thread many times over: there the figure is only shown.
if ! ldd "$program" | grep -Eq 'lib(t|a|ub)san'; then
  [ "$idle_percent" -lt 5 ] || fail "la finestra inattiva usa il ${idle_percent} % di un core"
fi
focus "$main"

ctrl_key() {  # Ctrl with the key $1, each held long enough for a frame on a loaded machine
  xdotool windowfocus --sync "$main"
  xdotool keydown ctrl sleep 0.1 keydown "$1" sleep 0.1 keyup "$1" sleep 0.1 keyup ctrl
}
key_opens_chooser() {  # Ctrl with the key $1 opens the chooser titled $2, which Escape closes
  focus "$main"
  ctrl_key "$1"
  local dialog
  dialog=$(window "^$2\$")
  [ -n "$dialog" ] || fail "$1 non apre \"$2\""
  focus "$dialog"
  xdotool key Escape
  gone "^$2\$"
  wait_frames 3
}
# Nothing locked yet: nothing to save, said before any chooser opens.
focus "$main"
ctrl_key s
wait_status "Niente da salvare: aggancia prima un tono o cattura una traccia."
sleep 1
xdotool search --onlyvisible --name "^Salva con nome$" >/dev/null 2>&1 && fail "Ctrl+S senza niente da salvare apre il selettore"
key_opens_chooser o "Apri"

# Ctrl+Enter in the formula field locks what was typed; the field keeps no new line.
focus "$main"
click "##formulaInput"
xdotool windowfocus --sync "$main"
wait_frames 2
xdotool keydown ctrl keydown a sleep 0.05 keyup a sleep 0.05 keyup ctrl sleep 0.05 keydown Delete sleep 0.05 keyup Delete
for _ in $(seq 100); do [ -z "$(shown formula)" ] && break; sleep 0.05; done
[ -z "$(shown formula)" ] || fail "il campo della formula non si svuota: $(shown formula)"
xdotool type --delay 30 "440 + 3"
wait_frames 2
ctrl_key Return
wait_status "Aggancio diretto completato: frazione esatta generata da ParserOmnar."
[ "$(shown numerator)" = "443" ] || fail "numeratore dopo Ctrl+Invio: $(shown numerator)"
[ "$(shown formula)" = "440 + 3" ] || fail "formula dopo Ctrl+Invio: $(shown formula)"

# Space outside the field: the output starts, then the needle pauses.
xdotool key space
wait_status "Uscita audio DAC stereo attiva."
# While it plays the window draws at full pace, read or not: far more than the idle one a
# second, even on a loaded machine.
first=$(frame)
sleep 2
[ $(($(frame) - first)) -ge 6 ] || fail "suonando, la finestra disegna $(($(frame) - first)) fotogrammi in 2 s"
xdotool key space
wait_status "Puntina in pausa (fase congelata)."
[ "$(shown formula)" = "440 + 3" ] || fail "lo spazio è finito nella formula: $(shown formula)"
# With a tone locked Ctrl+S opens the save chooser.
key_opens_chooser s "Salva con nome"

# The help shows once the mouse rests on a control.
xy=$(awk -F'\t' 'NF == 6 && $6 == "Vel. Visiva" { printf "%d %d", ($2 + $4) / 2, ($3 + $5) / 2 }' "$trail")
# shellcheck disable=SC2086
xdotool mousemove --window "$main" $xy
sleep 1.5
wait_frames 3
import -window root window_keys_help.png 2>/dev/null || true

# Ctrl+Q: the program ends by itself, with success.
ctrl_key q
for _ in $(seq 100); do
  kill -0 "$app_pid" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$app_pid" 2>/dev/null && fail "Ctrl+Q non chiude il programma"
status=0
wait "$app_pid" || status=$?
app_pid=""
[ "$status" -eq 0 ] || fail "uscita $status dopo Ctrl+Q"
echo "tasti: ok"
