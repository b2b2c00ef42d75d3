#!/bin/sh
# Runs a program and checks its exit status and what it printed:
#   run-program.sh STATUS STDOUT_PATTERN STDERR_PATTERN PROGRAM [ARGUMENT...]
# A pattern is an extended regular expression that the output must match;
# "-" means the output must be empty. A message on standard error must be
# one line.
set -u
status=$1 out_pattern=$2 err_pattern=$3
shift 3
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
"$@" >"$scratch/out" 2>"$scratch/err"
got=$?
failed=0
if [ "$got" -ne "$status" ]; then
    echo "exit status $got, expected $status" >&2
    failed=1
fi
check() { # name file pattern
    if [ "$3" = "-" ]; then
        [ -s "$2" ] && { echo "$1 is not empty" >&2; failed=1; }
    elif ! grep -Eq -- "$3" "$2"; then
        echo "$1 does not match: $3" >&2
        failed=1
    fi
}
check "standard output" "$scratch/out" "$out_pattern"
check "standard error" "$scratch/err" "$err_pattern"
if [ "$err_pattern" != "-" ] && [ "$(wc -l <"$scratch/err")" -ne 1 ]; then
    echo "standard error holds more than one line" >&2
    failed=1
fi
if [ "$failed" -ne 0 ]; then
    echo "--- standard output:" >&2; cat "$scratch/out" >&2
    echo "--- standard error:" >&2; cat "$scratch/err" >&2
fi
exit "$failed"
