#!/bin/sh
# check_install.sh install|package BUILD_DIR ID VERSION
#
# install: installs the built program into a scratch folder as
# `cmake --install` does for a user; package: builds the Debian package there
# with cpack, checks its name and fields, and unpacks it. Either way, every
# file must be in place and the desktop entry and the metainfo must pass the
# validators that software centres and menus use.
set -eu
mode=$1 build=$2 id=$3 version=$4

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# field NAME: the package's control field NAME.
field() {
    dpkg-deb -f "$deb" "$1"
}

# expect_field NAME PATTERN: the field must match the shell pattern.
expect_field() {
    value=$(field "$1")
    case $value in
    $2) ;;
    *) fail "$1 is '$value', not $2" ;;
    esac
}

case $mode in
install)
    cmake --install "$build" --prefix "$scratch/usr" >/dev/null
    ;;
package)
    cpack --config "$build/CPackConfig.cmake" -B "$scratch/out" >/dev/null
    deb=$scratch/out/lineserver_${version}_$(dpkg --print-architecture).deb
    [ -f "$deb" ] || fail "no $(basename "$deb") among: $(ls "$scratch/out")"
    expect_field Package lineserver
    expect_field Version "$version"
    expect_field Section net
    expect_field Architecture "$(dpkg --print-architecture)"
    expect_field Maintainer '?*<?*@?*>'
    for dependency in libc6 libqt6core6 libqt6gui6 libqt6widgets6 libstdc++6 fonts-ipafont-gothic \
        fonts-symbola; do
        expect_field Depends "*$dependency*"
    done
    expect_field Description '*TCP server*'
    expect_field Recommends '*qt6-translations-l10n*'
    dpkg-deb -x "$deb" "$scratch"
    ;;
*)
    fail "mode is install or package, not $mode"
    ;;
esac

# Exactly these files, under usr/ alone.
root=$scratch/usr
expected=$(printf '%s\n' bin/lineserver "share/applications/$id.desktop" "share/metainfo/$id.metainfo.xml" \
    "share/icons/hicolor/scalable/apps/$id.svg" "share/icons/hicolor/48x48/apps/$id.png" \
    "share/icons/hicolor/256x256/apps/$id.png" share/doc/lineserver/copyright share/man/man1/lineserver.1.gz |
    sort)
found=$(cd "$scratch" && find . -type f ! -path './out/*' | sed 's|^\./usr/||' | sort)
[ "$found" = "$expected" ] || fail "files installed:
$found
expected:
$expected"
[ -x "$root/bin/lineserver" ] || fail "the program is not executable"
desktop-file-validate "$root/share/applications/$id.desktop"
appstreamcli validate --no-net "$root/share/metainfo/$id.metainfo.xml"
grep -qx '  <project_license>MIT</project_license>' "$root/share/metainfo/$id.metainfo.xml" ||
    fail "the metainfo names no MIT project licence"

# The copyright file: Debian's machine-readable form, with the licence's
# own words (the source's LICENSE, its lines indented, " ." for a blank).
copyright=$root/share/doc/lineserver/copyright
head -1 "$copyright" | grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/$' ||
    fail "the copyright file is not in Debian's machine-readable form"
grep -qx 'Copyright: 2027 The lineserver developers' "$copyright" || fail "the copyright file names no holder"
grep -qx ' Permission is hereby granted, free of charge, to any person obtaining a copy' "$copyright" ||
    fail "the copyright file lacks the licence's text"
grep -qx ' SOFTWARE.' "$copyright" || fail "the copyright file lacks the licence's last line"

# The manual page, as man reads it: no warning from groff, and a NAME line
# that the whatis database takes.
page=$root/share/man/man1/lineserver.1.gz
gzip -t "$page" || fail "the manual page is not gzip"
warnings=$(MANWIDTH=80 man --warnings=all -l "$page" 2>&1 >/dev/null)
[ -z "$warnings" ] || fail "the manual page has warnings: $warnings"
MANWIDTH=80 man -l "$page" 2>/dev/null | grep -q '^EXIT STATUS' || fail "the manual page shows no EXIT STATUS"
lexgrog "$page" | grep -q 'lineserver - desktop TCP server' || fail "the manual page's NAME is not read by whatis"
echo "$mode: every file in place and valid"
