#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A ten-minute trace keeps sounding in the real window while it is saved, exported and
# loaded again through the choosers: SDL's file-backed driver at its normal pace, 150 ms
# frames, "Dissolvenza anti-click" off. The output file must follow the trace sample by
# sample, without one silent period; the saved .onto must equal the loaded one. Under a
# sanitizer (VELTRANO_E2E_SANITIZER set), whose slowdown is not the program's own, a silent
# period is reported instead; the samples must still follow each other.
# Usage: window_trace_gapless_e2e.sh PATH-TO-veltrano
set -euo pipefail
program=$(realpath "$1")
here=$(dirname "$0")
. "$here/../support/xvfb_session.sh"
. "$here/../support/window_trail.sh"
trail="$work/trail.txt"
out="$work/out.raw"
trace="$work/out/traccia.onto"
: >"$work/in.raw"

# 28 800 000 samples at 48000 Hz, sample i = 0.25 + 0.5 (i mod 997) / 997: never zero, never
# constant, and the period tells where in the trace any output frame comes from.
perl -e '
  my ($path, $count) = @ARGV;
  my $period = join "", map { pack "f<", 0.25 + 0.5 * ($_ / 997) } 0 .. 996;
  open(my $o, ">:raw", $path) or die "$path: $!\n";
  print $o "VT_ONTO2", pack("l<", 2), pack("Q<", 48000), pack("Q<", $count);
  print $o $period x int($count / 997), substr($period, 0, 4 * ($count % 997));
  close($o) or die "$path: $!\n";
' "$trace" 28800000
[ "$(stat -c %s "$trace")" = $((28 + 4 * 28800000)) ] || fail "traccia di prova: $(stat -c %s "$trace") byte"

start_with_disk_sound "$work/in.raw" VELTRANO_TEST_FRAME_DELAY_MS=150
wait_frames 3

fades_off

open_onto() {  # loads $1 through "CARICA .ONTO" and waits for the load
  open_with "CARICA .ONTO" "$1"
  wait_status "File .onto caricato: $1"
}

open_onto "$trace"
[ "$(shown numerator)" = "TRACCIA PUNTINA REALE (28800000 campioni)" ] || fail "numeratore: $(shown numerator)"
click "ATTIVA USCITA AUDIO"
wait_status "Uscita audio DAC stereo attiva."
sleep 4

# Everything below happens while the trace plays.
save_with "SALVA .ONTO" "$work/out/copia.onto"
wait_status "File .onto salvato: $work/out/copia.onto"
sleep 2
save_with "ESPORTA AUDIO" "$work/out/esportato.wav"
wait_status "File audio esportato: $work/out/esportato.wav"
sleep 2
open_onto "$work/out/copia.onto"
sleep 4
click "STOP AUDIO"
wait_status "Uscita audio disattivata."
wait_frames 2

cmp "$trace" "$work/out/copia.onto" || fail "il file salvato differisce dalla traccia caricata"
# The export: a 16-bit stereo RIFF/WAVE file holding the default ten seconds.
perl -e '
  open(my $w, "<:raw", $ARGV[0]) or die "$ARGV[0]: $!\n";
  read($w, my $h, 44) == 44 or die "intestazione corta\n";
  my ($riff, $wave, $fmt, $format, $channels, $rate, $bits) = unpack("a4 x4 a4 a4 x4 v v V x6 v", $h);
  die "intestazione: $riff $wave $fmt\n" unless $riff eq "RIFF" && $wave eq "WAVE" && $fmt eq "fmt ";
  die "formato $format, $channels canali, $rate Hz, $bits bit\n"
    unless $format == 1 && $channels == 2 && $rate == 48000 && $bits == 16;
  my $bytes = -s $ARGV[0];
  die "$bytes byte: non sono dieci secondi\n" if $bytes < 44 + 4 * 480000;
' "$work/out/esportato.wav" || fail "file esportato non leggibile"
if command -v soxi >/dev/null; then
  soxi "$work/out/esportato.wav" >/dev/null || fail "soxi non legge il file esportato"
fi

# Read as a stream: from the first sounding frame to the last, no run of 1024 or more silent
# frames; and frame after frame the trace's next sample, where only the reload may start it
# again from sample 0.
perl -e '
  sub f32 { unpack("f", pack("f", $_[0])) }
  my $volume = f32(0.35);
  my %period;  # output value -> position in the 997-sample period
  for my $k (0 .. 996) { $period{int(f32(f32($volume * f32(0.25 + 0.5 * ($k / 997))) * 32767))} = $k }
  die "valori del periodo non distinti\n" unless keys %period == 997;
  open(my $o, "<:raw", $ARGV[0]) or die "$ARGV[0]: $!\n";
  my ($frame, $first, $last, $zeros, $longest, $longestAt) = (0, -1, -1, 0, 0, 0);
  my (@gaps, @jumps);
  my ($prev, $prevFrame) = (-1, -1);
  while (read($o, my $chunk, 4 * 65536)) {
    my @pcm = unpack("s<*", $chunk);
    for (my $i = 0; $i + 1 < @pcm; $i += 2, ++$frame) {
      my ($l, $r) = @pcm[$i, $i + 1];
      if ($l == 0 && $r == 0) { ++$zeros; next }
      if ($first >= 0 && $zeros > 0) {
        push @gaps, sprintf("%d frame muti a %.3f s", $zeros, ($frame - $zeros - $first) / 48000) if $zeros >= 1024;
        ($longest, $longestAt) = ($zeros, $frame - $zeros) if $zeros > $longest;
      }
      $zeros = 0;
      $first = $frame if $first < 0;
      $last = $frame;
      my $k = $period{$l} // -1;
      if ($k < 0 || $l != $r) {
        push @jumps, sprintf("frame %d (%.3f s): %d/%d non è un campione della traccia", $frame, ($frame - $first) / 48000, $l, $r);
      } elsif ($prev >= 0 && $k != ($prev + 1) % 997) {
        push @jumps, sprintf("frame %d (%.3f s): posizione %d dopo %d (frame %d)", $frame, ($frame - $first) / 48000, $k, $prev, $prevFrame);
      }
      ($prev, $prevFrame) = ($k, $frame);
    }
  }
  die "nessun tono nel file di uscita\n" if $first < 0;
  my $seconds = ($last - $first + 1) / 48000;
  die sprintf("solo %.2f s di tono\n", $seconds) if $seconds < 12;
  my $gapText = "silenzi durante la riproduzione (" . scalar(@gaps) . "): " . join("; ", @gaps[0 .. ($#gaps < 9 ? $#gaps : 9)])
    . (@jumps ? "; salti: " . join("; ", @jumps[0 .. ($#jumps < 9 ? $#jumps : 9)]) : "") . sprintf("; tono per %.2f s\n", $seconds);
  if (@gaps) {
    die $gapText unless $ENV{VELTRANO_E2E_SANITIZER};
    print "nota (build con sanitizer, tempi non reali): $gapText";
  }
  # The reload starts the trace again from sample 0: that one jump, and no other.
  my @other = grep { !/: posizione 0 dopo/ } @jumps;
  die "la traccia non prosegue campione per campione: " . join("; ", @jumps[0 .. ($#jumps < 9 ? $#jumps : 9)]) . "\n"
    if @other || @jumps > 1;
  printf "%.2f s di traccia senza silenzi (silenzio più lungo: %d frame)%s\n", $seconds, $longest,
    @jumps ? "; ricaricata: $jumps[0]" : "";
' "$out" || fail "la traccia si interrompe durante la riproduzione"

echo "window trace gapless e2e: ok"
