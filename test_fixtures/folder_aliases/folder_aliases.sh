#!/bin/sh
# folder_aliases.sh make|remove <target> <link> <drive letter>: aliases of
# folders in the test prefix ($WINEPREFIX), which a program under Wine cannot
# make itself (CreateSymbolicLinkW and DefineDosDeviceW succeed there but
# change nothing on the file system):
#   C:\<link>  a symbolic link to the folder C:\<target> (as a junction does)
#   <drive>:   a drive mapped onto C:\ (as subst makes)
# Every entry of a run shares the prefix: remove leaves nothing behind.
set -eu
action=$1 target=$2 link=$3 drive=$4
c="$WINEPREFIX/drive_c"
case "$action" in
  make)
    mkdir -p "$c/$target"
    ln -sfn "$target" "$c/$link"
    ln -sfn ../drive_c "$WINEPREFIX/dosdevices/$drive:"
    ;;
  remove)
    rm -f "$c/$link" "$WINEPREFIX/dosdevices/$drive:"
    rm -rf "$c/$target"
    ;;
  *)
    echo "usage: $0 make|remove <target> <link> <drive letter>" >&2
    exit 2
    ;;
esac
