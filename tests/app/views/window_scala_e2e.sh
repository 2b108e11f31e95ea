#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The "Scala" view in the real window: `veltrano FILE.ascl` opens a just scale with its note
# names and 440 Hz on La, the view shows it, and a key button locks its exact fraction as the
# direct lock does; then, with SDL's file-backed input playing 392.5 Hz, "Naturale (5-limite)"
# chosen in "Temperamento" and the input recording, the live reading names Sol, degree 7
# of the just scale (3/2 over La4 * 2^(-9/12) = 392.438 Hz), +0.27 cent. Leaves a screenshot
# of the view when SCALE_SHOT names a file.
# Usage: window_scala_e2e.sh PATH-TO-veltrano
set -euo pipefail
program=$(realpath "$1")
here=$(dirname "$0")
. "$here/../../support/xvfb_session.sh"
. "$here/../../support/window_trail.sh"
trail="$work/trail.txt"
scale="$work/out/just12.ascl"
cat >"$scale" <<'SCALE'
! just12.ascl
!

 12
!
 16/15
 9/8
 6/5
 5/4
 4/3
 45/32
 3/2
 8/5
 5/3
 9/5
 15/8
 2/1
! @ABL NOTE_NAMES Do Do# Re Mib Mi Fa Fa# Sol Sol# La Sib Si
! @ABL REFERENCE_PITCH 4 9 440
SCALE

# Waits up to 10 s for the trail text $1 to start with $2.
wait_shown() {
  for _ in $(seq 200); do
    [[ "$(shown "$1")" == "$2"* ]] && return 0
    sleep 0.05
  done
  fail "$1 atteso: $2, visto: $(shown "$1") / $(shown status) / $(shown ascolto)"
}

start_program "$scale"
wait_shown scala "Scala: just12.ascl · 12 note · periodo 2/1"
click "Tasto 67"
wait_status "Tasto 67 (Sol) agganciato: frazione esatta."
[ "$(shown numerator)" = "396" ] || fail "numeratore: $(shown numerator)"
[ "$(shown denominator)" = "1" ] || fail "denominatore: $(shown denominator)"
kill "$app_pid"
wait "$app_pid" 2>/dev/null || true

# Ten seconds of a 392.5 Hz sine, 16-bit little-endian mono at 48000 Hz.
in="$work/in.raw"
out="$work/out.raw"
perl -e 'print pack("s<*", map { int(20000 * sin(6.283185307179586 * 392.5 * $_ / 48000)) } 0 .. 479999)' >"$in"
start_with_disk_sound "$in"
wait_frames 3
click "Scala"
wait_frames 3
click "Temperamento"
wait_frames 3
click "Naturale (5-limite)"
wait_shown scala "Scala: Naturale (5-limite) · 12 note · periodo 2/1"
click "[REC] INPUT REALE"
wait_status "Cattura input reale in corso..."
wait_shown grado "Ascolto: grado 7 (Sol) +0.27"
wait_frames 3
[ -n "${SCALE_SHOT:-}" ] && import -window root "$SCALE_SHOT"
echo "window scala e2e: ok ($(shown grado))"
