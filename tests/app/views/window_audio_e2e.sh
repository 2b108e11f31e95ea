#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# "CARICA AUDIO" and "ESPORTA AUDIO" in the real window on a private Xvfb display: a tone
# rendered by veltrano-cli is loaded through the open chooser and its fine estimate appears
# in the state panel; "USA STIMA FINE" writes it into the formula, which is locked and
# exported through the save chooser (its exact loop is refused: too long). A screenshot of the loaded file stays
# in the working directory (window_audio_loaded.png).
# Usage: window_audio_e2e.sh PATH-TO-veltrano PATH-TO-veltrano-cli
set -euo pipefail
program=$(realpath "$1")
cli=$(realpath "$2")
here=$(dirname "$0")
. "$here/../../support/xvfb_session.sh"
trail="$work/trail.txt"

"$cli" render 1000/3 --seconds 2 --rate 44100 --format flac --out "$work/out/tono.flac" >/dev/null ||
  fail "veltrano-cli render"
echo "non sono un suono" >"$work/out/nota.wav"

(cd "$work/out" && SDL_AUDIODRIVER=dummy VELTRANO_TEST_HOOK="$trail" exec "$program" >"$work/program.log" 2>&1) &
app_pid=$!
. "$here/../../support/window_trail.sh"

main=$(window "^Veltrano // Motore")
[ -n "$main" ] || fail "finestra principale non vista"
wait_frames 3


# A file that is not audio: the message, and nothing else changes.
open_with "CARICA AUDIO" "$work/out/nota.wav"
wait_status "File audio non leggibile: formato sconosciuto, file vuoto o danneggiato."
[ -z "$(shown frequency)" ] || fail "un file illeggibile ha cambiato lo stato: $(shown frequency)"

# The tone: trace at its own rate, the existing estimate and the fine one.
open_with "CARICA AUDIO" "$work/out/tono.flac"
wait_status "File audio caricato: $work/out/tono.flac"
[ "$(shown numerator)" = "TRACCIA REALE (88200 campioni)" ] || fail "numeratore: $(shown numerator)"
fine=$(shown fine)
case "$fine" in
  "Stima fine: 333.33333"*" Hz ± "*) ;;
  *) fail "stima fine: $fine" ;;
esac
echo "$fine"
wait_frames 3
import -window "$main" "window_audio_loaded.png" 2>/dev/null || true

# The fine figure into the formula, locked, exported as the exact loop.
click "USA STIMA FINE"
wait_status "Stima fine scritta nella formula: pronta per l'aggancio."
click "1. AGGANCIO DIRETTO FORMULA"
wait_status "Aggancio diretto completato: frazione esatta generata da ParserOmnar."
# Eight decimals of a third have no short exact period: the loop is refused, no chooser.
click "Ciclo esatto"
wait_frames 3
click "ESPORTA AUDIO"
for _ in $(seq 100); do
  case "$(shown status)" in "Anello rifiutato: il periodo esatto del flusso dura "*) break ;; esac
  sleep 0.05
done
case "$(shown status)" in
  "Anello rifiutato: "*) ;;
  *) fail "anello non rifiutato: $(shown status)" ;;
esac
click "Ciclo esatto"
wait_frames 3
click "ESPORTA AUDIO"
dialog=$(window "^Salva con nome$")
[ -n "$dialog" ] || fail "selettore di salvataggio non visto"
focus "$dialog"
xdotool key ctrl+a
xdotool type --delay 30 "$work/out/anello"
xdotool key Return
wait_status "File audio esportato: $work/out/anello.wav"
"$cli" measure --json "$work/out/anello.wav" >"$work/measure.out" || fail "il file esportato non si legge"
grep -q '"rate":44100,"samples":441000' "$work/measure.out" || fail "file esportato: $(cat "$work/measure.out")"

echo "window audio e2e: ok"
