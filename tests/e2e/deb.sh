#!/usr/bin/env bash
# Builds the Debian package from the build tree with cpack, and checks it: the files it holds
# and nothing else, the fields of its control file with the libraries dpkg-shlibdeps found, and
# lintian's verdict (no errors; its warnings are noted in README.md).
set -euo pipefail
build="$1"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; fail "cpack"; }
debs=("$work"/*.deb)
[ ${#debs[@]} -eq 1 ] || fail "cpack made ${#debs[@]} packages"
deb=${debs[0]}
[ "$(basename "$deb")" = "didezo_1.606_$(dpkg --print-architecture).deb" ] || fail "named $(basename "$deb")"

# The files, as "path" or "path -> target" for links.
dpkg-deb --fsys-tarfile "$deb" | tar -t -v | awk '$1 !~ /^d/ { sub(/^\.\//, "", $6); print $6 ($7 == "->" ? " -> " $8 : "") }' |
  sort >"$work/files"
expected=(
  "usr/bin/didezo -> ../lib/didezo/didezo"
  usr/lib/didezo/didezo usr/lib/didezo/modules/didezo-window.so usr/lib/didezo/modules/didezo-cli.so usr/lib/didezo/Languages.ini usr/lib/didezo/English.txt
  usr/lib/didezo/Deutsch.txt usr/lib/didezo/Francais.txt
  usr/share/applications/didezo.desktop
  usr/share/mime/packages/didezo.xml
  usr/share/metainfo/example.corvane.didezo.metainfo.xml
  usr/share/man/man1/didezo.1.gz usr/share/man/man1/didezo-join.1.gz usr/share/man/man1/didezo-split.1.gz
  usr/share/man/man1/didezo-verify.1.gz usr/share/man/man1/didezo-mount.1.gz
  usr/share/bash-completion/completions/didezo
  usr/share/doc/didezo/copyright usr/share/doc/didezo/changelog.gz
  usr/share/icons/hicolor/scalable/apps/didezo.svg
)
for size in 16 22 24 32 48 64 128 256; do
  expected+=("usr/share/icons/hicolor/${size}x${size}/apps/didezo.png")
done
for f in "${expected[@]}"; do
  grep -qxF "$f" "$work/files" || { cat "$work/files"; fail "the package lacks $f"; }
done
# Nothing else, but the pages of further subcommands: no tests, no generated MIME database.
stray=$(grep -vxF -f <(printf '%s\n' "${expected[@]}") "$work/files" |
  grep -vE '^usr/share/man/man1/didezo-[a-z]+\.1\.gz$' || true)
[ -z "$stray" ] || fail "the package holds more: $stray"
dpkg-deb -x "$deb" "$work/root"
# The program, and the modules it loads.
binaries=("$work/root/usr/lib/didezo/didezo" "$work/root/usr/lib/didezo/modules/didezo-window.so" "$work/root/usr/lib/didezo/modules/didezo-cli.so")
for b in "${binaries[@]}"; do
  if readelf -S "$b" | grep -q '\.symtab'; then fail "$(basename "$b") is not stripped"; fi
done

# The stripped program runs through its link and joins.
version=$("$work/root/usr/bin/didezo" --version)
[ "$version" = "Corvane Didezo 1.606 (30.05.2008)" ] || fail "didezo --version says: $version"
printf 'ab' >"$work/a"; printf 'cd' >"$work/b"
"$work/root/usr/bin/didezo" join -o "$work/ab" "$work/a" "$work/b" || fail "didezo join"
[ "$(cat "$work/ab")" = abcd ] || fail "didezo join wrote: $(cat "$work/ab")"
# It splits too: the checksum file passes sha256sum -c with the parts alone, and the parts join
# back through a pipe.
mkdir "$work/sent" "$work/received"
head -c 300000 /dev/urandom >"$work/sent/big.bin"
"$work/root/usr/bin/didezo" split -b 100K "$work/sent/big.bin" || fail "didezo split"
cp "$work/sent"/big.bin.* "$work/received/"
(cd "$work/received" && sha256sum --quiet -c big.bin.sha256) || fail "sha256sum -c of the parts alone"
[ "$("$work/root/usr/bin/didezo" join -o - "$work/received"/big.bin.0* | sha256sum)" = \
  "$(sha256sum <"$work/sent/big.bin")" ] || fail "didezo join -o - differs from what was split"
"$work/root/usr/bin/didezo" verify "$work/received"/big.bin.* >/dev/null || fail "didezo verify"
# Each command is in the help, and has its page.
help=$("$work/root/usr/bin/didezo" --help)
for c in join split verify mount; do
  [[ $help == *"didezo $c "* ]] || fail "didezo --help does not name $c"
  [ -s "$work/root/usr/share/man/man1/didezo-$c.1.gz" ] || fail "no manual page for $c"
done

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = didezo ] || fail "Package: $(field Package)"
[ "$(field Version)" = 1.606 ] || fail "Version: $(field Version)"
[ "$(field Maintainer)" = "Corvane <info@corvane.example>" ] || fail "Maintainer: $(field Maintainer)"
[ "$(field Section)" = utils ] || fail "Section: $(field Section)"
[[ "$(field Description)" == *"didezo split"*"didezo verify"* ]] || fail "Description: $(field Description)"
[[ ", $(field Recommends)," == *", bash-completion,"* ]] || fail "Recommends lacks bash-completion: $(field Recommends)"
depends=$(field Depends)
for p in libqt6core6 libqt6gui6 libqt6widgets6 libqt6dbus6 libssl3 zlib1g libjpeg62-turbo libc6 \
         libstdc++6 qt6-qpa-plugins; do
  [[ ", $depends," == *", $p "* || ", $depends," == *", $p,"* ]] || fail "Depends lacks $p: $depends"
done
# Every library the program and its window module link is provided by a package it depends on.
for lib in $(objdump -p "${binaries[@]}" | awk '/NEEDED/ { print $2 }' | sort -u); do
  owner=$(dpkg -S "*/$lib" 2>/dev/null | head -1 | cut -d: -f1)
  [ -n "$owner" ] || fail "no package holds $lib"
  [[ ", $depends," == *", $owner "* || ", $depends," == *", $owner,"* ]] || fail "$lib ($owner) is not in Depends: $depends"
done

if ! command -v lintian >/dev/null; then fail "lintian is missing (scripts/install-deps installs it)"; fi
lintian --tag-display-limit 0 "$deb" >"$work/lintian" 2>&1 || true
if grep -q '^E: ' "$work/lintian"; then cat "$work/lintian"; fail "lintian reports errors"; fi
grep '^W: ' "$work/lintian" || true
echo "$(basename "$deb"): $(wc -l <"$work/files") files; Depends: $depends"
echo "1 passed, 0 failed"
