#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Loads in the real window that say more than "caricato": a sequence whose octave and
# binaural right channel pass half the rate names its line, the part and what is heard; a
# .onto above half the rate whose denominator is 0 says it was read as 1 and what is heard.
# Both are opened as `veltrano FILE`, which goes through the load buttons' own steps.
# Screenshot: window_load_warnings.png in the working directory (the sequence's status).
# Usage: window_load_warnings_e2e.sh PATH-TO-veltrano
set -euo pipefail
program=$(realpath "$1")
here=$(dirname "$0")
. "$here/../support/xvfb_session.sh"
. "$here/../support/window_trail.sh"
. "$here/onto_bytes.sh"
trail="$work/trail.txt"

sequence="$work/out/acuta.sequenza"
cat >"$sequence" <<'SEQ'
0    440
1    15000  ottava=1  fond=0
2    440    ottava=0  fond=1
3    20000  binaurale=8000
4    fine
SEQ
start_program "$sequence"
wait_status "Sequenza caricata: $sequence · Riga 2: Attenzione: l'ottava (30000 Hz) supera metà del campionamento (24000 Hz): si sente 18000 Hz. (e un altro avviso)"
import -window "$main" window_load_warnings.png 2>/dev/null || true
kill "$app_pid"
wait "$app_pid" 2>/dev/null || true

onto="$work/out/zero.onto"
{ printf VT_ONTO2; u32 1; u64 48000; text 30000; text 0; } >"$onto"
start_program "$onto"
wait_status "File .onto caricato: $onto (denominatore 0 letto come 1) · Attenzione: 30000 Hz supera metà del campionamento (24000 Hz): si sente 18000 Hz."
[ "$(shown denominator)" = 0 ] || fail "denominatore mostrato: $(shown denominator)"
echo "window load warnings e2e: ok"
