#!/bin/sh
# Prepares (setup) or removes (cleanup) what the install tests need from the Linux side, where
# Win32 cannot make it, in DIR (reached from Wine through drive Z:):
#   DIR/full-disk  a 64 KiB tmpfs, so that writing the launcher fills the disk for real;
#                  left as a plain folder when tmpfs cannot be mounted (the test then skips).
#                  A normal user cannot mount: a tmpfs that is already there and cannot be
#                  unmounted (scripts/as-test-user mounts one for its user) is kept, emptied.
#   DIR/loop       a folder whose subfolder holds symbolic links back to it and to itself
set -u
action=$1 dir=$2
full="$dir/full-disk"

unmount() { if mountpoint -q "$full" 2>/dev/null; then umount "$full" 2>/dev/null; fi; }

# Removes DIR, or everything in it but a tmpfs that stays mounted, emptied.
clear() {
  if mountpoint -q "$full" 2>/dev/null; then
    find "$full" -mindepth 1 -delete
    find "$dir" -mindepth 1 -maxdepth 1 ! -name full-disk -exec rm -rf {} +
  else
    rm -rf "$dir"
  fi
}

case $action in
setup)
  unmount
  clear
  mkdir -p "$full" "$dir/loop/sub"
  if mountpoint -q "$full" || mount -t tmpfs -o size=64k,mode=0777 kestrune-full-disk "$full" 2>"$dir/mount.log"; then
    touch "$full/.mounted"
  fi
  head -c 1000 /dev/zero >"$dir/loop/a.bin"
  head -c 24 /dev/zero >"$dir/loop/sub/b.bin"
  ln -s .. "$dir/loop/sub/up"
  ln -s . "$dir/loop/sub/self"
  ;;
cleanup)
  unmount
  clear
  ;;
*)
  echo "usage: $0 setup|cleanup DIR" >&2
  exit 2
  ;;
esac
