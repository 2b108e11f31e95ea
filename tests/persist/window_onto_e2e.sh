#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# "SALVA .ONTO" and "CARICA .ONTO" in the real window on a private Xvfb display: lock,
# save under a name typed without extension, check the file's bytes; a click on the
# window while the chooser is open must not act afterwards; load a version-1 file and
# see its fraction in the state panel; version-2 files with a rate outside what the panel
# can set are refused and change neither the tone nor "Clock / SR (Hz)". Buttons are found
# through the program's test hook.
# Usage: window_onto_e2e.sh PATH-TO-veltrano
set -euo pipefail
program=$(realpath "$1")
here=$(dirname "$0")
. "$here/../support/xvfb_session.sh"
. "$here/onto_bytes.sh"
trail="$work/trail.txt"

(cd "$work/out" && VELTRANO_TEST_HOOK="$trail" exec "$program" >"$work/program.log" 2>&1) &
app_pid=$!

. "$here/../support/window_trail.sh"

main=$(window "^Veltrano // Motore")
[ -n "$main" ] || fail "finestra principale non vista"
wait_frames 3
click "1. AGGANCIO DIRETTO FORMULA"
wait_status "Aggancio diretto completato: frazione esatta generata da ParserOmnar."
num=$(shown numerator)
den=$(shown denominator)

# Save: the chooser opens; meanwhile a click on the radar button of the main window,
# which must be dropped; then a name without extension, confirmed with the pointer back on
# the radar button, where the click would land if it reached the panel afterwards.
click "SALVA .ONTO"
dialog=$(window "^Salva con nome$")
[ -n "$dialog" ] || fail "selettore di salvataggio non visto"
xdotool windowmove "$dialog" 700 300
sleep 0.5
radar=$(awk -F'\t' 'NF == 6 && $6 == "2. AGGANCIO VIA RADAR FORBICE" { printf "%d %d", ($2 + $4) / 2, ($3 + $5) / 2 }' "$trail")
# shellcheck disable=SC2086
xdotool mousemove --window "$main" $radar click 1
focus "$dialog"
xdotool key ctrl+a
xdotool type --delay 30 "$work/out/mia_onda"
# shellcheck disable=SC2086
xdotool mousemove --window "$main" $radar
sleep 0.2
xdotool key Return
wait_status "File .onto salvato: $work/out/mia_onda.onto"
{ printf VT_ONTO2; u32 1; u64 48000; text "$num"; text "$den"; } >"$work/expected.onto"
cmp "$work/expected.onto" "$work/out/mia_onda.onto" || fail "byte del file salvato"
wait_frames 10
[ "$(shown status)" = "File .onto salvato: $work/out/mia_onda.onto" ] ||
  fail "un clic dato mentre il selettore era aperto ha agito: $(shown status)"

open_onto() {  # loads $1 through "CARICA .ONTO"
  open_with "CARICA .ONTO" "$1"
  wait_frames 2  # the frame that ran the chooser has written its status
}
save_onto() {  # saves under $1 through "SALVA .ONTO"
  save_with "SALVA .ONTO" "$1"
  wait_status "File .onto salvato: $1"
}

# Load a version-1 file: 432.5 and 1 at scale 200, 44100 Hz.
{ printf VT_ONTO1; u32 1; u32 44100; text 432.5; text 1; u32 200; } >"$work/out/vecchio.onto"
open_onto "$work/out/vecchio.onto"
wait_status "File .onto caricato: $work/out/vecchio.onto"
[ "$(shown numerator)" = "4325$(printf '0%.0s' $(seq 199))" ] || fail "numeratore: $(shown numerator)"
[ "$(shown denominator)" = "1$(printf '0%.0s' $(seq 200))" ] || fail "denominatore: $(shown denominator)"
[ "$(shown frequency)" = "432.5" ] || fail "frequenza: $(shown frequency)"
import -window "$main" "window_onto_loaded.png" 2>/dev/null || true

# Rates the panel cannot set: 2^32 + 48000 reads as 48000 through a 32-bit field. Each file
# is whole but for its rate, a fraction or a four-sample trace.
samples() { printf '\x00\x00\x80\x3e\x00\x00\x00\x3f\x00\x00\x40\x3f\x00\x00\x00\x3f'; }  # 0.25 0.5 0.75 0.5
num=$(shown numerator)
den=$(shown denominator)
case=0
for rate in $(((1 << 32) + 48000)) 3000000000 0; do
  for mode in 1 2; do
    case=$((case + 1))
    bad="$work/out/velocita_$case.onto"
    if [ "$mode" = 1 ]; then
      { printf VT_ONTO2; u32 1; u64 "$rate"; text 440; text 1; } >"$bad"
    else
      { printf VT_ONTO2; u32 2; u64 "$rate"; u64 4; samples; } >"$bad"
    fi
    open_onto "$bad"
    wait_status "Formato .onto non valido."
    for field in numerator:"$num" denominator:"$den" frequency:432.5; do
      [ "$(shown "${field%%:*}")" = "${field#*:}" ] ||
        fail "frequenza $rate, modo $mode: ${field%%:*} cambiato in $(shown "${field%%:*}")"
    done
  done
done
# The generator still holds the version-1 tone at 44100 Hz...
save_onto "$work/out/dopo.onto"
{ printf VT_ONTO2; u32 1; u64 44100; text "$num"; text "$den"; } >"$work/expected.onto"
cmp "$work/expected.onto" "$work/out/dopo.onto" || fail "un file rifiutato ha cambiato il generatore"
# ...and "Clock / SR (Hz)" still reads 44100: a lock takes its rate from there.
click "1. AGGANCIO DIRETTO FORMULA"
wait_status "Aggancio diretto completato: frazione esatta generata da ParserOmnar."
save_onto "$work/out/riagganciato.onto"
{ printf VT_ONTO2; u32 1; u64 44100; text "$(shown numerator)"; text "$(shown denominator)"; } >"$work/expected.onto"
cmp "$work/expected.onto" "$work/out/riagganciato.onto" || fail "un file rifiutato ha cambiato Clock / SR (Hz)"

echo "window .onto e2e: ok"
