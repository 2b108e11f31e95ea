#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# "veltrano FILE" in the real window on a private Xvfb display: a .onto file and an audio
# file (a relative name) open as their buttons open them, and join "File recenti" and the
# desktop's recent files; a pick from "File recenti" opens its file again; a missing file and
# a file that is not audio leave the window as usual with the reason in the status line;
# more than one file, or an unknown option, is a usage error. Each run is ended by SIGTERM,
# which keeps what the run changed as closing the window would. Screenshots stay in the
# working directory (window_open_file.png, window_open_file_recenti.png).
# Usage: window_open_file_e2e.sh PATH-TO-veltrano PATH-TO-veltrano-cli
set -euo pipefail
program=$(realpath "$1")
cli=$(realpath "$2")
here=$(dirname "$0")
. "$here/../../support/xvfb_session.sh"
. "$here/../../persist/onto_bytes.sh"
trail="$work/trail.txt"
. "$here/../../support/window_trail.sh"

stop() {  # SIGTERM ends the program as closing the window does: cleanly, the settings written
  kill "$app_pid"
  local status=0
  wait "$app_pid" 2>/dev/null || status=$?
  app_pid=""
  [ "$status" = 0 ] || fail "uscita $status dopo SIGTERM, attesa 0"
}

{ printf VT_ONTO2; u32 1; u64 44100; text 864; text 2; } >"$work/out/onda.onto"
"$cli" render 1000/3 --seconds 1 --rate 44100 --format flac --out "$work/out/tono.flac" >/dev/null ||
  fail "veltrano-cli render"
echo "non sono un suono" >"$work/out/nota.wav"

for bad in "--nessuna" "$work/out/onda.onto $work/out/tono.flac"; do
  # shellcheck disable=SC2086  # two words on purpose
  status=0; "$program" $bad >/dev/null 2>"$work/usage.out" || status=$?
  [ "$status" = 2 ] || fail "veltrano $bad: uscita $status, attesa 2"
  grep -q '^Uso: veltrano \[--version\] \[--help\] \[FILE\]$' "$work/usage.out" || fail "uso: $(cat "$work/usage.out")"
done

# A .onto file: the fraction in lowest terms in the formula field, the panel filled.
start_program "$work/out/onda.onto"
wait_status "File .onto caricato: $work/out/onda.onto"
[ "$(shown formula)" = 432 ] || fail "formula: $(shown formula)"
[ "$(shown frequency)" = 432.0 ] || fail "frequenza: $(shown frequency)"
[ "$(shown recent)" = "$work/out/onda.onto" ] || fail "File recenti: $(shown recent)"
wait_frames 3
import -window "$main" window_open_file.png 2>/dev/null || true
# The desktop's recent list (GTK's, in the scratch XDG_DATA_HOME) has it too.
for _ in $(seq 100); do
  grep -q "file://$work/out/onda.onto" "$XDG_DATA_HOME/recently-used.xbel" 2>/dev/null && break
  sleep 0.1
done
grep -q "file://$work/out/onda.onto" "$XDG_DATA_HOME/recently-used.xbel" 2>/dev/null ||
  fail "il file non è tra i recenti del desktop"

# "File recenti" lists it; picking it opens it again, after a lock has changed the status.
click "1. AGGANCIO DIRETTO FORMULA"
wait_status "Aggancio diretto completato: frazione esatta generata da ParserOmnar."
click "File recenti"
wait_frames 3
import -window "$main" window_open_file_recenti.png 2>/dev/null || true
click "$work/out/onda.onto"
wait_status "File .onto caricato: $work/out/onda.onto"
stop

# An audio file by a relative name: the trace, and the full path in the status line.
start_program tono.flac
wait_status "File audio caricato: $work/out/tono.flac"
[ "$(shown numerator)" = "TRACCIA REALE (44100 campioni)" ] || fail "numeratore: $(shown numerator)"
# The list was kept in the settings from the run before; this file goes first.
[ "$(shown recent)" = "$work/out/tono.flac|$work/out/onda.onto" ] || fail "File recenti: $(shown recent)"
stop

# Files that do not open: the reason, and the window as it starts.
for c in "manca.onto|File non trovato: $work/out/manca.onto" \
         "nota.wav|File audio non leggibile: formato sconosciuto, file vuoto o danneggiato."; do
  start_program "${c%%|*}"
  wait_status "${c#*|}"
  [ -z "$(shown frequency)" ] || fail "${c%%|*} ha cambiato lo stato: $(shown frequency)"
  [ "$(shown recent)" = "$work/out/tono.flac|$work/out/onda.onto" ] || fail "${c%%|*}: File recenti $(shown recent)"
  awk -F'\t' '$1 == "button" && $6 == "1. AGGANCIO DIRETTO FORMULA" { found = 1 } END { exit !found }' "$trail" ||
    fail "pannello incompleto dopo ${c%%|*}"
  stop
done
echo "window open file e2e: ok"
