#!/usr/bin/env bash
# Under a file-size limit of 0 blocks every write of the installation record fails at start-up.
# The program must go on running (the failed write fails quietly) instead of dying of SIGXFSZ.
set -uo pipefail
exe="$1"
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
(
  ulimit -f 0
  HOME="$home" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" XDG_RUNTIME_DIR="$home" \
    QT_QPA_PLATFORM=offscreen timeout -s TERM 5 "$exe" >"$home/log" 2>&1
)
rc=$?
if [ "$rc" -ne 124 ]; then
  echo "FAIL: the program ended with status $rc before it was asked to (153 is SIGXFSZ)"
  cat "$home/log"
  exit 1
fi
echo "still running after 5 s under ulimit -f 0"
