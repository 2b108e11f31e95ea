#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the build into a scratch prefix and checks what a desktop finds there: both
# programs with their version, the menu entry and its metadata (through the desktop's own
# validators), the .onto file type as the desktop's MIME tools read it, the icon in every
# size, manual pages that man reads without a warning, a changelog whose first entry is
# this version and release, and example sequences that veltrano-cli checks.
# Usage: install_tree_test.sh BUILD-DIR VERSION
set -euo pipefail
build=$1
version=$2
id=io.github.veltrano.Veltrano
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
fail() { echo "FALLITO: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >"$prefix.log" 2>&1 || { cat "$prefix.log" >&2; fail "cmake --install"; }
rm -f "$prefix.log"

expected=(
  bin/veltrano
  bin/veltrano-cli
  share/applications/$id.desktop
  share/mime/packages/$id.xml
  share/metainfo/$id.metainfo.xml
  share/icons/hicolor/scalable/apps/$id.svg
  share/man/man1/veltrano.1.gz
  share/man/man1/veltrano-cli.1.gz
  share/doc/veltrano/LICENSE
  share/doc/veltrano/copyright
  share/doc/veltrano/changelog.gz
  share/bash-completion/completions/veltrano-cli
  share/veltrano/esempi/rilassamento.sequenza
  share/veltrano/esempi/onde.sequenza
)
for size in 48 64 128 256; do expected+=("share/icons/hicolor/${size}x$size/apps/$id.png"); done
for f in "${expected[@]}"; do [ -s "$prefix/$f" ] || fail "manca $f"; done
for f in bin/veltrano bin/veltrano-cli; do [ -x "$prefix/$f" ] || fail "$f non eseguibile"; done
# Nothing else: no static library or header of the build leaks into the install.
extra=$(cd "$prefix" && find . -type f | sed 's|^\./||' | sort | comm -23 - <(printf '%s\n' "${expected[@]}" | sort))
[ -z "$extra" ] || fail "file in più: $extra"

for size in 48 64 128 256; do
  png="$prefix/share/icons/hicolor/${size}x$size/apps/$id.png"
  file "$png" | grep -q "PNG image data, $size x $size" || fail "icona $size: $(file "$png")"
done

desktop-file-validate "$prefix/share/applications/$id.desktop" || fail "desktop-file-validate"

# The .onto and sequence types: update-mime-database takes the package without a word, and
# xdg-mime, with only the install tree's share added to the system's, names the type of a
# *.onto file, of a file that has the header but no extension, and of a *.sequenza file.
# Under GNOME xdg-mime asks GLib, which reads the MIME database; its generic path asks
# file(1), which never does.
samples=$(mktemp -d)
trap 'rm -rf "$prefix" "$samples"' EXIT
mkdir "$samples/home"
export XDG_DATA_DIRS="$prefix/share:/usr/share" XDG_DATA_HOME="$samples/home"
mime_out=$(update-mime-database "$prefix/share/mime" 2>&1) || fail "update-mime-database: $mime_out"
[ -z "$mime_out" ] || fail "update-mime-database: $mime_out"
printf 'VT_ONTO2\x01\x00\x00\x00\x80\xbb\x00\x00\x00\x00\x00\x00' >"$samples/onda.onto"
cp "$samples/onda.onto" "$samples/senza_estensione"
echo "solo testo" >"$samples/nota.txt"
printf '0 432\n1 fine\n' >"$samples/prova.sequenza"
printf 'giusta\n1\n2/1\n' >"$samples/giusta.scl"
printf '0\n0\n127\n60\n69\n440\n12\n' >"$samples/la440.kbm"
filetype() { XDG_CURRENT_DESKTOP=GNOME xdg-mime query filetype "$samples/$1"; }
for f in onda.onto senza_estensione; do
  [ "$(filetype "$f")" = application/x-veltrano-onto ] || fail "xdg-mime query filetype $f: $(filetype "$f")"
done
[ "$(filetype nota.txt)" = text/plain ] || fail "xdg-mime query filetype nota.txt: $(filetype nota.txt)"
[ "$(filetype prova.sequenza)" = text/x-veltrano-sequenza ] ||
  fail "xdg-mime query filetype prova.sequenza: $(filetype prova.sequenza)"
[ "$(filetype giusta.scl)" = text/x-scala-scale ] || fail "xdg-mime query filetype giusta.scl: $(filetype giusta.scl)"
[ "$(filetype la440.kbm)" = text/x-scala-keyboard-map ] || fail "xdg-mime query filetype la440.kbm: $(filetype la440.kbm)"
grep -q '^MimeType=application/x-veltrano-onto;text/x-veltrano-sequenza;' "$prefix/share/applications/$id.desktop" ||
  fail "la voce di menu non apre i file .onto e .sequenza"
appstreamcli validate --no-net --pedantic "$prefix/share/metainfo/$id.metainfo.xml" || fail "appstreamcli validate"
grep -q "<release version=\"$version\"" "$prefix/share/metainfo/$id.metainfo.xml" || fail "metainfo senza la versione $version"
release=$(sed -n "s/.*<release version=\"$version\" date=\"\([0-9-]*\)\".*/\1/p" "$prefix/share/metainfo/$id.metainfo.xml")

changelog=$(zcat "$prefix/share/doc/veltrano/changelog.gz") || fail "changelog.gz non si decomprime"
[ "$(dpkg-parsechangelog -l - -S Version <<<"$changelog")" = "$version" ] ||
  fail "la prima voce del changelog non è la versione $version"
changelog_date=$(date -u -d "$(dpkg-parsechangelog -l - -S Date <<<"$changelog")" +%F)
[ "$changelog_date" = "$release" ] || fail "changelog del $changelog_date, metainfo del $release"

for page in veltrano veltrano-cli; do
  out=$(MANWIDTH=80 man --warnings -l "$prefix/share/man/man1/$page.1.gz" 2>"$prefix/man.err") || fail "man $page"
  [ ! -s "$prefix/man.err" ] || { cat "$prefix/man.err" >&2; fail "avvisi di man per $page"; }
  grep -q "veltrano $version" <<<"$out" || fail "man $page senza la versione"
  rm -f "$prefix/man.err"
done

for program in veltrano veltrano-cli; do
  shown=$("$prefix/bin/$program" --version) || fail "$program --version"
  [ "$shown" = "veltrano $version" ] || fail "$program --version: $shown"
done
answer=$(cd / && PATH="$prefix/bin:$PATH" veltrano-cli eval 432) || fail "veltrano-cli eval 432"
grep -qx "Frequenza / Stato:  432.0 Hz" <<<"$answer" || fail "veltrano-cli eval 432: $answer"
# The example sequences, as installed, check without a fault.
for example in "$prefix"/share/veltrano/esempi/*.sequenza; do
  PATH="$prefix/bin:$PATH" veltrano-cli inspect "$example" >/dev/null || fail "veltrano-cli inspect $example"
done
echo "OK: $prefix"
