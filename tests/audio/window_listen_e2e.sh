#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The live reading in the real window on a private Xvfb display, the input read by SDL's
# file-backed driver from a file of a 440.3 Hz sine: with 432 locked, "ASCOLTA" reads La4
# +1.2 cent without recording and, pressed again, leaves the formula field, the tone and
# the rows as they were; "[REC] INPUT REALE" shows La4 and 440.30 in the "Ascolto" line and
# the distance from the locked tone; "432" moves La4; "STOP REC & CATTURA" takes the line
# away. Usage: window_listen_e2e.sh PATH-TO-veltrano
set -euo pipefail
program=$(realpath "$1")
here=$(dirname "$0")
. "$here/../support/xvfb_session.sh"
. "$here/../support/window_trail.sh"
trail="$work/trail.txt"
out="$work/out.raw"
in="$work/in.raw"

# Sixty seconds of a 440.3 Hz sine, 16-bit little-endian mono at 48000 Hz.
perl -e 'print pack("s<*", map { int(20000 * sin(6.283185307179586 * 440.3 * $_ / 48000)) } 0 .. 2879999)' >"$in"

start_with_disk_sound "$in"
has_item() { wait_frames 2; awk -F'\t' -v n="$1" 'NF == 6 && $6 == n { found = 1 } END { exit !found }' "$trail"; }
# Waits up to $2 seconds for the "Ascolto" line to hold every pattern after it.
wait_listen() {
  local seconds=$1
  shift
  local deadline=$((SECONDS + seconds))
  while [ "$SECONDS" -le "$deadline" ]; do
    local line ok=1
    line=$(shown ascolto)
    for pattern in "$@"; do
      [[ "$line" == *"$pattern"* ]] || ok=0
    done
    [ "$ok" = 1 ] && return 0
    sleep 0.05
  done
  fail "ascolto atteso con: $*; visto: $(shown ascolto)"
}

wait_frames 3
has_item "Ago" || fail "ago non mostrato"
[ -z "$(shown ascolto)" ] || fail "ascolto senza registrazione: $(shown ascolto)"

click "432 Hz"
wait_frames 2
click "1. AGGANCIO DIRETTO FORMULA"
wait_status "Aggancio diretto completato: frazione esatta generata da ParserOmnar."

formula=$(shown formula)
scope=$(shown scope)
status_top=$(awk -F'\t' '$1 == "region" && $6 == "LOG SISTEMA" { print $3 }' "$trail")
click "ASCOLTA"
wait_status "Ascolto dell'ingresso: lettura dal vivo, nulla viene registrato."
wait_listen 8 "Ascolto: 440.30" " · La4 +1.1" " cent · dal tono agganciato +32.9"
for _ in $(seq 100); do [ "$(shown accordatore)" = "La4 +1.2" ] && break; sleep 0.05; done
[ "$(shown accordatore)" = "La4 +1.2" ] || fail "accordatore: $(shown accordatore)"
[ "$(shown ascolta)" = 1 ] || fail "ASCOLTA non acceso"
[ "$(shown formula)" = "$formula" ] || fail "l'ascolto ha cambiato la formula: $(shown formula)"
[ "$(shown scope)" = "$scope" ] || fail "l'ascolto ha cambiato l'oscilloscopio: $(shown scope)"
[ "$(awk -F'\t' '$1 == "region" && $6 == "LOG SISTEMA" { print $3 }' "$trail")" = "$status_top" ] ||
  fail "la riga Ascolto ha spostato le righe sotto"
import -window "$main" window_listen_tuner.png 2>/dev/null || true
click "ASCOLTA"
wait_status "Ascolto fermato."
wait_frames 2
[ -z "$(shown ascolto)" ] || fail "ascolto dopo ASCOLTA: $(shown ascolto)"
[ "$(shown ascolta)" = 0 ] || fail "ASCOLTA resta acceso"
[ "$(shown formula)" = "$formula" ] || fail "fermare l'ascolto ha cambiato la formula: $(shown formula)"
[ "$(shown scope)" = "$scope" ] || fail "fermare l'ascolto ha cambiato l'oscilloscopio: $(shown scope)"
[ "$(shown numerator)" = 432 ] || fail "fermare l'ascolto ha cambiato il tono: $(shown numerator)"

click "[REC] INPUT REALE"
wait_status "Cattura input reale in corso..."
pressed=$(date +%s%N)
# Within a second on a quiet machine; a few seconds of slack for a loaded one.
wait_listen 8 "Ascolto: 440.30" " Hz ± " " · La4 " " cent · dal tono agganciato +32.9" " Hz)"
echo "ascolto dopo $((($(date +%s%N) - pressed) / 1000000)) ms: $(shown ascolto)"
import -window "$main" window_listen.png 2>/dev/null || true

click "432"
wait_status "La4 di riferimento: 432.00 Hz."
wait_listen 8 " · La4 +32.9"

click "STOP REC & CATTURA"
wait_status "Input reale catturato nel Generatore!"
wait_frames 2
[ -z "$(shown ascolto)" ] || fail "ascolto dopo la registrazione: $(shown ascolto)"

echo "window listen e2e: ok"
