#!/usr/bin/env bash
# Starts the program on a virtual display and uses it as a person would: Ctrl+O and the real
# file dialog to add three numbered parts, Ctrl+S to choose the destination, a click on Merge;
# then checks the destination's bytes. Then picks another language from the menu and checks on
# screen that the Add button's caption changed. Last, drags the first part below the others,
# removes the new first one with Delete, merges again and checks the bytes once more.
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

# Edit the list: the details view starts below the menu bar, the top band (43) and the list's
# title bar (20); under its header the first row is about 28 pixels down, and 150 pixels down is
# empty space below the three rows.
list_top=$((HEIGHT - 354 + 43 + 20))
first_row=$((list_top + 28))
focus "$wid"
xdotool mousemove --window "$wid" 60 "$first_row"
sleep 0.3
xdotool mousedown 1
sleep 0.3
for dy in 4 10 20 40 80 120 150; do
  xdotool mousemove --window "$wid" 60 $((first_row + dy))
  sleep 0.15
done
xdotool mouseup 1
sleep 0.8
# part2 now leads: select it alone and remove it.
xdotool mousemove --window "$wid" 60 "$first_row" click 1
sleep 0.4
xdotool key Delete
sleep 0.5
xdotool mousemove --window "$wid" 87 $((HEIGHT - 19)) click 1
expected='tenthfirst-'
for _ in $(seq 50); do [ "$(cat "$work/joined.bin" 2>/dev/null)" = "$expected" ] && break; sleep 0.1; done
actual=$(cat "$work/joined.bin" 2>/dev/null || echo '<no destination file>')
if [ "$actual" != "$expected" ]; then
  echo "FAIL: after a drag and a Delete the destination holds '$actual', expected '$expected'"
  import -window root /tmp/didezo-e2e-failed.png 2>/dev/null || true
  exit 1
fi
echo "joined in the edited order: $actual"

# Ctrl+Q ends the program.
focus "$wid"
xdotool key ctrl+q
for _ in $(seq 50); do kill -0 "$apid" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$apid" 2>/dev/null; then echo "FAIL: Ctrl+Q did not end the program"; exit 1; fi
wait "$apid"; rc=$?; apid=""
echo "1 passed, 0 failed"
exit "$rc"
