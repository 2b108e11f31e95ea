#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The tone never breaks in the real window: SDL's file-backed driver at its normal pace (one
# 1024-frame period per 21 ms, as a sound card), frames made to last 150 ms each, a
# calibration run while it plays, a switch of the output device, and a file chooser left open
# for 3 s. With "Dissolvenza anti-click" off, the output must hold, from the first tone sample
# to "STOP AUDIO", exactly the 432 Hz sequence a second generator makes, apart from the switch
# itself: one silent period anywhere else would break the comparison. Each device the driver
# opens writes to a pipe read into one file, so the switch does not start the file afresh.
# Usage: window_gapless_e2e.sh PATH-TO-veltrano
set -euo pipefail
program=$(realpath "$1")
here=$(dirname "$0")
. "$here/../support/xvfb_session.sh"
. "$here/../support/window_trail.sh"
trail="$work/trail.txt"
out="$work/out.raw"
: >"$work/in.raw"
: >"$out"
pipe="$work/out.fifo"
mkfifo "$pipe"
# One process reads every device's output in turn, so that killing it leaves nothing behind.
perl -e 'open(my $o, ">>:raw", $ARGV[1]) or die; $o->autoflush(1);
         while (1) { open(my $i, "<:raw", $ARGV[0]) or die; while (sysread($i, my $b, 65536)) { print $o $b } }' \
  "$pipe" "$out" 2>/dev/null &
reader=$!
trap 'kill $reader 2>/dev/null || true; cleanup' EXIT

# "Durata calibrazione (s)" = 3, from the settings file.
mkdir -p "$XDG_CONFIG_HOME/veltrano"
printf 'veltrano-impostazioni = 1\ndurata_calibrazione_s = 3\n' >"$XDG_CONFIG_HOME/veltrano/impostazioni.conf"

file=$out
out=$pipe
start_with_disk_sound "$work/in.raw" VELTRANO_TEST_FRAME_DELAY_MS=150
out=$file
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

# A calibration while the tone plays: the output goes on; the silent input only means that
# no tone comes back.
click "CALIBRA SCHEDA"
sleep 6
case "$(shown calibrazione)" in
  "Calibrazione in corso"*) fail "calibrazione non finita: $(shown calibrazione)" ;;
esac
# The output moves to another device (the driver's only one, opened afresh).
click "Dispositivo uscita"
wait_frames 2
click "Dispositivo uscita > System audio output device"
wait_frames 2
sleep 3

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

sleep 1
perl -e '
  sub f32 { unpack("f", pack("f", $_[0])) }
  # 432/1 at 48000 Hz repeats every 1000 samples; phase = counter / 48000, counter = 432 k mod 48000.
  my $volume = f32(0.35);
  my @period = map { my $c = (432 * $_) % 48000; my $s = f32(sin(($c / 48000) * 6.283185307179586));
                     int(f32(f32($volume * $s) * 32767)) } 0 .. 999;
  my %at;  # three neighbouring samples -> where they stand in the period
  for my $k (0 .. 999) { $at{join ",", map { $period[($k + $_) % 1000] } 0 .. 2} //= $k }
  open(O, "<:raw", $ARGV[0]) or die; local $/; my @pcm = unpack("s<*", <O>);
  my $frames = int(@pcm / 2);
  # Where the sequence stands at frame $f, found from 64 frames; -1 when nowhere.
  sub phase_at {
    my ($f) = @_;
    my $k = $at{join ",", map { $pcm[2 * ($f + $_)] } 0 .. 2};
    return -1 unless defined $k;
    for my $i (0 .. 63) { return -1 if $pcm[2 * ($f + $i)] != $period[($k + $i) % 1000] }
    return $k;
  }
  my $first = 0;
  $first++ while $first < $frames && $pcm[2 * $first] == 0;
  die "nessun tono nel file di uscita\n" if $first + 48000 * 11 > $frames;
  my $k0 = phase_at($first);
  die "inizio del tono non riconosciuto al frame $first: " . join(" ", map { $pcm[2 * ($first + $_)] } 0 .. 7) . "\n"
    if $k0 < 0;
  # Frames from $from that follow the sequence from phase $k, both channels.
  sub run_from {
    my ($from, $k) = @_;
    my $i = 0;
    $i++ while $from + $i < $frames && $pcm[2 * ($from + $i)] == $period[($k + $i) % 1000]
                                    && $pcm[2 * ($from + $i) + 1] == $period[($k + $i) % 1000];
    return $i;
  }
  my $before = run_from($first, $k0);
  my $end = $first + $before;
  if ($end < $frames) {
    # Only the switch may break it, within a quarter of a second: the old device writes its
    # last periods as it closes, into the same pipe as the new one. Then the sequence runs
    # to the end.
    die sprintf("il tono si interrompe dopo %.3f s, prima del cambio di dispositivo\n", $before / 48000)
      if $before < 48000 * 15;
    my $limit = $end + 12000;
    my ($back, $after, $k1) = ($end, 0, -1);
    while ($back + $after < $frames) {
      $back += $after;
      $back++ while $back < $frames - 64 && $back < $limit && phase_at($back) < 0;
      $k1 = phase_at($back);
      die sprintf("il tono non riprende dopo il cambio a %.3f s\n", $before / 48000) if $k1 < 0;
      $after = run_from($back, $k1);
      last if $back + $after >= $frames;
      die sprintf("campione %d (%.3f s dopo il cambio): %d invece di %d\n", $back + $after - $first,
                  ($back + $after - $end) / 48000, $pcm[2 * ($back + $after)], $period[($k1 + $after) % 1000])
        if $back + $after >= $limit;
    }
    printf "cambio di dispositivo: la sequenza riprende esatta %d frame dopo\n", $back - $end;
  }
  printf "%.2f s di tono senza interruzioni oltre il cambio\n", ($frames - $first) / 48000;
' "$out" || fail "il tono si interrompe o non corrisponde al generatore"

echo "window gapless e2e: ok"
