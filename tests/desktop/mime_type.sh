#!/bin/sh
# The data files' MIME type as a desktop finds it: shared-mime-info's cache
# built by update-mime-database from the package's type in a scratch
# XDG_DATA_HOME, then xdg-mime asked through its generic route (mimetype)
# and through GNOME's (gio), as a file manager would; and corral's menu
# entry, in the same folder's desktop database, as the program that opens it.
#
# Usage: mime_type.sh MIME_XML GOLDEN_DIR DESKTOP_FILE
set -eu
xml=$1
golden=$2
desktop_file=$3
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
mkdir -p "$home/mime/packages" "$home/files" "$home/applications"
cp "$xml" "$home/mime/packages/tarnwick.xml"
XDG_DATA_HOME="$home" update-mime-database "$home/mime"
cp "$desktop_file" "$home/applications/"
update-desktop-database "$home/applications"

# The header line decides, also without the name's hint.
cp "$golden/profile-defaults.dat" "$home/files/profile"
cp "$golden/area-defaults.dat" "$home/files/area"
printf 'Tarnwick Version 2.0\r\n' >"$home/files/notes.txt"

# query DESKTOP WHAT ARGUMENT: xdg-mime's answer as DESKTOP would give it.
query() {
    if [ "$1" = generic ]; then
        env -u XDG_CURRENT_DESKTOP -u DESKTOP_SESSION XDG_DATA_HOME="$home" \
            xdg-mime query "$2" "$3" 2>/dev/null
    else
        XDG_CURRENT_DESKTOP=$1 XDG_DATA_HOME="$home" xdg-mime query "$2" "$3" 2>/dev/null
    fi
}

failed=0
while read -r what argument expected; do
    for desktop in generic GNOME; do
        got=$(query "$desktop" "$what" "$argument")
        if [ "$got" = "$expected" ]; then
            echo "ok: $desktop: $what $(basename "$argument"): $got"
        else
            echo "FAIL: $desktop: $what $argument: $got, expected $expected"
            failed=1
        fi
    done
done <<LIST
filetype $golden/profile-defaults.dat application/x-tarnwick-data
filetype $golden/area-defaults.dat application/x-tarnwick-data
filetype $home/files/profile application/x-tarnwick-data
filetype $home/files/area application/x-tarnwick-data
filetype $home/files/notes.txt text/plain
default application/x-tarnwick-data $(basename "$desktop_file")
LIST
exit $failed
