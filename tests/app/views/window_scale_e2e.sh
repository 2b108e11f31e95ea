#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The real window on a high-density screen: the program runs once as X sets it up by
# default (content scale 1) and once with "Xft.dpi: 192" in the X resources, from which GLFW
# reports content scale 2. Both times the direct lock is pressed so the transport shows too;
# then every button must be twice as large as at scale 1, no button may clip its label, and
# everything must lie inside the window. Screenshots of both runs stay in the working
# directory (window_scale_1.png, window_scale_2.png). Usage: window_scale_e2e.sh PATH-TO-veltrano
set -euo pipefail
program=$(realpath "$1")
here=$(dirname "$0")
xvfb_screen=3200x2000x24  # room for the window at twice its size
. "$here/../../support/xvfb_session.sh"
. "$here/../../support/window_trail.sh"

# Runs the program, locks, and keeps the trail and a screenshot as window_scale_$1.*.
run_at_scale() {
  local scale=$1
  trail="$work/trail_$scale.txt"
  (cd "$work/out" && SDL_AUDIODRIVER=dummy VELTRANO_TEST_HOOK="$trail" exec "$program" >"$work/program_$scale.log" 2>&1) &
  app_pid=$!
  main=$(window "^Veltrano // Motore")
  [ -n "$main" ] || fail "finestra principale non vista (scala $scale)"
  wait_frames 3
  [ "$(shown uiScale)" = "$scale.000000" ] || fail "scala dell'interfaccia $(shown uiScale), attesa $scale"
  click "1. AGGANCIO DIRETTO FORMULA"
  wait_status "Aggancio diretto completato: frazione esatta generata da ParserOmnar."
  wait_frames 3
  [ -z "$(shown clipped)" ] || fail "etichette tagliate a scala $scale: $(shown clipped)"
  eval "$(xdotool getwindowgeometry --shell "$main")"
  # shellcheck disable=SC2153  # WIDTH and HEIGHT come from xdotool
  awk -F'\t' -v w="$WIDTH" -v h="$HEIGHT" 'NF == 6 && ($2 < 0 || $3 < 0 || $4 > w || $5 > h) {
    print "fuori dalla finestra " w "x" h ": " $0; bad = 1 } END { exit bad }' "$trail" ||
    fail "elementi fuori dalla finestra a scala $scale"
  cp "$trail" "window_scale_$scale.trail"
  import -window "$main" "window_scale_$scale.png" || fail "screenshot a scala $scale"
  kill "$app_pid"
  wait "$app_pid" 2>/dev/null || true
  app_pid=""
}

run_at_scale 1
xrdb -nocpp -merge <<<"Xft.dpi: 192"
run_at_scale 2

# Every button of the first run, at twice the width and height in the second.
awk -F'\t' '
  FNR == NR { if ($1 == "button") { w[$6] = $4 - $2; h[$6] = $5 - $3 } next }
  $1 == "button" && ($6 in w) {
    seen++
    rw = ($4 - $2) / w[$6]; rh = ($5 - $3) / h[$6]
    printf "%-32s %4dx%-3d -> %4dx%-3d\n", $6, w[$6], h[$6], $4 - $2, $5 - $3
    if (rw < 1.9 || rw > 2.1 || rh < 1.9 || rh > 2.1) { print "  non raddoppiato"; bad = 1 }
  }
  END { if (seen < 12) { print "solo " seen " pulsanti in comune"; bad = 1 } exit bad }
' window_scale_1.trail window_scale_2.trail || fail "i pulsanti non sono il doppio a scala 2"
echo OK
