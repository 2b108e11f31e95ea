#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The bash completion of veltrano-cli, sourced in a plain bash: subcommands, options, the
# formats after --format and file names; and every option the program's own --help lists
# is offered, so the completion cannot fall behind the program.
# Usage: completion_test.sh PATH-TO-veltrano-cli PATH-TO-completion-file
set -euo pipefail
cli=$1
completion=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FALLITO: $*" >&2; exit 1; }

# shellcheck source=/dev/null
. "$completion"
complete -p veltrano-cli >/dev/null || fail "nessuna completion registrata per veltrano-cli"

offered() {  # what completing the last of the given words offers, sorted, one line
  COMP_WORDS=("$@")
  COMP_CWORD=$(($# - 1))
  COMPREPLY=()
  _veltrano_cli
  printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort | tr '\n' ' ' | sed 's/ $//'
}
expect() {  # expect "WANTED" word...
  local wanted=$1
  shift
  local got
  got=$(offered "$@")
  [ "$got" = "$wanted" ] || fail "\"$*\": atteso \"$wanted\", visto \"$got\""
}

mkdir -p "$work/cartella"
touch "$work/a.onto" "$work/b.wav" "$work/d.sequenza" "$work/cartella/c.onto"

expect "render" veltrano-cli ren
expect "render response" veltrano-cli re
expect "eval" veltrano-cli e
expect "--help --version" veltrano-cli --
expect "flac float wav16 wav24" veltrano-cli render 432 --format ""
expect "flac float" veltrano-cli render 432 --format f
expect "--fade --fondamentale --forma --format" veltrano-cli render 432 --f
expect "quadra" veltrano-cli render 432 --forma q
expect "" veltrano-cli render 432 --rate ""
expect "best left mix right" veltrano-cli measure --channel ""
expect "best" veltrano-cli measure --channel b
expect "$work/b.wav" veltrano-cli render 432 --out "$work/b"
expect "$work/a.onto $work/cartella $work/d.sequenza" veltrano-cli inspect "$work/"
expect "$work/cartella $work/d.sequenza" veltrano-cli render --sequence "$work/"
expect "--seconds --sequence" veltrano-cli render --se
expect "$work/a.onto $work/b.wav $work/cartella $work/d.sequenza" veltrano-cli measure "$work/"
expect "smpte" veltrano-cli analyze --imd s
expect "--channel --csv" veltrano-cli response --c
expect "$work/a.onto $work/b.wav $work/cartella $work/d.sequenza" veltrano-cli response "$work/"
expect "" veltrano-cli eval "432 * P"

# Every subcommand and every option of the program itself.
subcommands=$("$cli" --help | awk '/^Subcommands:/ { on = 1; next } on && NF { print $1 }')
[ -n "$subcommands" ] || fail "veltrano-cli --help non elenca i sottocomandi"
for sub in $subcommands; do
  expect "$sub" veltrano-cli "$sub"
  offers=" $(offered veltrano-cli "$sub" --) "
  for option in $("$cli" "$sub" --help | grep -oE '^ +(-[a-z],)?--[a-z-]+' | sed 's/.*--/--/'); do
    case "$offers" in
      *" $option "*) ;;
      *) fail "veltrano-cli $sub: $option manca dalla completion ($offers)" ;;
    esac
  done
done
echo "completion: ok"
