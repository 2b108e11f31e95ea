#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the Debian package from the build folder's CPack setup into a scratch folder and
# checks its control fields (the libraries dpkg-shlibdeps found, the font, size, text), that
# lintian finds nothing to object to, and that the unpacked programs run.
# Usage: debian_package_test.sh BUILD-DIR VERSION
set -euo pipefail
build=$1
version=$2
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
fail() { echo "FALLITO: $*" >&2; exit 1; }

(cd "$build" && cpack -G DEB -B "$out" >"$out/cpack.log" 2>&1) || { cat "$out/cpack.log" >&2; fail "cpack -G DEB"; }
debs=("$out"/veltrano_"$version"_*.deb)
[ -f "${debs[0]}" ] || fail "nessun veltrano_${version}_*.deb in $(ls "$out")"
deb=${debs[0]}

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = veltrano ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version)"
[ -n "$(field Maintainer)" ] || fail "Maintainer vuoto"
[[ "$(field Installed-Size)" =~ ^[1-9][0-9]*$ ]] || fail "Installed-Size: $(field Installed-Size)"
# Read whole first: a reader that stops early (head) would break the pipe under pipefail.
description=$(field Description)
grep -q "exact formula engine" <<<"${description%%$'\n'*}" || fail "Description: $description"
[ "$(wc -l <<<"$description")" -ge 3 ] || fail "Description senza testo lungo"
depends=$(field Depends)
for lib in libsdl2 libglfw3 libgtk-3 libc6 fonts-dejavu-core; do
  grep -q "\b$lib" <<<"$depends" || fail "Depends senza $lib: $depends"
done
dpkg-deb -I "$deb"

# Debian's own checker: an error or a warning fails, and so do the hardening or the stripping
# going missing, which lintian reports only as information.
report=$(lintian --fail-on error,warning --display-info "$deb" 2>&1) || { echo "$report" >&2; fail "lintian"; }
echo "$report"
if grep -E '^I: veltrano: (hardening-no-|binary-has-unneeded-section)' <<<"$report"; then
  fail "lintian: programmi senza le protezioni o con sezioni superflue"
fi

dpkg-deb -x "$deb" "$out/root"
for f in usr/bin/veltrano usr/bin/veltrano-cli usr/share/applications/io.github.veltrano.Veltrano.desktop \
         usr/share/man/man1/veltrano-cli.1.gz usr/share/icons/hicolor/256x256/apps/io.github.veltrano.Veltrano.png \
         usr/share/veltrano/esempi/rilassamento.sequenza usr/share/veltrano/esempi/onde.sequenza; do
  [ -s "$out/root/$f" ] || fail "il pacchetto non contiene /$f"
done
[ "$("$out/root/usr/bin/veltrano-cli" --version)" = "veltrano $version" ] || fail "veltrano-cli --version"
"$out/root/usr/bin/veltrano-cli" eval 432 | grep -qx "Frequenza / Stato:  432.0 Hz" || fail "veltrano-cli eval 432"
echo "OK: $(basename "$deb")"
