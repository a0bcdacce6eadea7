#!/usr/bin/env bash
# The Debian package as a user gets it: its name and fields, the files it
# holds, and the program unpacked from it (dpkg-deb -x into a temporary
# root), run with --version and on the sample log.
#
# usage: check_deb.sh PACKAGE.deb SAMPLE_LOG
set -euo pipefail

[ $# -eq 2 ] || { echo "usage: $0 PACKAGE.deb SAMPLE_LOG" >&2; exit 2; }
deb=$(realpath "$1")
sample=$(realpath "$2")

fail() {
    echo "FAIL: $*"
    exit 1
}

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root"

version=$(dpkg-deb -f "$deb" Version)
arch=$(dpkg-deb -f "$deb" Architecture)
[ "$(basename "$deb")" = "veldrask_${version}_${arch}.deb" ] ||
    fail "package file $(basename "$deb") is not named veldrask_${version}_${arch}.deb"
case $(dpkg-deb -f "$deb" Depends) in
    *libc6*) ;;
    *) fail "Depends names no shared library packages: '$(dpkg-deb -f "$deb" Depends)'" ;;
esac

for file in usr/bin/veldrask usr/share/man/man1/veldrask.1.gz \
    usr/share/doc/veldrask/README.md usr/share/doc/veldrask/copyright \
    usr/share/doc/veldrask/changelog.gz usr/share/doc/veldrask/examples/access.log \
    usr/share/bash-completion/completions/veldrask; do
    [ -f "$root/$file" ] || fail "the package holds no $file"
done
gzip -t "$root/usr/share/man/man1/veldrask.1.gz" || fail "the manual page is no valid gzip file"

program=$root/usr/bin/veldrask
[ "$("$program" --version)" = "veldrask $version" ] ||
    fail "--version wrote '$("$program" --version)', expected 'veldrask $version'"

lines=$(wc -l <"$sample")
session=$(cd "$root" && printf '4\n' | "$program" "$sample") ||
    fail "the session on $sample ended with status $?"
grep -qx "Erfolgreich $lines Einträge insgesamt geladen." <<<"$session" ||
    fail "the session on $sample did not load its $lines lines"
grep -qx 'Auswahl: Programmende' <<<"$session" || fail "the session did not end through menu item 4"

echo "PASS: $(basename "$deb"): files, --version and a session on $(basename "$sample")"
