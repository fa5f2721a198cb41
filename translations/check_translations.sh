#!/bin/sh
# check_translations.sh LUPDATE SOURCES_LIST TS... -- LUPDATE_OPTIONS...
#
# Each .ts must be what lupdate makes of it from the sources as they stand
# (no text missing, none that has gone) and every text in it translated.
set -eu
lupdate=$1 list=$2
shift 2
files=
while [ "$1" != -- ]; do
    files="$files $1"
    shift
done
shift

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
status=0
for ts in $files; do
    copy=$scratch/$(basename "$ts")
    cp "$ts" "$copy"
    "$lupdate" "$@" "@$list" -ts "$copy"
    if ! cmp -s "$ts" "$copy"; then
        echo "FAIL: $ts is behind the sources; bring it up to date with"
        echo "  make translations   (or: cmake --build build --target lineserver_lupdate)"
        echo "then translate what it marks unfinished."
        diff "$ts" "$copy" || true
        status=1
    fi
    if grep -q 'type="unfinished"' "$copy"; then
        echo "FAIL: texts of $ts without a translation:"
        grep -B1 'type="unfinished"' "$copy" | grep '<source>' || true
        status=1
    fi
done
[ $status = 0 ] && echo "every text translated in:$files"
exit $status
