#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Closing the real window while a sequence loads: `veltrano FILE.sequenza` with 1500 lines
# over distinct denominators of 4000 digits, gliding with the phi partial and a binaural
# offset (quick to check, some seconds to set up), and the close request a window manager
# sends three seconds into the load. The program must be gone within 5 s of the request, its
# load cancelled, not when the load would have ended. Prints the time the exit took.
# Usage: window_sequence_close_e2e.sh PATH-TO-veltrano PATH-TO-window_close
set -euo pipefail
program=$(realpath "$1")
closer=$(realpath "$2")
here=$(dirname "$0")
. "$here/../../support/xvfb_session.sh"
. "$here/../../support/window_trail.sh"
trail="$work/trail.txt"
sequence="$work/out/lunghi.sequenza"

perl -e '
  for my $k (0 .. 1499) {
    printf "%s  440+1/1%s%09d phi=1 binaurale=0.3%s\n", $k / 10, "0" x 3990, 2 * $k + 1, $k < 1499 ? " ->" : "";
  }
  print "150 fine\n";' >"$sequence"

start_program "$sequence"
wait_status "Caricamento in corso: $sequence"
sleep 3
[ "$(shown status)" = "Caricamento in corso: $sequence" ] ||
  fail "il caricamento non è più in corso alla chiusura: $(shown status)"
asked=$(date +%s%N)
"$closer" "$DISPLAY" "$main" || fail "richiesta di chiusura non inviata"
for _ in $(seq 500); do
  kill -0 "$app_pid" 2>/dev/null || break
  sleep 0.01
done
kill -0 "$app_pid" 2>/dev/null && fail "il programma non si chiude entro 5 s durante il caricamento"
gone=$(date +%s%N)
wait "$app_pid" || fail "il programma esce con errore"
app_pid=""
echo "window sequence close e2e: ok, chiuso in $(((gone - asked) / 1000000)) ms"
