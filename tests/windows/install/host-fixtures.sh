#!/bin/sh
# Prepares (setup) or removes (cleanup) what the install tests need from the Linux side, where
# Win32 cannot make it, in DIR (reached from Wine through drive Z:):
#   DIR/full-disk  a 64 KiB tmpfs, so that writing the launcher fills the disk for real;
#                  left as a plain folder when tmpfs cannot be mounted (the test then skips)
#   DIR/loop       a folder whose subfolder holds symbolic links back to it and to itself
set -u
action=$1 dir=$2
full="$dir/full-disk"

unmount() { if mountpoint -q "$full" 2>/dev/null; then umount "$full"; fi; }

case $action in
setup)
  unmount
  rm -rf "$dir"
  mkdir -p "$full" "$dir/loop/sub"
  if mount -t tmpfs -o size=64k,mode=0777 kestrune-full-disk "$full" 2>"$dir/mount.log"; then
    touch "$full/.mounted"
  fi
  head -c 1000 /dev/zero >"$dir/loop/a.bin"
  head -c 24 /dev/zero >"$dir/loop/sub/b.bin"
  ln -s .. "$dir/loop/sub/up"
  ln -s . "$dir/loop/sub/self"
  ;;
cleanup)
  unmount
  rm -rf "$dir"
  ;;
*)
  echo "usage: $0 setup|cleanup DIR" >&2
  exit 2
  ;;
esac
