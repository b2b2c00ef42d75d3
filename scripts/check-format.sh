#!/bin/sh
# Fails when a C++ file of the checkout differs from the committed
# .clang-format, naming the files; `clang-format -i FILE` mends one.
set -eu
cd "$(dirname "$0")/.."

format=$(command -v clang-format || command -v clang-format-14 || true)
if [ -z "$format" ]; then
    echo "check-format: clang-format is not installed" >&2
    exit 1
fi
off=$(git ls-files -co --exclude-standard '*.cpp' '*.h' | while read -r file; do
    if [ -f "$file" ] && ! "$format" --dry-run --Werror "$file" >/dev/null 2>&1; then
        echo "$file"
    fi
done)
if [ -n "$off" ]; then
    echo "check-format: these files differ from .clang-format (clang-format -i FILE):" >&2
    printf '  %s\n' $off >&2
    exit 1
fi
echo "check-format: every C++ file follows .clang-format"
