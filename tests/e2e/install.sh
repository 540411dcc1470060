#!/usr/bin/env bash
# Installs the whole program through DESTDIR into a scratch folder and starts it through the
# link in bin/: the program must resolve the link and work from its own folder, where its
# language files lie. The installation record it writes at start names that folder.
set -euo pipefail
build="$1"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=/opt/didezo-test

DESTDIR="$work/root" cmake --install "$build" --prefix "$prefix" >/dev/null
root="$work/root$prefix"
for f in lib/didezo/didezo lib/didezo/modules/didezo-window.so lib/didezo/modules/didezo-cli.so lib/didezo/Languages.ini lib/didezo/Deutsch.txt lib/didezo/Francais.txt \
         share/applications/didezo.desktop share/icons/hicolor/48x48/apps/didezo.png; do
  [ -e "$root/$f" ] || { echo "FAIL: $f is not installed"; exit 1; }
done
[ -L "$root/bin/didezo" ] || { echo "FAIL: bin/didezo is not a link"; exit 1; }
[ "$(readlink -f "$root/bin/didezo")" = "$(readlink -f "$root/lib/didezo/didezo")" ] ||
  { echo "FAIL: bin/didezo does not lead to the program"; exit 1; }

# Start through the link, headless, long enough to write the record.
data="$work/data"
QT_QPA_PLATFORM=offscreen XDG_DATA_HOME="$data" XDG_RUNTIME_DIR="$work" HOME="$work" \
  timeout 5 "$root/bin/didezo" >"$work/log" 2>&1 || true
record="$data/Corvane/Didezo/Installation.ini"
[ -f "$record" ] || { echo "FAIL: no installation record was written"; cat "$work/log"; exit 1; }
grep -q "InstallationDirectory=\"$root/lib/didezo/\"" "$record" ||
  { echo "FAIL: the program did not find its own folder:"; cat "$record"; exit 1; }
echo "installed under $prefix; started through bin/ from $root/lib/didezo/"
echo "1 passed, 0 failed"
