#!/bin/sh
# Builds the Debian package from the release build and checks it as Debian
# and software centres would: any lintian error or warning fails, and so does
# AppStream metainfo that appstreamcli does not pass in the installed tree.
set -eu
cd "$(dirname "$0")/.."

build=build/release
[ -f "$build/CMakeCache.txt" ] || cmake --preset release
cmake --build --preset release
rm -f "$build"/tarnwick_*.deb
(cd "$build" && cpack -G DEB)
deb=$(ls "$build"/tarnwick_*.deb)

lintian --fail-on error,warning "$deb"

tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
dpkg-deb -x "$deb" "$tree"
# --no-net: the URLs are not fetched, so the check runs offline.
appstreamcli validate-tree --no-net "$tree"
echo "check-package: $deb passes lintian and appstreamcli"
