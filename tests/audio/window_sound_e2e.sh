#!/usr/bin/env bash
# Sound in the real window on a private Xvfb display, with SDL's file-backed driver in place
# of the sound card: lock, "ATTIVA USCITA AUDIO" (the output file grows with the tone),
# "PAUSA ||" (only silence follows), "PLAY >" (the tone resumes), "STOP AUDIO"; then a
# capture read from a file of a 440 Hz sine, "STOP REC & CATTURA", and the trace played
# back: the output file then holds the captured samples, converted at the output volume.
# Buttons are found through the program's test hook. Usage: window_sound_e2e.sh PATH-TO-veltrano
set -euo pipefail
program=$(realpath "$1")
here=$(dirname "$0")
. "$here/../persist/xvfb_session.sh"
trail="$work/trail.txt"
out="$work/out.raw"
in="$work/in.raw"

# Five seconds of a 440 Hz sine, 16-bit little-endian mono at 48000 Hz.
perl -e 'print pack("s<*", map { int(30000 * sin(6.283185307179586 * 440 * $_ / 48000)) } 0 .. 239999)' >"$in"

# Software rendering under Xvfb may draw only a few frames a second, and playback stays
# continuous only while frames come before the four queued buffers run out; so the
# file-backed device takes one 1024-frame period every 150 ms instead of every 21 ms.
(cd "$work/out" && SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$out" SDL_DISKAUDIOFILEIN="$in" SDL_DISKAUDIODELAY=150 \
  VELTRANO_TEST_HOOK="$trail" exec "$program" >"$work/program.log" 2>&1) &
app_pid=$!

text_of() { awk -F'\t' -v n="$1" '$1 == "text" && $2 == n { print $3 }' "$trail"; }
frames_drawn() { awk -F'\t' '$1 == "frame" { print $2 }' "$trail" 2>/dev/null || echo 0; }
await_frames() {
  local from
  from=$(frames_drawn)
  for _ in $(seq 600); do
    [ "$(frames_drawn)" -ge $((${from:-0} + $1)) ] 2>/dev/null && return 0
    kill -0 "$app_pid" 2>/dev/null || fail "il programma è terminato"
    sleep 0.05
  done
  fail "il programma non disegna"
}
expect_status() {
  for _ in $(seq 400); do
    [ "$(text_of status)" = "$1" ] && return 0
    sleep 0.05
  done
  fail "stato atteso: $1, visto: $(text_of status)"
}
has_item() { awk -F'\t' -v n="$1" 'NF == 6 && $6 == n { found = 1 } END { exit !found }' "$trail"; }
press() {
  local centre
  centre=$(awk -F'\t' -v n="$1" 'NF == 6 && $6 == n { printf "%d %d", ($2 + $4) / 2, ($3 + $5) / 2 }' "$trail")
  [ -n "$centre" ] || fail "nessun pulsante $1"
  # shellcheck disable=SC2086
  xdotool mousemove --window "$main" $centre
  await_frames 2
  xdotool mousedown 1
  await_frames 2
  xdotool mouseup 1
  await_frames 2
}
bytes() { stat -c %s "$out" 2>/dev/null || echo 0; }
# Counts the non-zero 16-bit samples of the output file from byte $1 on.
loud_from() { perl -e 'open(F, "<:raw", $ARGV[0]) or die; seek(F, $ARGV[1], 0); local $/; my $d = <F> // "";
  print scalar(grep { $_ } unpack("s<*", $d)), "\n"' "$out" "$1"; }

main=$(window "^Veltrano // Motore")
[ -n "$main" ] || fail "finestra principale non vista"
await_frames 3

# The tone.
press "1. AGGANCIO DIRETTO FORMULA"
expect_status "Aggancio diretto completato: frazione esatta generata da ParserOmnar."
press "ATTIVA USCITA AUDIO"
expect_status "Uscita audio DAC stereo attiva."
has_item "STOP AUDIO" || fail "STOP AUDIO non mostrato"
sleep 1
start=$(bytes)
sleep 1
[ "$(bytes)" -gt $((start + 8192)) ] || fail "il file di uscita non cresce: $start -> $(bytes)"
[ "$(loud_from "$start")" -gt 4000 ] || fail "nessun tono nel file di uscita"
import -window "$main" window_sound_playing.png 2>/dev/null || true

press "PAUSA ||"
expect_status "Puntina in pausa (fase congelata)."
sleep 1.5  # the four queued buffers play out
paused_at=$(bytes)
sleep 1
[ "$(bytes)" -gt "$paused_at" ] || fail "in pausa l'uscita resta aperta e continua a scorrere"
[ "$(loud_from "$paused_at")" -eq 0 ] || fail "tono nuovo durante la pausa"

press "PLAY >"
expect_status "Riproduzione in corso."
resumed_at=$(bytes)
sleep 1
[ "$(loud_from "$resumed_at")" -gt 4000 ] || fail "il tono non riprende dopo PLAY >"

press "STOP AUDIO"
expect_status "Uscita audio disattivata."
has_item "ATTIVA USCITA AUDIO" || fail "ATTIVA USCITA AUDIO non mostrato"
stopped_at=$(bytes)
sleep 1
[ "$(bytes)" -eq "$stopped_at" ] || fail "il file di uscita cresce dopo STOP AUDIO"

# The capture.
press "[REC] INPUT REALE"
expect_status "Cattura input reale in corso..."
[ "$(text_of scope)" = "CATTURA INPUT REALE IN CORSO" ] || fail "oscilloscopio: $(text_of scope)"
sleep 2
press "STOP REC & CATTURA"
expect_status "Input reale catturato nel Generatore!"
[ "$(text_of frequency)" = "445.312500 (Frequenza stimata input)" ] || fail "frequenza: $(text_of frequency)"
captured=$(text_of numerator | sed -n 's/^TRACCIA REALE (\([0-9][0-9]*\) campioni)$/\1/p')
[ -n "$captured" ] || fail "numeratore: $(text_of numerator)"
await_frames 2
has_item "##scrub" || fail "cursore di scorrimento non mostrato"
[ "$(text_of scope)" = "RIPRODUZIONE TRACCIA REALE" ] || fail "oscilloscopio: $(text_of scope)"

# The needle went on silently since the capture; "STOP [ ]" takes it back to the start and
# "PLAY >" reopens the output (a fresh file), which then holds the captured samples from
# the first on, over and over, on both channels, at the output volume 0.35.
press "STOP [ ]"
expect_status "Puntina riportata all'origine (Fase = 0)."
press "PLAY >"
expect_status "Riproduzione in corso."
has_item "STOP AUDIO" || fail "PLAY > non ha riaperto l'uscita"
sleep 2
press "PAUSA ||"
sleep 1.5  # what was queued plays out
press "STOP AUDIO"
expect_status "Uscita audio disattivata."
import -window "$main" window_sound_trace.png 2>/dev/null || true
perl -e '
  sub f32 { unpack("f", pack("f", $_[0])) }
  open(I, "<:raw", $ARGV[0]) or die; local $/; my @in = (unpack("s<*", <I>))[0 .. $ARGV[2] - 1];
  open(O, "<:raw", $ARGV[1]) or die; my @out = unpack("s<*", <O>);
  my $volume = f32(0.35);
  my @want = map { my $v = f32($volume * f32($_ / 32768)); $v = 1 if $v >= 1; $v = -1 if $v < -1; int(f32($v * 32767)) } @in;
  my ($o, $w, $last) = (0, 0, $#out);
  $o++ while $o < @out && $out[$o] == 0;
  $w++ while $w < @want && $want[$w] == 0;
  $last-- while $last >= 0 && $out[$last] == 0;
  $o -= 2 * $w;
  my $frames = int(($last - $o) / 2) + 1;
  die "troppo poca traccia nel file di uscita ($frames campioni)\n" if $o < 0 || $frames < 4096;
  for my $i (0 .. $frames - 1) {
    my $x = $want[$i % @want];
    die "campione $i: $out[$o + 2 * $i]/$out[$o + 2 * $i + 1] invece di $x\n"
      if $out[$o + 2 * $i] != $x || $out[$o + 2 * $i + 1] != $x;
  }' "$in" "$out" "$captured" || fail "la traccia riprodotta non corrisponde alla cattura"

echo "window sound e2e: ok"
