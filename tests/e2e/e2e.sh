#!/usr/bin/env bash
# Starts the program on a virtual display and uses it as a person would: Ctrl+O and the real
# file dialog to add three numbered parts, Ctrl+S to choose the destination, a click on Merge;
# then checks the destination's bytes. Then picks another language from the menu and checks on
# screen that the Add button's caption changed.
set -euo pipefail
exe="$1"
for tool in Xvfb xdotool import compare; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done

work=$(mktemp -d)
xpid=""; apid=""
cleanup() {
  [ -n "$apid" ] && kill "$apid" 2>/dev/null || true
  [ -n "$xpid" ] && kill "$xpid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
trap 'echo "FAIL: e2e.sh stopped at line $LINENO"; cat "$work/app.log" 2>/dev/null || true' ERR

# A display of our own, whatever number is free.
exec 3<> "$work/displayfd"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xpid=$!
for _ in $(seq 50); do
  num=$(head -n1 "$work/displayfd" 2>/dev/null || true)
  [ -n "$num" ] && break
  sleep 0.1
done
[ -n "${num:-}" ] || { echo "Xvfb did not start"; cat "$work/xvfb.log"; exit 1; }
export DISPLAY=":$num"

mkdir -p "$work/parts" "$work/home"
printf 'first-'  > "$work/parts/part1"
printf 'second-' > "$work/parts/part2"
printf 'tenth'   > "$work/parts/part10"

# Qt's own dialogs, a private home for the installation record.
env -u QT_QPA_PLATFORMTHEME QT_QPA_PLATFORM=xcb HOME="$work/home" XDG_DATA_HOME="$work/home/data" \
  XDG_CONFIG_HOME="$work/home/config" XDG_RUNTIME_DIR="$work/home" "$exe" >"$work/app.log" 2>&1 &
apid=$!

# Generous: a sanitizer build under load starts slowly.
wid=$(timeout 90 xdotool search --sync --onlyvisible --name '^Corvane Didezo$' 2>/dev/null | head -n1 || true)
[ -n "$wid" ] || { echo "FAIL: the main window did not appear"; cat "$work/app.log"; exit 1; }
sleep 1

focus() { xdotool windowactivate --sync "$1" 2>/dev/null || xdotool windowfocus --sync "$1"; }
# Waits for a dialog other than the main window and focuses it.
dialog() {
  local d=""
  for _ in $(seq 300); do
    d=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | grep -vx "$wid" | head -n1 || true)
    [ -n "$d" ] && break
    sleep 0.1
  done
  [ -n "$d" ] || { echo "no dialog matching '$1' appeared"; cat "$work/app.log"; exit 1; }
  focus "$d"
  sleep 0.5
  echo "$d"
}
type_line() { xdotool type --delay 20 "$1"; sleep 0.2; xdotool key Return; sleep 0.8; }

# Add: go to the folder, then pick the three parts in one go, out of order.
focus "$wid"
xdotool key ctrl+o
dialog 'Open|Find|File' >/dev/null
type_line "$work/parts/"
type_line '"part10" "part1" "part2"'

# Browse: the destination.
focus "$wid"
xdotool key ctrl+s
dialog 'Save|File' >/dev/null
type_line "$work/joined.bin"

# Merge: the button sits 24 + half its width across, 19 pixels above the window's bottom.
focus "$wid"
eval "$(xdotool getwindowgeometry --shell "$wid")"
xdotool mousemove --window "$wid" 87 $((HEIGHT - 19)) click 1
for _ in $(seq 50); do [ -f "$work/joined.bin" ] && break; sleep 0.1; done

expected='first-second-tenth'
actual=$(cat "$work/joined.bin" 2>/dev/null || echo '<no destination file>')
if [ "$actual" != "$expected" ]; then
  echo "FAIL: destination holds '$actual', expected '$expected'"
  import -window root "$work/failed.png" 2>/dev/null && cp "$work/failed.png" /tmp/didezo-e2e-failed.png
  exit 1
fi
echo "joined in natural order: $actual"

# Language: the Add button's caption, before and after choosing Deutsch.
crop="98x27+$((21 + 23))+$((HEIGHT - 354 + 3))"
import -window "$wid" -crop "$crop" "$work/add-before.png"
# The Language menu title is the third one of the menu bar.
xdotool mousemove --window "$wid" 120 10 click 1
sleep 0.8
xdotool key Down Return
sleep 0.8
import -window "$wid" -crop "$crop" "$work/add-after.png"
diff=$(compare -metric AE "$work/add-before.png" "$work/add-after.png" null: 2>&1 || true)
if [ "${diff%% *}" = "0" ]; then
  echo "FAIL: the Add button looks the same after choosing another language"
  import -window root /tmp/didezo-e2e-failed.png 2>/dev/null || true
  exit 1
fi
echo "the Add caption changed ($diff pixels differ)"

# Ctrl+Q ends the program.
focus "$wid"
xdotool key ctrl+q
for _ in $(seq 50); do kill -0 "$apid" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$apid" 2>/dev/null; then echo "FAIL: Ctrl+Q did not end the program"; exit 1; fi
wait "$apid"; rc=$?; apid=""
echo "1 passed, 0 failed"
exit "$rc"
