#!/bin/sh
# The data files' MIME type as a desktop finds it: shared-mime-info's cache
# built by update-mime-database from the package's type in a scratch
# XDG_DATA_HOME, then xdg-mime asked through its generic route (mimetype)
# and through GNOME's (gio), as a file manager would.
#
# Usage: mime_type.sh MIME_XML GOLDEN_DIR
set -eu
xml=$1
golden=$2
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
mkdir -p "$home/mime/packages" "$home/files"
cp "$xml" "$home/mime/packages/tarnwick.xml"
XDG_DATA_HOME="$home" update-mime-database "$home/mime"

# The header line decides, also without the name's hint.
cp "$golden/profile-defaults.dat" "$home/files/profile"
cp "$golden/area-defaults.dat" "$home/files/area"
printf 'Tarnwick Version 2.0\r\n' >"$home/files/notes.txt"

failed=0
while read -r file expected; do
    for desktop in generic GNOME; do
        if [ "$desktop" = generic ]; then
            got=$(env -u XDG_CURRENT_DESKTOP -u DESKTOP_SESSION XDG_DATA_HOME="$home" \
                xdg-mime query filetype "$file" 2>/dev/null)
        else
            got=$(XDG_CURRENT_DESKTOP=GNOME XDG_DATA_HOME="$home" \
                xdg-mime query filetype "$file" 2>/dev/null)
        fi
        if [ "$got" = "$expected" ]; then
            echo "ok: $desktop: $(basename "$file"): $got"
        else
            echo "FAIL: $desktop: $file: $got, expected $expected"
            failed=1
        fi
    done
done <<LIST
$golden/profile-defaults.dat application/x-tarnwick-data
$golden/area-defaults.dat application/x-tarnwick-data
$home/files/profile application/x-tarnwick-data
$home/files/area application/x-tarnwick-data
$home/files/notes.txt text/plain
LIST
exit $failed
