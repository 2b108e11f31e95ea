#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A sequence in the real window: loaded through "CARICA SEQUENZA", played through SDL's
# file-backed driver at its normal pace with "Dissolvenza anti-click" off, its line, the next
# one and the clock followed in the state panel, the sliders showing the line's values, the
# spectrum naming the sequence, stopped at its `fine` with a word in the status line. The
# output file must hold, sample for sample, what veltrano-cli renders of the same sequence
# (a glide, a binaural offset, pink noise and pulses included). A click on the progress bar
# then moves the needle there. Screenshots: window_sequence.png, window_sequence_seek.png
# in the working directory.
# Usage: window_sequence_e2e.sh PATH-TO-veltrano PATH-TO-veltrano-cli
set -euo pipefail
program=$(realpath "$1")
cli=$(realpath "$2")
here=$(dirname "$0")
. "$here/../support/xvfb_session.sh"
. "$here/../support/window_trail.sh"
trail="$work/trail.txt"
out="$work/out.raw"
sequence="$work/out/prova.sequenza"
: >"$work/in.raw"

cat >"$sequence" <<'SEQ'
# Una transizione esatta, poi battimento, rumore rosa e impulsi
0     440   ->
2.5   660   binaurale=3  rumore=rosa:0.1
4     660   isocrono=8   quinta=0.5
5     fine
SEQ

start_with_disk_sound "$work/in.raw"
wait_frames 3
fades_off
open_with "CARICA SEQUENZA" "$sequence"
wait_status "Sequenza caricata: $sequence"
case "$(shown sequenza)" in
  "Sequenza: prova.sequenza · ora riga 2 (440, transizione) · poi riga 3 (660) alle 0:02 · 0:00 / 0:05") ;;
  *) fail "pannello: $(shown sequenza)" ;;
esac
click "ATTIVA USCITA AUDIO"
wait_status "Uscita audio DAC stereo attiva."
# The clock moves on while it plays, through the lines.
for _ in $(seq 200); do
  case "$(shown sequenza)" in *"ora riga 3 (660) · poi riga 4 (660) alle 0:04 · 0:0"[23]" / 0:05") break ;; esac
  sleep 0.05
done
case "$(shown sequenza)" in *"ora riga "[34]" ("*) ;; *) fail "la sequenza non avanza: $(shown sequenza)" ;; esac
[ "$(shown frequency)" = 660.0 ] || fail "frequenza: $(shown frequency)"
awk -F'\t' 'NF == 6 && $6 == "ValoriSequenza" { found = 1 } END { exit !found }' "$trail" ||
  fail "i valori della sequenza non sono mostrati"
import -window "$main" window_sequence.png 2>/dev/null || true
wait_status "Sequenza terminata: prova.sequenza (di nuovo all'inizio, in pausa)."
click "STOP AUDIO"
wait_status "Uscita audio disattivata."
wait_frames 2

"$cli" render --sequence "$sequence" --out "$work/riferimento.wav" --format wav16 --rate 48000 >/dev/null ||
  fail "veltrano-cli render --sequence"
# The window may have stepped the sequence silently before the output opened (the needle's
# own pace): the output's first sound is found in the render, and from there on every frame
# up to the render's end must be the same.
perl -e '
  open(my $r, "<:raw", $ARGV[0]) or die "$ARGV[0]: $!\n"; local $/; my $ref = <$r>;
  open(my $o, "<:raw", $ARGV[1]) or die "$ARGV[1]: $!\n"; my $out = <$o>;
  die "intestazione del riferimento\n" unless substr($ref, 0, 4) eq "RIFF" && substr($ref, 36, 4) eq "data";
  $ref = substr($ref, 44);
  die sprintf("riferimento di %d frame, attesi 240000\n", length($ref) / 4) unless length($ref) == 4 * 240000;
  my $first = 0;
  $first += 4 while $first < length($out) && substr($out, $first, 4) eq "\0\0\0\0";
  die "nessun suono in uscita\n" if $first >= length($out);
  my $at = index($ref, substr($out, $first, 256));
  die "il primo suono non è nel riferimento\n" if $at < 0;
  my $length = length($ref) - $at;
  die sprintf("solo %d frame in uscita dopo il primo suono\n", (length($out) - $first) / 4) if length($out) - $first < $length;
  if (substr($out, $first, $length) ne substr($ref, $at)) {
    my $k = 0;
    $k += 4 while substr($out, $first + $k, 4) eq substr($ref, $at + $k, 4);
    die sprintf("frame %d del riferimento diverso in uscita\n", ($at + $k) / 4);
  }
  printf "uscita uguale al riferimento per %d frame (dal frame %d)\n", $length / 4, $at / 4;
' "$work/riferimento.wav" "$out" || fail "uscita diversa dal riferimento"

# The spectrum names the sequence; the progress bar seeks where it is clicked (its middle:
# 2.5 s of 5).
click "Spettro"
for _ in $(seq 100); do
  case "$(shown spettro)" in "Sequenza: picco "*) break ;; esac
  sleep 0.05
done
case "$(shown spettro)" in "Sequenza: picco "*) ;; *) fail "spettro: $(shown spettro)" ;; esac
click "ProgressoSequenza"
wait_status "Puntina spostata a 0:02."
wait_frames 3
case "$(shown sequenza)" in *"ora riga 3 (660) · poi riga 4 (660) alle 0:04 · 0:02 / 0:05") ;;
  *) fail "dopo il clic sulla barra: $(shown sequenza)" ;; esac
import -window "$main" window_sequence_seek.png 2>/dev/null || true
echo "window sequence e2e: ok"
