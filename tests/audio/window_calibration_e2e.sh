#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# "CALIBRA SCHEDA" in the real window on a private Xvfb display, with SDL's file-backed
# driver as the sound card: a locked 432 Hz tone and an input file holding it 50 ppm fast
# read +50 ± 2 ppm in `calibrazione` after a 3 s run that counts down, each figure judged;
# "ANNULLA CALIBRAZIONE" cancels; a silent input says that no tone came back, a line a new
# lock takes away.
# Usage: window_calibration_e2e.sh PATH-TO-veltrano
set -euo pipefail
program=$(realpath "$1")
here=$(dirname "$0")
. "$here/../support/xvfb_session.sh"
. "$here/../support/window_trail.sh"
trail="$work/trail.txt"
out="$work/out.raw"

# Twelve seconds of 432 x (1 + 50e-6) Hz, 16-bit little-endian mono at 48000 Hz, and of silence.
perl -e 'print pack("s<*", map { int(20000 * sin(6.283185307179586 * 432 * (1 + 50e-6) * $_ / 48000)) } 0 .. 575999)' \
  >"$work/fast.raw"
head -c $((2 * 576000)) /dev/zero >"$work/silent.raw"

# "Durata calibrazione (s)" = 3, from the settings file.
mkdir -p "$XDG_CONFIG_HOME/veltrano"
printf 'veltrano-impostazioni = 1\ndurata_calibrazione_s = 3\n' >"$XDG_CONFIG_HOME/veltrano/impostazioni.conf"

# Waits up to $1 seconds until `calibrazione` no longer says the run is in progress.
wait_calibration() {
  for _ in $(seq $(($1 * 20))); do
    local now
    now=$(shown calibrazione)
    [ -n "$now" ] && [[ "$now" != "Calibrazione in corso..."* ]] && return 0
    sleep 0.05
  done
  fail "calibrazione non finita: $(shown calibrazione)"
}

lock_432() {
  wait_frames 3
  click "432 Hz"
  wait_frames 2
  click "1. AGGANCIO DIRETTO FORMULA"
  wait_status "Aggancio diretto completato: frazione esatta generata da ParserOmnar."
  wait_frames 2
}

start_with_disk_sound "$work/fast.raw"
lock_432
click "CALIBRA SCHEDA"
wait_frames 2
# A countdown of the 3.5 s it records (the skip and the run).
case "$(shown calibrazione)" in
  "Calibrazione in corso... ancora "[1-4]" s") ;;
  *) fail "calibrazione: $(shown calibrazione)" ;;
esac
has_item() { awk -F'\t' -v n="$1" 'NF == 6 && $6 == n { found = 1 } END { exit !found }' "$trail"; }
has_item "ANNULLA CALIBRAZIONE" || fail "ANNULLA CALIBRAZIONE non mostrato durante la calibrazione"
import -window "$main" window_calibration_running.png 2>/dev/null || true
wait_calibration 30
result=$(shown calibrazione)
echo "calibrazione: $result"
perl -e '
  my ($ppm, $u, $s) = $ARGV[0] =~ /^Scheda: ingresso\/uscita ([-+][0-9.]+) ppm ± ([0-9.]+) \(([0-9]+) s\)/
    or die "testo inatteso\n";
  die "ppm $ppm\n" if abs($ppm - 50) > 2;
  die "incertezza $u\n" if $u > 2;
  die "durata $s\n" if $s != 3;
  $ARGV[0] =~ /^[^|]* · plausibile\|/ or die "la cifra ingresso\/uscita non è giudicata plausibile\n";
  $ARGV[0] =~ /\|Uscita: [-+][0-9.]+ ppm ± [0-9.]+ rispetto all.orologio di sistema · (plausibile: la cifra che "Correggi clock" applica|non plausibile \(.*\): mai applicata)$/
    or die "manca la riga dell uscita\n";
' "$result" || fail "calibrazione: $result"
wait_frames 2
import -window "$main" window_calibration_done.png 2>/dev/null || true

# Kept for the device: the figures are written to the settings with the output's name.
kill "$app_pid"
wait "$app_pid" 2>/dev/null || true
grep -q '^clock_scheda = "" "" 5[0-9.e+-]* ' "$XDG_CONFIG_HOME/veltrano/impostazioni.conf" ||
  fail "figure non salvate: $(grep clock_scheda "$XDG_CONFIG_HOME/veltrano/impostazioni.conf" || true)"

# Silence on the input: no tone came back. A second press cancels first.
start_with_disk_sound "$work/silent.raw"
wait_frames 3
lock_432
click "CALIBRA SCHEDA"
wait_frames 2
click "ANNULLA CALIBRAZIONE"
wait_status "Calibrazione annullata."
[ "$(shown calibrazione)" = "Calibrazione annullata." ] || fail "annullamento: $(shown calibrazione)"
click "CALIBRA SCHEDA"
wait_frames 2
wait_calibration 30
[ "$(shown calibrazione)" = "Nessun tono di ritorno: collega l'uscita della scheda all'ingresso e riprova." ] ||
  fail "senza ritorno: $(shown calibrazione)"
import -window "$main" window_calibration_silent.png 2>/dev/null || true

# That line belongs to the failed run: a new lock takes it away, and the panel shows the
# figures kept for these devices from the first run instead.
click "1. AGGANCIO DIRETTO FORMULA"
wait_status "Aggancio diretto completato: frazione esatta generata da ParserOmnar."
wait_frames 2
case "$(shown calibrazione)" in
  "Scheda: ingresso/uscita +"*) ;;
  *) fail "dopo l'aggancio: $(shown calibrazione)" ;;
esac

echo "window calibration e2e: ok"
