#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The strobe and the spectrum in the real window on a private Xvfb display, with SDL's
# file-backed driver reading a 441 Hz tone as the input: "[REC] INPUT REALE", then "Strobo"
# (bands drifting right at +1 cycle per second against La4) and "Spettro" (the peak's fine
# figure at 441 Hz, zoomed to ±50 cent), then the captured trace's averaged spectrum after
# "STOP REC & CATTURA". Screenshots are left beside the test for a look.
# Usage: window_views_e2e.sh PATH-TO-veltrano
set -euo pipefail
program=$(realpath "$1")
here=$(dirname "$0")
. "$here/../support/xvfb_session.sh"
. "$here/../support/window_trail.sh"
trail="$work/trail.txt"
out="$work/out.raw"
in="$work/in.raw"
shots=$(pwd)

# Twenty seconds of a 441 Hz tone with partials 2 and 4 (every strobe row has bands),
# 16-bit little-endian mono at 48000 Hz.
perl -e 'my $w = 6.283185307179586 * 441 / 48000;
  print pack("s<*", map { int(14000 * sin($w * $_) + 5000 * sin(2 * $w * $_) + 2500 * sin(4 * $w * $_)) } 0 .. 959999)' >"$in"

start_with_disk_sound "$in"
has_region() { wait_frames 2; awk -F'\t' -v n="$1" '$1 == "region" && $6 == n { found = 1 } END { exit !found }' "$trail"; }
# The figure after "picco " in the spectrum's line.
peak() { shown spettro | sed -n 's/^.*: picco \([0-9.]*\) Hz.*$/\1/p'; }
# Waits until the spectrum's line starts with $1 and its peak lies within 441 ± 0.01 Hz.
wait_peak() {
  for _ in $(seq 300); do
    case "$(shown spettro)" in
      "$1"*) perl -e 'exit !(abs($ARGV[0] - 441) < 0.01)' "$(peak)" && return 0 ;;
    esac
    sleep 0.05
  done
  fail "spettro: $(shown spettro)"
}

wait_frames 3
click "Strobo"
has_region "Strobo" || fail "area Strobo non mostrata"
wait_frames 2
import -window "$main" "$shots/window_views_strobe_idle.png" 2>/dev/null || true

click "[REC] INPUT REALE"
wait_status "Cattura input reale in corso..."
# The note is named from the input's fine frequency a moment after the capture starts.
for _ in $(seq 200); do
  case "$(shown strobo)" in "La4 (440.000 Hz) deriva"*) break ;; esac
  sleep 0.05
done
sleep 1
line=$(shown strobo)
drift=$(printf '%s\n' "$line" | sed -n 's/^La4 (440.000 Hz) deriva \([-+][0-9.]*\) cicli\/s.*$/\1/p')
[ -n "$drift" ] || fail "strobo: $line"
perl -e 'exit !(abs($ARGV[0] - 1.0) < 0.05)' "$drift" || fail "deriva attesa +1 ciclo/s: $line"
import -window "$main" "$shots/window_views_strobe.png" 2>/dev/null || true

click "Spettro"
has_region "Spettro" || fail "area Spettro non mostrata"
has_region "Strobo" && fail "area Strobo ancora mostrata"
wait_peak "Input: picco "
wait_frames 4
import -window "$main" "$shots/window_views_spectrum.png" 2>/dev/null || true
click "Zoom ±50 cent"
wait_frames 4
import -window "$main" "$shots/window_views_spectrum_zoom.png" 2>/dev/null || true
click "Zoom ±50 cent"

click "STOP REC & CATTURA"
wait_status "Input reale catturato nel Generatore!"
wait_peak "Traccia: picco "
wait_frames 4
import -window "$main" "$shots/window_views_spectrum_trace.png" 2>/dev/null || true

click "Oscilloscopio"
has_region "PannelloOscilloscopio" || fail "oscilloscopio non tornato"
echo "ok: $line; $(shown spettro)"
