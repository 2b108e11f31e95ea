#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Settings kept between runs of the real window, with one configuration folder: a formula
# typed, "Dissolvenza anti-click" turned off and the window moved are in the file within a
# second and back on the next run; "Ripristina predefiniti" brings the defaults back; a
# damaged file gives the defaults and one message, is copied beside it and left as it was
# until a change; a place past the int range opens the window centred. Each run ends with
# the close request a window manager sends. Screenshots of the restored run, the damaged
# file's message and the centred window stay in the working directory
# (window_settings_restored.png, window_settings_damaged.png, window_settings_placement.png).
# Usage: window_settings_e2e.sh PATH-TO-veltrano PATH-TO-window_close
set -euo pipefail
program=$(realpath "$1")
closer=$(realpath "$2")
here=$(dirname "$0")
. "$here/../../support/xvfb_session.sh"
. "$here/../../support/window_trail.sh"
trail="$work/trail.txt"
conf="$XDG_CONFIG_HOME/veltrano/impostazioni.conf"
defaults_restored="Valori predefiniti ripristinati (file recenti e cartelle restano)."

close_program() {
  "$closer" "$DISPLAY" "$main" || fail "richiesta di chiusura non inviata"
  for _ in $(seq 200); do
    kill -0 "$app_pid" 2>/dev/null || break
    sleep 0.05
  done
  kill -0 "$app_pid" 2>/dev/null && fail "il programma non si chiude"
  wait "$app_pid" || fail "il programma esce con errore"
  app_pid=""
}
wait_text() {  # waits until the trail's text $1 reads $2
  for _ in $(seq 200); do
    [ "$(shown "$1")" = "$2" ] && return 0
    sleep 0.05
  done
  fail "$1 atteso: $2, visto: $(shown "$1")"
}
geometry() { xdotool getwindowgeometry --shell "$main" | grep -E '^(X|Y|WIDTH|HEIGHT)=' | tr '\n' ' '; }

# 1. No file yet: the defaults, nothing said. Changes are in the file within a second.
start_program
[ "$(shown status)" = "Pronto. Inserisci una formula simbolica (es. 432 * Phi / rad2) o un valore target." ] ||
  fail "stato al primo avvio: $(shown status)"
[ "$(shown fades)" = 1 ] || fail "la dissolvenza parte spenta"
focus "$main"
click "##formulaInput"
wait_frames 2
# Each key held for some frames: the window takes a frame's share of the input at a time.
xdotool keydown ctrl keydown a sleep 0.1 keyup a sleep 0.1 keyup ctrl sleep 0.1 keydown Delete sleep 0.1 keyup Delete
wait_text formula ""
xdotool type --delay 30 "Pi * 100 + 1"
wait_text formula "Pi * 100 + 1"
fades_off
xdotool windowmove "$main" 90 60
xdotool windowsize "$main" 1200 800
wait_frames 3
moved=$(geometry)
sleep 1.5
grep -qxF 'formula = "Pi * 100 + 1"' "$conf" || fail "formula non salvata entro un secondo: $(cat "$conf" 2>&1)"
grep -qxF 'dissolvenza_anti_click = 0' "$conf" || fail "dissolvenza non salvata: $(cat "$conf")"
close_program

# 2. The next run starts with them, where the window was.
start_program
[ "$(shown formula)" = "Pi * 100 + 1" ] || fail "formula al secondo avvio: $(shown formula)"
[ "$(shown fades)" = 0 ] || fail "dissolvenza al secondo avvio: $(shown fades)"
[ "$(geometry)" = "$moved" ] || fail "finestra al secondo avvio: $(geometry), attesa $moved"
import -window "$main" window_settings_restored.png 2>/dev/null || true

# 3. "Ripristina predefiniti": the defaults, kept for the next run too; "Annulla ripristino"
# brings the values back, once.
click "Ripristina predefiniti"
wait_status "$defaults_restored"
[ "$(shown formula)" = "432 * Phi / rad2" ] || fail "formula dopo il ripristino: $(shown formula)"
click "Annulla ripristino"
wait_status "Ripristino annullato: tornano i valori di prima."
[ "$(shown formula)" = "Pi * 100 + 1" ] || fail "formula dopo l'annullamento: $(shown formula)"
wait_frames 2
awk -F'\t' 'NF == 6 && $6 == "Annulla ripristino" { found = 1 } END { exit found }' "$trail" ||
  fail "Annulla ripristino resta dopo l'uso"
click "Ripristina predefiniti"
wait_status "$defaults_restored"
[ "$(shown formula)" = "432 * Phi / rad2" ] || fail "formula dopo il ripristino: $(shown formula)"
[ "$(shown fades)" = 1 ] || fail "dissolvenza dopo il ripristino: $(shown fades)"
close_program
grep -qxF 'formula = "432 * Phi / rad2"' "$conf" || fail "ripristino non salvato alla chiusura: $(cat "$conf")"
grep -qxF 'dissolvenza_anti_click = 1' "$conf" || fail "ripristino non salvato alla chiusura: $(cat "$conf")"

# 4. A damaged file: the defaults, one message naming it and its copy beside it with the
# same bytes; the file untouched until a change, then replaced, the copy still the old bytes.
printf '%s\n' 'veltrano-impostazioni = 1' 'formula = "Pi * 100' 'dissolvenza_anti_click = 0' \
  'file_recente = "/onde/cara.onto"' >"$conf"
cp "$conf" "$work/damaged.conf"
rm -f "$conf.bak"
start_program
case "$(shown status)" in
  "Impostazioni non leggibili ($conf: "*"): uso i valori predefiniti e conservo il file in $conf.bak.") ;;
  *) fail "messaggio per il file danneggiato: $(shown status)" ;;
esac
cmp -s "$conf.bak" "$work/damaged.conf" || fail "copia del file danneggiato assente o diversa: $(cat "$conf.bak" 2>&1)"
import -window "$main" window_settings_damaged.png 2>/dev/null || true
[ "$(shown formula)" = "432 * Phi / rad2" ] || fail "formula con il file danneggiato: $(shown formula)"
[ "$(shown fades)" = 1 ] || fail "dissolvenza con il file danneggiato: $(shown fades)"
wait_frames 30
sleep 1.5
cmp -s "$conf" "$work/damaged.conf" || fail "il file danneggiato è stato riscritto senza modifiche: $(cat "$conf")"
focus "$main"
fades_off
sleep 1.5
grep -qxF 'dissolvenza_anti_click = 0' "$conf" || fail "modifica non salvata sul file danneggiato: $(cat "$conf")"
cmp -s "$conf.bak" "$work/damaged.conf" || fail "la copia è cambiata con la riscrittura: $(cat "$conf.bak")"
close_program

# 5. A place whose right edge is past the int range (and off every monitor): the window
# opens centred on the screen, whole, every start.
printf '%s\n' 'veltrano-impostazioni = 1' 'finestra_x = 2147446784' 'finestra_y = 10' 'finestra_larghezza = 40000' \
  'finestra_altezza = 800' >"$conf"
for run in 1 2; do
  start_program
  eval "$(xdotool getwindowgeometry --shell "$main")"
  [ "$X" -ge 0 ] && [ "$Y" -ge 0 ] && [ $((X + WIDTH)) -le 1600 ] && [ $((Y + HEIGHT)) -le 1000 ] ||
    fail "finestra fuori dallo schermo all'avvio $run: $(geometry)"
  [ $((2 * X + WIDTH - 1600)) -ge -1 ] && [ $((2 * X + WIDTH - 1600)) -le 1 ] &&
    [ $((2 * Y + HEIGHT - 1000)) -ge -1 ] && [ $((2 * Y + HEIGHT - 1000)) -le 1 ] ||
    fail "finestra non centrata all'avvio $run: $(geometry)"
  [ "$run" = 1 ] && import -window root window_settings_placement.png 2>/dev/null || true
  close_program
done

echo "window settings e2e: ok"
