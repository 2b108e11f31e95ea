#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Sound in the real window on a private Xvfb display, with SDL's file-backed driver in place
# of the sound card: "ATTIVA USCITA AUDIO" on a fresh start (it locks the field's formula
# first; the output file grows with the tone), "PAUSA ||" (only silence follows), "PLAY >"
# (the tone resumes), "STOP AUDIO"; then a capture read from a file of a 440.3 Hz sine,
# "STOP REC & CATTURA" (the frequency line reads 440.3..., never the DFT's 445.3125 bin), and
# the trace played back: the output file then holds the captured samples, converted at the
# output volume. A new recording then leaves no line of that trace, and a lock only its own.
# Buttons are found through the program's test hook. Usage: window_sound_e2e.sh PATH-TO-veltrano
set -euo pipefail
program=$(realpath "$1")
here=$(dirname "$0")
. "$here/../support/xvfb_session.sh"
. "$here/../support/window_trail.sh"
trail="$work/trail.txt"
out="$work/out.raw"
in="$work/in.raw"

# Five seconds of a 440.3 Hz sine, 16-bit little-endian mono at 48000 Hz.
perl -e 'print pack("s<*", map { int(30000 * sin(6.283185307179586 * 440.3 * $_ / 48000)) } 0 .. 239999)' >"$in"

start_with_disk_sound "$in"

# Whether the last frame drew a button or widget with this label.
has_item() { wait_frames 2; awk -F'\t' -v n="$1" 'NF == 6 && $6 == n { found = 1 } END { exit !found }' "$trail"; }
bytes() { stat -c %s "$out" 2>/dev/null || echo 0; }
# Counts the non-zero 16-bit samples of the output file from byte $1 on.
loud_from() { perl -e 'open(F, "<:raw", $ARGV[0]) or die; seek(F, $ARGV[1], 0); local $/; my $d = <F> // "";
  print scalar(grep { $_ } unpack("s<*", $d)), "\n"' "$out" "$1"; }

wait_frames 3

# The tone: nothing is locked after a fresh start, so the field's formula is locked first.
[ -z "$(shown numerator)" ] || fail "qualcosa è già agganciato: $(shown numerator)"
click "ATTIVA USCITA AUDIO"
wait_status "Aggancio diretto completato: frazione esatta generata da ParserOmnar. Uscita audio DAC stereo attiva."
[ -n "$(shown numerator)" ] || fail "ATTIVA USCITA AUDIO non ha agganciato la formula"
has_item "STOP AUDIO" || fail "STOP AUDIO non mostrato"
sleep 1
start=$(bytes)
sleep 1
[ "$(bytes)" -gt $((start + 8192)) ] || fail "il file di uscita non cresce: $start -> $(bytes)"
[ "$(loud_from "$start")" -gt 4000 ] || fail "nessun tono nel file di uscita"
import -window "$main" window_sound_playing.png 2>/dev/null || true

click "PAUSA ||"
wait_status "Puntina in pausa (fase congelata)."
sleep 2  # the four queued buffers play out
paused_at=$(bytes)
sleep 1
[ "$(bytes)" -gt "$paused_at" ] || fail "in pausa l'uscita resta aperta e continua a scorrere"
[ "$(loud_from "$paused_at")" -eq 0 ] || fail "tono nuovo durante la pausa"

wait_frames 2  # the button of the new state
click "PLAY >"
wait_status "Riproduzione in corso."
resumed_at=$(bytes)
sleep 1
[ "$(loud_from "$resumed_at")" -gt 4000 ] || fail "il tono non riprende dopo PLAY >"

click "STOP AUDIO"
wait_status "Uscita audio disattivata."
has_item "ATTIVA USCITA AUDIO" || fail "ATTIVA USCITA AUDIO non mostrato"
sleep 0.5  # the 5 ms fade-out's period is written
stopped_at=$(bytes)
sleep 1
[ "$(bytes)" -eq "$stopped_at" ] || fail "il file di uscita cresce dopo STOP AUDIO"

# The capture, played back below sample for sample: without fades.
click "Dissolvenza anti-click"
wait_frames 2  # the release must reach a frame before the mouse moves off the box
[ "$(shown fades)" = 0 ] || click "Dissolvenza anti-click"
wait_frames 2
[ "$(shown fades)" = 0 ] || fail "Dissolvenza anti-click resta attiva"
click "[REC] INPUT REALE"
wait_status "Cattura input reale in corso..."
[ "$(shown scope)" = "CATTURA INPUT REALE IN CORSO" ] || fail "oscilloscopio: $(shown scope)"
sleep 2
click "STOP REC & CATTURA"
wait_status "Input reale catturato nel Generatore!"
# The rough bin is never the frequency line: it waits for the fine figure, then shows it
# (440.3 Hz to a millionth, its ± beside it; 16-bit samples may put it at 440.29999...).
for _ in $(seq 200); do
  case "$(shown frequency)" in
    "Misura in corso...") sleep 0.05 ;;
    "440.3"*" ± "* | "440.29999"*" ± "*) break ;;
    *) fail "frequenza: $(shown frequency)" ;;
  esac
done
perl -e '$ARGV[0] =~ /^([0-9.]+) ± [0-9.]+$/ && abs($1 - 440.3) < 1e-6 or exit 1' "$(shown frequency)" ||
  fail "frequenza fine: $(shown frequency)"
echo "frequenza: $(shown frequency)"
wait_frames 2
import -window "$main" window_sound_captured.png 2>/dev/null || true
captured=$(shown numerator | sed -n 's/^TRACCIA REALE (\([0-9][0-9]*\) campioni)$/\1/p')
[ -n "$captured" ] || fail "numeratore: $(shown numerator)"
wait_frames 2
has_item "##scrub" || fail "cursore di scorrimento non mostrato"
[ "$(shown scope)" = "RIPRODUZIONE TRACCIA REALE" ] || fail "oscilloscopio: $(shown scope)"

# The needle went on silently since the capture; "STOP [ ]" takes it back to the start and
# "PLAY >" reopens the output (a fresh file), which then holds the captured samples from
# the first on, over and over, on both channels, at the output volume 0.35.
click "STOP [ ]"
wait_status "Puntina riportata all'origine (Fase = 0)."
wait_frames 2  # the button of the new state
click "PLAY >"
wait_status "Riproduzione in corso."
has_item "STOP AUDIO" || fail "PLAY > non ha riaperto l'uscita"
sleep 2
click "PAUSA ||"
sleep 2  # what was queued plays out
click "STOP AUDIO"
wait_status "Uscita audio disattivata."
import -window "$main" window_sound_trace.png 2>/dev/null || true
perl -e '
  sub f32 { unpack("f", pack("f", $_[0])) }
  open(I, "<:raw", $ARGV[0]) or die; local $/; my @in = (unpack("s<*", <I>))[0 .. $ARGV[2] - 1];
  open(O, "<:raw", $ARGV[1]) or die; my @out = unpack("s<*", <O>);
  my $volume = f32(0.35);
  my @want = map { my $v = f32($volume * f32($_ / 32768)); $v = 1 if $v >= 1; $v = -1 if $v < -1; int(f32($v * 32767)) } @in;
  # A frame that comes too late leaves the device to play silence in whole periods: drop
  # runs of at least 256 silent frames (the sine never has two zero samples in a row), so
  # what is compared is every sample the tool sent, in order.
  my @frames;
  for (my $i = 0; $i + 1 < @out; $i += 2) { push @frames, [$out[$i], $out[$i + 1]]; }
  my @kept;
  for (my $i = 0; $i < @frames;) {
    my $j = $i;
    $j++ while $j < @frames && $frames[$j][0] == 0 && $frames[$j][1] == 0;
    if ($j == $i) { push @kept, $frames[$i++]; next; }
    push @kept, @frames[$i .. $j - 1] if $j - $i < 256;
    $i = $j;
  }
  my $w = 0;
  $w++ while $w < @want && $want[$w] == 0;
  shift @kept while @kept && $kept[0][0] == 0 && $kept[0][1] == 0;
  pop @kept while @kept && $kept[-1][0] == 0 && $kept[-1][1] == 0;
  my $n = @kept;
  die "troppo poca traccia nel file di uscita ($n campioni)\n" if $n < 4096;
  for my $i (0 .. $n - 1) {
    my $x = $want[($i + $w) % @want];
    die "campione $i: $kept[$i][0]/$kept[$i][1] invece di $x\n" if $kept[$i][0] != $x || $kept[$i][1] != $x;
  }' "$in" "$out" "$captured" || fail "la traccia riprodotta non corrisponde alla cattura"


# A new recording: nothing of the last trace stays on the panel (its figure, samples, fine
# line); a lock after it shows only the lock's lines.
click "[REC] INPUT REALE"
wait_status "Cattura input reale in corso..."
wait_frames 2
[ -z "$(shown frequency)$(shown numerator)$(shown fine)" ] ||
  fail "righe della traccia precedente: $(shown frequency) / $(shown numerator) / $(shown fine)"
click "432 Hz"
wait_frames 2
click "1. AGGANCIO DIRETTO FORMULA"
wait_status "Aggancio diretto completato: frazione esatta generata da ParserOmnar."
wait_frames 2
[ "$(shown frequency)/$(shown numerator)/$(shown fine)" = "432.0/432/" ] ||
  fail "dopo l'aggancio: $(shown frequency) / $(shown numerator) / $(shown fine)"
echo "window sound e2e: ok"
