#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The .onto choosers on a private Xvfb display, typed into with xdotool: the default
# extension, the start folder, the replace confirmation, cancelling, the open chooser's existence check,
# numbers keeping their point under an Italian locale, and no display at all.
# Usage: file_dialog_e2e.sh PATH-TO-file_dialog_probe
set -euo pipefail
probe=$(realpath "$1")
. "$(dirname "$0")/../support/xvfb_session.sh"
probe_pid=""

start_probe() {
  (cd "$work/out" && exec "$probe" "$1" "${2:-}" >"$work/probe.out" 2>"$work/probe.err") &
  probe_pid=$!
  app_pid=$probe_pid
}
finish() {
  for _ in $(seq 300); do
    kill -0 "$probe_pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$probe_pid" 2>/dev/null && fail "il selettore non si chiude"
  wait "$probe_pid" || fail "la sonda esce con errore"
  probe_pid=""
  app_pid=""
}
save_typing() {  # opens the save chooser (in folder $2, if given) and types a whole new name
  start_probe save "${2:-}"
  w=$(window "^Salva con nome$")
  [ -n "$w" ] || fail "selettore di salvataggio non visto"
  focus "$w"
  xdotool key ctrl+a
  xdotool type --delay 30 "$1"
  xdotool key Return
}
accept_typed_path() {  # Return; again if a busy chooser was still completing the path
  for _ in 1 2 3; do
    xdotool key Return
    for _ in $(seq 50); do
      kill -0 "$probe_pid" 2>/dev/null || return 0
      sleep 0.1
    done
  done
}
expect() {
  grep -qxF "$1" "$work/probe.out" || fail "atteso: $1"
}

# 1. A name typed without extension gets ".onto".
save_typing prova
finish
expect "PATH:$work/out/prova.onto"
expect "CLOSED:1"

# 1b. A chooser given a start folder opens there: a bare name lands in it.
mkdir -p "$work/altrove"
save_typing prova "$work/altrove"
finish
expect "PATH:$work/altrove/prova.onto"

# 2. Under an Italian locale (when one can be built here): the appended name exists, so
#    the chooser asks again; "No" keeps it open, Escape cancels; the second time "Sì".
mkdir -p "$work/locale"
if localedef -i it_IT -f UTF-8 "$work/locale/it_IT.UTF-8" >/dev/null 2>&1; then
  export LOCPATH="$work/locale" LANG=it_IT.UTF-8
else
  echo "it_IT.UTF-8 non costruibile qui: il punto decimale si controlla solo in C.UTF-8"
fi
: >"$work/out/prova.onto"
save_typing prova
c=$(window "^Conferma salvataggio$")
[ -n "$c" ] || fail "nessuna conferma di sostituzione"
focus "$c"
xdotool key Return  # the default answer is No
gone "^Conferma salvataggio$"
kill -0 "$probe_pid" 2>/dev/null || fail "dopo No il selettore deve restare aperto"
focus "$w"
xdotool key Escape
finish
expect "CANCEL"

save_typing prova
c=$(window "^Conferma salvataggio$")
focus "$c"
xdotool key alt+s
finish
expect "PATH:$work/out/prova.onto"
expect "NUM:445.312500"
if [ "${LANG}" = it_IT.UTF-8 ]; then
  expect "CTYPE:it_IT.UTF-8"  # GTK took the Italian locale, numbers kept the point
  echo "locale italiano: numeri con il punto"
fi
export LANG=C.UTF-8
unset LOCPATH

# 3. The open chooser returns an existing file typed as a path.
start_probe open
w=$(window "^Apri$")
focus "$w"
xdotool key ctrl+l
xdotool type --delay 30 "$work/out/prova.onto"
sleep 0.5
accept_typed_path
finish
expect "PATH:$work/out/prova.onto"

# 4. A file that does not exist is not accepted; the chooser stays until cancelled.
start_probe open
w=$(window "^Apri$")
focus "$w"
xdotool key ctrl+l
xdotool type --delay 30 "$work/out/manca.onto"
xdotool key Return
sleep 1
kill -0 "$probe_pid" 2>/dev/null || fail "un file inesistente non va accettato"
focus "$w"
xdotool key Escape
sleep 0.3
kill -0 "$probe_pid" 2>/dev/null && xdotool key Escape
finish
expect "CANCEL"

# 5. Without a display the chooser reports nothing chosen, at once.
DISPLAY= timeout 20 "$probe" save >"$work/probe.out" 2>"$work/probe.err" || fail "senza display la sonda fallisce"
expect "CANCEL"
expect "CLOSED:0"

echo "file dialog e2e: ok"
