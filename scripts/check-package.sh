#!/bin/sh
# Builds the Debian source and binary packages the Debian way and checks them
# as Debian would: lintian -I -E --pedantic on both fails on any tag that no
# override explains, hardening-check on every program, no .comment section,
# every licence licensecheck finds in the source and in the header-only
# libraries compiled in named in debian/copyright, and AppStream metainfo
# that appstreamcli passes in the installed tree.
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
trap 'rm -rf "$work"' EXIT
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
(cd "$src" && DEB_BUILD_OPTIONS="parallel=$jobs ${DEB_BUILD_OPTIONS:-}" \
    dpkg-buildpackage -us -uc -b >"$work/build.log" 2>&1) || {
    tail -n 40 "$work/build.log"
    echo "check-package: dpkg-buildpackage failed" >&2
    exit 1
}
changes=$(ls "$work"/tarnwick_"$version"_*.changes)
deb=$(ls "$work"/tarnwick_"$version"_*.deb)

# Every tag fails, information and pedantic ones included, unless an
# override in debian/ says why it stands.
lintian -I -E --pedantic --fail-on error,warning,info,pedantic,experimental \
    "$work/tarnwick_$version.dsc" "$changes"

tree="$work/installed"
dpkg-deb -x "$deb" "$tree"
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
for file in $(find "$tree/usr" -type f); do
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

# licensecheck's licence names in the debian scheme: each one found must have
# a License paragraph. nlohmann-json's cpp_future.hpp quotes Abseil code
# (Apache-2.0) for compilers older than C++14 only; it is not compiled in.
named=$(sed -n 's/^License: *\([^ ]*\)$/\1/p' debian/copyright)
found=$({
    licensecheck -r --shortname-scheme=debian --ignore '(^|/)(build|\.git|obj-[^/]*)/' .
    licensecheck -r --shortname-scheme=debian /usr/include/CLI /usr/include/nlohmann |
        grep -v '/nlohmann/detail/meta/cpp_future\.hpp:'
} | sed 's/^.*: //; s/^\*No copyright\* //; s| and/or |\n|g; s| and |\n|g' | sort -u)
for licence in $found; do
    [ "$licence" = UNKNOWN ] && continue # no statement: Files: * covers it
    printf '%s\n' "$named" | grep -qx -e "$licence" -e "$licence+" || {
        echo "check-package: licensecheck finds $licence, which debian/copyright does not name" >&2
        exit 1
    }
done

# --no-net: the URLs are not fetched, so the check runs offline.
appstreamcli validate-tree --no-net "$tree"

if [ -n "${TARNWICK_PACKAGE_OUT:-}" ]; then
    mkdir -p "$TARNWICK_PACKAGE_OUT"
    cp "$work"/*.deb "$work"/*.dsc "$work"/*.tar.* "$TARNWICK_PACKAGE_OUT"/
fi
echo "check-package: $(basename "$deb") and its source package pass lintian, hardening-check," \
    "licensecheck and appstreamcli ($(($(date +%s) - start)) s)"
