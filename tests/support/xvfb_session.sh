# SPDX-License-Identifier: GPL-3.0-or-later
# Sourced by the shell window tests: a private Xvfb display, a scratch home, and
# xdotool helpers. Sets $work, $DISPLAY; cleans up on exit (also the process in $app_pid).
work=$(mktemp -d)
xvfb_pid=""
app_pid=""
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FALLITO: $*" >&2
  import -window root "$(basename "$0" .sh)_failure.png" 2>/dev/null || true
  for f in "$work"/*.out "$work"/*.log; do
    [ -f "$f" ] && { echo "--- $f:" >&2; tail -n 20 "$f" >&2; }
  done
  exit 1
}

# Xvfb chooses a free display number itself and writes it to fd 5 once it is ready. A test
# may set $xvfb_screen first; -noreset keeps X resources set with xrdb when a client leaves.
Xvfb -displayfd 5 -nolisten tcp -noreset -screen 0 "${xvfb_screen:-1600x1000x24}" 5>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 300); do
  [ -s "$work/display" ] && break
  sleep 0.1
done
[ -s "$work/display" ] || fail "Xvfb non parte"

mkdir -p "$work/home" "$work/out" "$work/runtime"
chmod 700 "$work/runtime"
export DISPLAY=":$(head -n 1 "$work/display")" HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" \
  XDG_DATA_HOME="$work/home/.local/share" XDG_CACHE_HOME="$work/home/.cache" XDG_RUNTIME_DIR="$work/runtime" \
  NO_AT_BRIDGE=1 GTK_USE_PORTAL=0 GDK_BACKEND=x11 GSETTINGS_BACKEND=memory LIBGL_ALWAYS_SOFTWARE=1
unset LC_ALL LC_NUMERIC LANGUAGE
export LANG=C.UTF-8

window() {  # id of the visible window with this name, waiting up to 20 s
  timeout 20 xdotool search --sync --onlyvisible --name "$1" | head -1 || true
}
focus() {  # gives the keyboard to the window (there is no window manager to do it)
  xdotool mousemove --window "$1" 20 20 2>/dev/null || true
  for _ in $(seq 50); do
    xdotool windowfocus --sync "$1" 2>/dev/null || true
    [ "$(xdotool getwindowfocus -f 2>/dev/null)" = "$1" ] && break
    sleep 0.1
  done
  sleep 0.5
}
gone() {  # waits until no visible window has this name
  for _ in $(seq 100); do
    xdotool search --onlyvisible --name "$1" >/dev/null 2>&1 || return 0
    sleep 0.1
  done
  fail "la finestra $1 resta aperta"
}
