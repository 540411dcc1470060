#!/usr/bin/env bash
# A write in place cut short, then everything that can happen before the next start, tried with
# the real program on real disks (root: loop disks, other users):
#   away       the file's disk is unmounted: the record stays, the next start says the disk is
#              away; mounted again under another loop device (another device number), the next
#              start finishes the write
#   link       another user's shared folder, swapped for a link to the victim's folder: nothing
#              of the victim's is written
#   btrfs      a write in place on btrfs with too little room for copy-on-write: refused before
#              anything is written, with the figures; the file as it was
#   xfs        the same on XFS where the file shares its blocks with another
# Exit 77 (skipped) where the loop disks or the tools are missing.
#   tests/faults/recovery-attacks.sh DIDEZO [CASE...]
set -uo pipefail

didezo=$1
shift
cases=("$@")
[ ${#cases[@]} -eq 0 ] && cases=(away link btrfs xfs)

if [ "$(id -u)" -ne 0 ]; then
  echo "recovery-attacks: SKIPPED: loop disks and other users need root"
  exit 77
fi
for tool in strace losetup setpriv mkfs.ext4; do
  command -v "$tool" >/dev/null || { echo "recovery-attacks: SKIPPED: $tool is missing"; exit 77; }
done

work=$(mktemp -d /tmp/didezo-attacks.XXXXXX)
chmod 755 "$work"
loops=()
mounts=()
cleanup() {
  for m in "${mounts[@]}"; do umount -l "$m" 2>/dev/null; done
  for l in "${loops[@]}"; do losetup -d "$l" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT

failures=0
skipped=0
fail() {
  echo "FAIL [$1]: $2" >&2
  failures=$((failures + 1))
}
skip() {
  echo "recovery-attacks: $1: skipped: $2"
  skipped=$((skipped + 1))
}

# A join of a and b into file, killed where the file written in place is cut to size: the
# record and the kept join stay behind. As user (uid) when given.
cut_short() { # home file a b [setpriv args...]
  local home=$1 file=$2 a=$3 b=$4
  shift 4
  env HOME="$home" XDG_DATA_HOME="$home/.local/share" "$@" \
    strace -f -qq -o /dev/null -e inject=ftruncate:signal=KILL "$didezo" join -o "$file" "$a" "$b" \
    >/dev/null 2>&1
}

next_start() { # home out-file [setpriv args...]: prints stderr of the next join
  local home=$1 out=$2
  shift 2
  env HOME="$home" XDG_DATA_HOME="$home/.local/share" "$@" "$didezo" join -o "$out" "$work/x" 2>&1 >/dev/null
}

head -c $((3 << 20)) /dev/urandom >"$work/a"
head -c $((1 << 20)) /dev/urandom >"$work/b"
head -c $((5 << 20)) /dev/urandom >"$work/old"
printf 'x' >"$work/x"
cat "$work/a" "$work/b" >"$work/new"

loop_disk() { # image size mkfs...: prints the loop device
  truncate -s "$2" "$1" && "${@:3}" "$1" >/dev/null 2>&1 || return 1
  local dev
  dev=$(losetup -f --show "$1") || return 1
  loops+=("$dev")
  echo "$dev"
}

case_away() {
  local img=$work/away.img mnt=$work/away home=$work/home-away
  mkdir -p "$mnt" "$home"
  local dev
  dev=$(loop_disk "$img" 64M mkfs.ext4 -q -F) || { skip away "no loop disk"; return; }
  mount "$dev" "$mnt" || { skip away "cannot mount"; return; }
  mounts+=("$mnt")
  mkdir "$mnt/d"
  cp "$work/old" "$mnt/d/out" && ln "$mnt/d/out" "$mnt/d/out.link"
  cut_short "$home" "$mnt/d/out" "$work/a" "$work/b"
  [ -n "$(ls "$home/.local/share/Corvane/Didezo/Unfinished/"*.record 2>/dev/null)" ] ||
    { fail away "the cut left no record"; return; }
  umount "$mnt"
  local said
  said=$(next_start "$home" "$work/out-away")
  grep -q "waits for its disk" <<<"$said" || fail away "the disk away was not said: $said"
  [ -n "$(ls "$home/.local/share/Corvane/Didezo/Unfinished/"*.record 2>/dev/null)" ] ||
    fail away "the record went while the disk was away"
  # Back under another device number: the old loop device is taken by something else first.
  losetup -d "$dev"
  local other
  other=$(losetup -f --show "$work/x") && loops+=("$other")
  dev=$(losetup -f --show "$img") && loops+=("$dev")
  [ "$dev" != "$other" ] || { fail away "no second loop device"; return; }
  mount "$dev" "$mnt" || { fail away "cannot mount again"; return; }
  said=$(next_start "$home" "$work/out-away")
  grep -q "was finished" <<<"$said" || fail away "not finished when the disk came back: $said"
  cmp -s "$mnt/d/out.link" "$work/new" || fail away "the file is not the join"
  [ -z "$(ls -A "$home/.local/share/Corvane/Didezo/Unfinished")" ] || fail away "left a record behind"
  [ -z "$(ls -A "$mnt/d" | grep -v -x -e out -e out.link)" ] || fail away "left a kept join behind"
}

case_link() {
  # The other user offers a world-writable file in a shared folder of theirs; the victim joins
  # into it in place and is cut short; the other user then removes the file and swaps the folder
  # for a link to the victim's own folder, where a file of the same name waits.
  local base=$work/link victim=1501 other=1500
  mkdir -p "$base/tmp" "$base/victim-home" "$base/victim"
  chmod 1777 "$base/tmp"
  chown "$victim:$victim" "$base/victim-home" "$base/victim"
  mkdir "$base/tmp/shared" && chown "$other:$other" "$base/tmp/shared" && chmod 755 "$base/tmp/shared"
  cp "$work/old" "$base/tmp/shared/f" && chown "$other:$other" "$base/tmp/shared/f" && chmod 666 "$base/tmp/shared/f"
  chmod 644 "$work/a" "$work/b" "$work/x"
  local as_victim=(setpriv --reuid="$victim" --regid="$victim" --clear-groups)
  cut_short "$base/victim-home" "$base/tmp/shared/f" "$work/a" "$work/b" "${as_victim[@]}"
  [ -n "$(ls "$base/victim-home/.local/share/Corvane/Didezo/Unfinished/"*.record 2>/dev/null)" ] ||
    { skip link "the cut left no record (ptrace as another user not allowed here?)"; return; }
  printf 'the victim'"'"'s own file\n' >"$base/victim/f"
  chown "$victim:$victim" "$base/victim/f"
  rm -rf "$base/tmp/shared"
  setpriv --reuid="$other" --regid="$other" --clear-groups ln -s "$base/victim" "$base/tmp/shared"
  local said
  said=$(cd "$base/victim-home" && next_start "$base/victim-home" "$base/victim-home/out" "${as_victim[@]}")
  [ "$(cat "$base/victim/f")" = "the victim's own file" ] || fail link "the victim's file was written: $said"
  grep -q "was finished" <<<"$said" && fail link "said finished: $said"
  [ -n "$said" ] || fail link "nothing said of the kept join"
}

# A file with two names on a disk of the kind, the disk filled to leave free MiB, and a join of
# 4 MiB into it in place.
no_room_in_place() { # tag free-MiB mkfs... ; after prepare() made $mnt/d/out
  local tag=$1 mnt=$work/$1
  local out status
  out=$(env HOME="$work/home-$tag" XDG_DATA_HOME="$work/home-$tag/.local/share" \
    "$didezo" join -o "$mnt/d/out" "$work/a" "$work/b" 2>&1 >/dev/null)
  status=$?
  [ "$status" = 1 ] || fail "$tag" "exit $status, not 1: $out"
  cmp -s "$mnt/d/out.link" "$work/big-old" || fail "$tag" "the file is not as it was: $out"
  grep -q "needed" <<<"$out" && grep -q "free" <<<"$out" || fail "$tag" "no figures: $out"
  [ -z "$(ls -A "$mnt/d" | grep -v -x -e out -e out.link -e filler -e twin)" ] || fail "$tag" "left: $(ls -A "$mnt/d")"
}

fill_to() { # folder free-MiB
  local avail
  sync -f "$1"
  avail=$(($(stat -f -c '%a*%S' "$1") / 1048576))
  [ "$avail" -gt "$2" ] && fallocate -l $(((avail - $2) << 20)) "$1/filler" 2>/dev/null
  sync -f "$1"
}

case_btrfs() {
  command -v mkfs.btrfs >/dev/null || { skip btrfs "mkfs.btrfs is missing"; return; }
  local mnt=$work/btrfs dev
  mkdir -p "$mnt"
  dev=$(loop_disk "$work/btrfs.img" 256M mkfs.btrfs -f -q -m single -d single) || { skip btrfs "no loop disk"; return; }
  mount "$dev" "$mnt" || { skip btrfs "cannot mount btrfs"; return; }
  mounts+=("$mnt")
  mkdir "$mnt/d"
  head -c $((4 << 20)) /dev/urandom >"$work/big-old"
  cp "$work/big-old" "$mnt/d/out" && ln "$mnt/d/out" "$mnt/d/out.link"
  # Room for the staged join, not for rewriting the file's blocks as well.
  fill_to "$mnt/d" 6
  no_room_in_place btrfs
}

case_xfs() {
  command -v mkfs.xfs >/dev/null || { skip xfs "mkfs.xfs is missing"; return; }
  local mnt=$work/xfs dev
  mkdir -p "$mnt"
  dev=$(loop_disk "$work/xfs.img" 320M mkfs.xfs -f -q -m reflink=1) || { skip xfs "no loop disk"; return; }
  mount "$dev" "$mnt" || { skip xfs "cannot mount XFS"; return; }
  mounts+=("$mnt")
  mkdir "$mnt/d"
  head -c $((4 << 20)) /dev/urandom >"$work/big-old"
  cp "$work/big-old" "$mnt/d/twin"
  cp --reflink=always "$mnt/d/twin" "$mnt/d/out" && ln "$mnt/d/out" "$mnt/d/out.link" ||
    { skip xfs "no shared blocks here"; return; }
  fill_to "$mnt/d" 6
  no_room_in_place xfs
}

for c in "${cases[@]}"; do
  "case_$c"
done
echo "recovery-attacks: ${#cases[@]} cases, $skipped skipped, $failures failures"
[ "$failures" -eq 0 ] || exit 1
[ "$skipped" -lt "${#cases[@]}" ] || exit 77
exit 0
