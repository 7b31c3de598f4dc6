#!/bin/sh
# small_drive.sh make|remove <drive letter> <size in KiB>: a drive of the
# test prefix ($WINEPREFIX) that is a file system of its own, <size> KiB
# large, so that writes to it fail as on a user's full disk (ERROR_DISK_FULL).
# Mounting needs the machine's administrator: without the rights no drive is
# made, and the tests that need it skip. Every entry of a run shares the
# prefix: remove leaves nothing behind.
set -u
action=$1 drive=$2 size=$3
mount_point="$WINEPREFIX/small_drive_$drive"
case "$action" in
  make)
    mkdir -p "$mount_point" || exit 1
    if ! mountpoint -q "$mount_point" &&
       ! mount -t tmpfs -o "size=${size}k" tmpfs "$mount_point" 2>/dev/null; then
      echo "small_drive: cannot mount a file system here; tests of a full disk skip"
      rmdir "$mount_point"
      exit 0
    fi
    ln -sfn "$mount_point" "$WINEPREFIX/dosdevices/$drive:"
    ;;
  remove)
    rm -f "$WINEPREFIX/dosdevices/$drive:"
    if mountpoint -q "$mount_point"; then
      umount "$mount_point" || exit 1
    fi
    rmdir "$mount_point" 2>/dev/null
    exit 0
    ;;
  *)
    echo "usage: $0 make|remove <drive letter> <size in KiB>" >&2
    exit 2
    ;;
esac
