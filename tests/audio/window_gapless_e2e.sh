#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The tone never breaks in the real window: SDL's file-backed driver at its normal pace (one
# 1024-frame period per 21 ms, as a sound card), frames made to last 150 ms each, and a file
# chooser left open for 3 s. With "Dissolvenza anti-click" off, the output file must hold,
# from the first tone sample to "STOP AUDIO", exactly the 432 Hz sequence a second generator
# makes: one silent period anywhere would break the comparison.
# Usage: window_gapless_e2e.sh PATH-TO-veltrano
set -euo pipefail
program=$(realpath "$1")
here=$(dirname "$0")
. "$here/../support/xvfb_session.sh"
. "$here/../support/window_trail.sh"
trail="$work/trail.txt"
out="$work/out.raw"
: >"$work/in.raw"

start_with_disk_sound "$work/in.raw" VELTRANO_TEST_FRAME_DELAY_MS=150
wait_frames 3

fades_off
# Slow frames make a click easy to lose: the lock is repeated until it holds 432/1.
for _ in 1 2 3; do
  click "432 Hz"
  wait_frames 2  # the release must reach a frame before the mouse moves off the button
  click "1. AGGANCIO DIRETTO FORMULA"
  wait_status "Aggancio diretto completato: frazione esatta generata da ParserOmnar."
  wait_frames 2
  [ "$(shown numerator)/$(shown denominator)" = 432/1 ] && break
done
[ "$(shown numerator)/$(shown denominator)" = 432/1 ] || fail "aggancio: $(shown numerator)/$(shown denominator)"
click "ATTIVA USCITA AUDIO"
wait_status "Uscita audio DAC stereo attiva."
sleep 10

# The chooser runs its own loop: no frame is drawn while it is open.
click "CARICA .ONTO"
chooser=$(window "^Apri$")
[ -n "$chooser" ] || fail "il selettore non si apre"
before=$(frame)
sleep 3
[ "$(frame)" = "$before" ] || fail "la finestra disegna con il selettore aperto"
focus "$chooser"
xdotool key Escape
wait_frames 2
sleep 1
click "STOP AUDIO"
wait_status "Uscita audio disattivata."
wait_frames 2

perl -e '
  sub f32 { unpack("f", pack("f", $_[0])) }
  # 432/1 at 48000 Hz repeats every 1000 samples; phase = counter / 48000, counter = 432 k mod 48000.
  my $volume = f32(0.35);
  my @period = map { my $c = (432 * $_) % 48000; my $s = f32(sin(($c / 48000) * 6.283185307179586));
                     int(f32(f32($volume * $s) * 32767)) } 0 .. 999;
  open(O, "<:raw", $ARGV[0]) or die; local $/; my @pcm = unpack("s<*", <O>);
  my $frames = int(@pcm / 2);
  my $first = 0;
  $first++ while $first < $frames && $pcm[2 * $first] == 0;
  die "nessun tono nel file di uscita\n" if $first + 48000 * 11 > $frames;
  # Where the tone entered the sequence: the generator stepped silently before the output opened.
  my $k0 = -1;
  for my $k (0 .. 999) {
    my $ok = 1;
    for my $i (0 .. 63) { if ($pcm[2 * ($first + $i)] != $period[($k + $i) % 1000]) { $ok = 0; last } }
    if ($ok) { $k0 = $k; last }
  }
  die "inizio del tono non riconosciuto al frame $first: " . join(" ", map { $pcm[2 * ($first + $_)] } 0 .. 7) . "\n"
    if $k0 < 0;
  for my $i (0 .. $frames - $first - 1) {
    my $want = $period[($k0 + $i) % 1000];
    my ($l, $r) = ($pcm[2 * ($first + $i)], $pcm[2 * ($first + $i) + 1]);
    die sprintf("campione %d (%.3f s dopo l inizio): %d/%d invece di %d\n", $i, $i / 48000, $l, $r, $want)
      if $l != $want || $r != $want;
  }
  printf "%.2f s di tono senza interruzioni\n", ($frames - $first) / 48000;
' "$out" || fail "il tono si interrompe o non corrisponde al generatore"

echo "window gapless e2e: ok"
