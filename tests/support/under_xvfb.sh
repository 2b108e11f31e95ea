#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs a test program on a private Xvfb display with a scratch home (xvfb_session.sh), for
# unit tests that need a real window; the program's exit status is the script's.
# Usage: under_xvfb.sh PROGRAM [ARGUMENTS...]
set -euo pipefail
. "$(dirname "$0")/xvfb_session.sh"
status=0
"$@" || status=$?
exit "$status"
