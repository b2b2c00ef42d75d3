#!/bin/sh
# Builds the Debian source and binary packages the Debian way and checks them
# as Debian would: lintian -I -E --pedantic on both fails on any tag that no
# override explains, hardening-check on every program, no .comment section,
# every licence licensecheck finds in the source named in debian/copyright
# and every library compiled in named in each package's copyright file
# (check-licences.py), AppStream metainfo and menu entries that appstreamcli
# and desktop-file-validate pass in the installed tree.
#
# Reproducible and relocatable: the source package is built a second time,
# unpacked in another, deeper folder, later, under another time zone, locale
# and umask, and both builds' packages must be the same bytes; no installed
# file holds the path of either build; the programs and the Python module,
# run from the unpacked tree (not /usr), find their tarnwick-writer. The
# build leaves no file that git does not ignore, and the installed
# documents' relative links all lead to installed files.
#
# dpkg-buildpackage writes its packages beside the source folder, so the
# checkout's files are copied into a scratch folder first and built there;
# nothing lands outside the checkout. TARNWICK_PACKAGE_OUT=DIR keeps the
# packages in DIR.
set -eu
cd "$(dirname "$0")/.."
start=$(date +%s)

version=$(dpkg-parsechangelog -S Version)
work=$(mktemp -d)
# The second build runs in the background: it ends before its folder goes.
trap 'wait; rm -rf "$work"' EXIT
src="$work/tarnwick-$version"
mkdir "$src"
# The checkout as it stands, edits included, without build folders.
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git ls-files -z --cached --others --exclude-standard |
        tar --null -T - --ignore-failed-read -cf - 2>/dev/null | tar -xf - -C "$src"
else
    tar --exclude=./build --exclude=./.git --exclude='./obj-*' -cf - . | tar -xf - -C "$src"
fi

jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
(cd "$work" && dpkg-source --build "tarnwick-$version" >/dev/null)
# What the build leaves that git does not ignore shows as untracked.
git -C "$src" init -q && git -C "$src" add -A

# build FOLDER LOG: the binary packages of the source in FOLDER.
build() {
    (cd "$1" && DEB_BUILD_OPTIONS="parallel=$jobs ${DEB_BUILD_OPTIONS:-}" \
        dpkg-buildpackage -us -uc -b >"$2" 2>&1) || {
        tail -n 40 "$2"
        echo "check-package: dpkg-buildpackage failed in $1" >&2
        return 1
    }
}
build "$src" "$work/build.log"
first_build=$(($(date +%s) - start))
changes=$(ls "$work"/tarnwick_"$version"_*.changes)
deb=$(ls "$work"/tarnwick_"$version"_*.deb)

# The second build, from the source package as a rebuilder unpacks it, runs
# beside the checks of the first.
again="$work/again/from/another/folder"
mkdir -p "$again"
dpkg-source -x "$work/tarnwick_$version.dsc" "$again/tarnwick-$version" >/dev/null
locale=C.UTF-8
locale -a 2>/dev/null | grep -qix 'de_DE\.utf-\?8' && locale=de_DE.UTF-8
(umask 0002 && began=$(date +%s) && TZ=Etc/GMT-14 LC_ALL=$locale LANG=$locale \
    build "$again/tarnwick-$version" "$work/again.log" &&
    echo $(($(date +%s) - began)) >"$work/again.seconds") &
second=$!

# Every tag fails, information and pedantic ones included, unless an
# override in debian/ says why it stands.
lintian -I -E --pedantic --fail-on error,warning,info,pedantic,experimental \
    "$work/tarnwick_$version.dsc" "$changes"

tree="$work/installed"
for package in "$work"/*.deb; do
    dpkg-deb -x "$package" "$tree"
done
# The NetCDF C library is loaded, not linked: only the rules name its package.
dpkg-deb -f "$deb" Recommends | grep -q 'libnetcdf[0-9]' || {
    echo "check-package: $(basename "$deb") does not recommend the NetCDF C library" >&2
    exit 1
}
# The hardening flags on every compile line: hardening-check finds no
# checked call in a program whose copies all go to buffers of unknown size.
compiles=$(grep -E ' -c [^ ]+\.cpp$' "$work/build.log" || true)
[ -n "$compiles" ] || {
    echo "check-package: no compile line in the build log" >&2
    exit 1
}
for flag in -D_FORTIFY_SOURCE=2 -fstack-protector-strong; do
    if printf '%s\n' "$compiles" | grep -q -v -e "$flag"; then
        echo "check-package: a compile line without $flag" >&2
        exit 1
    fi
done
programs=0
for file in $(find "$tree/usr" -path "$tree/usr/lib/debug" -prune -o -type f -print); do
    case $(head -c 4 "$file" | od -An -c | tr -d ' ') in
    177ELF) ;;
    *) continue ;;
    esac
    programs=$((programs + 1))
    # Debian 12's C start files carry no CET marks, so no program can have
    # control-flow protection. The fortify check wants one checked call; a
    # program with none was compiled with the flag all the same (above).
    fortify=
    nm -D "$file" | grep -q '_chk@' || fortify=--nofortify
    hardening-check --quiet --nocfprotection $fortify "$file" || {
        hardening-check "$file"
        exit 1
    }
    if readelf -S -W "$file" | grep -q ' \.comment '; then
        echo "check-package: ${file#"$tree"} keeps its .comment section" >&2
        exit 1
    fi
done
[ "$programs" -ge 3 ] || {
    echo "check-package: only $programs programs in $deb" >&2
    exit 1
}

# licensecheck's licence names in the debian scheme: each one found in the
# source must have a License paragraph.
named=$(sed -n 's/^License: *\([^ ]*\)$/\1/p' debian/copyright)
found=$(licensecheck -r --shortname-scheme=debian --ignore '(^|/)(build|\.git|obj-[^/]*)/' . |
    sed 's/^.*: //; s/^\*No copyright\* //; s| and/or |\n|g; s| and |\n|g' | sort -u)
for licence in $found; do
    [ "$licence" = UNKNOWN ] && continue # no statement: Files: * covers it
    printf '%s\n' "$named" | grep -qx -e "$licence" -e "$licence+" || {
        echo "check-package: licensecheck finds $licence, which debian/copyright does not name" >&2
        exit 1
    }
done
# What the build compiled in, from its dependency files, against each
# package's copyright file.
scripts/check-licences.py "$src"/obj-* "$tree"/usr/share/doc/*/copyright

# --no-net: the URLs are not fetched, so the check runs offline.
appstreamcli validate-tree --no-net "$tree"
desktop-file-validate "$tree"/usr/share/applications/*.desktop
debian/doc-links --check "$tree"/usr/share/doc/*/

untracked=$(git -C "$src" status --porcelain --untracked-files=all | sed -n 's/^?? //p')
[ -z "$untracked" ] || {
    echo "check-package: the package build leaves files that git does not ignore:" >&2
    printf '  %s\n' $untracked >&2
    exit 1
}

# No installed file holds the build's folder: a program that did would try
# whatever sits there on another machine.
for folder in "$src" "$again/tarnwick-$version"; do
    held=$(grep -rlF -e "$folder" "$tree" || true)
    [ -z "$held" ] || {
        echo "check-package: these installed files hold the build path $folder:" >&2
        printf '%s\n' "$held" | sed "s|^$tree|  |" >&2
        exit 1
    }
done

# The unpacked tree is not /usr: the programs and the module must find the
# writer relative to themselves to write the data files.
run="$work/run"
mkdir "$run"
"$tree/usr/bin/tarnwick-run" -q --corralradius 5 --tmax 60 \
    --profile "$run/p.dat" --area "$run/a.dat" >/dev/null
PYTHONPATH="$tree/usr/lib/python3/dist-packages" /usr/bin/python3 -c '
import sys, tarnwick
tarnwick.run(corralradius=5, tmax=60, profile=sys.argv[1], area=sys.argv[2])' \
    "$run/py-p.dat" "$run/py-a.dat"
for file in p.dat a.dat py-p.dat py-a.dat; do
    [ -s "$run/$file" ] || {
        echo "check-package: the unpacked programs wrote no $file" >&2
        exit 1
    }
done

wait "$second" || exit 1
first=$(cd "$work" && ls ./*.deb)
rebuilt=$(cd "$again" && ls ./*.deb)
[ "$first" = "$rebuilt" ] || {
    echo "check-package: the two builds give different packages: $first / $rebuilt" >&2
    exit 1
}
for package in $first; do
    cmp -s "$work/$package" "$again/$package" && continue
    echo "check-package: $package differs between two builds of the same source:" >&2
    mkdir -p "$work/one" "$work/two"
    dpkg-deb -R "$work/$package" "$work/one/${package%.deb}"
    dpkg-deb -R "$again/$package" "$work/two/${package%.deb}"
    diff -rq "$work/one" "$work/two" >&2 || true
    command -v diffoscope >/dev/null &&
        diffoscope "$work/$package" "$again/$package" | head -n 60 >&2
    exit 1
done

if [ -n "${TARNWICK_PACKAGE_OUT:-}" ]; then
    mkdir -p "$TARNWICK_PACKAGE_OUT"
    cp "$work"/*.deb "$work"/*.dsc "$work"/*.tar.* "$TARNWICK_PACKAGE_OUT"/
fi
echo "check-package: $(echo $first | sed 's|\./||g') and the source package pass lintian," \
    "hardening-check, the licence checks, appstreamcli and desktop-file-validate; two builds" \
    "are identical and hold no build path ($(($(date +%s) - start)) s; the first build" \
    "$first_build s, the second $(cat "$work/again.seconds") s beside the checks)"
