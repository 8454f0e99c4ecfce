#!/bin/bash
# The Debian package: built from a copy of the sources with lintian reporting no errors,
# installed on this machine with dpkg, run headless by an ordinary user whose home is a
# fresh directory, and purged again. It changes the system, so it needs root; without
# root, the packaging tools or the build dependencies it is skipped (status 77) and says
# why.
# Arguments: <source directory> <output directory>
set -u
source_dir=$1
output_dir=$2

fail() { echo "FAIL: $*" >&2; exit 1; }
skip() { echo "SKIPPED: $*"; exit 77; }

[ "$(id -u)" = 0 ] || skip "installing the package with dpkg needs root"
missing=""
for tool in dpkg-buildpackage dh lintian setpriv; do
    command -v "$tool" >/dev/null || missing="$missing $tool"
done
[ -z "$missing" ] || skip "the packaging tools are missing:$missing (make deb-packages installs them)"
unmet=$(cd "$source_dir" && dpkg-checkbuilddeps 2>&1) ||
    skip "the build dependencies are not installed: $unmet"
if dpkg-query -W -f='${Status}' kavin 2>/dev/null | grep -q 'install ok installed'; then
    skip "a kavin package is installed already, which this test would replace and remove"
fi

bash "$source_dir/tools/make_deb.sh" "$source_dir" "$output_dir" >"$output_dir.log" 2>&1 ||
    fail "the package did not build or lintian found errors: $(tail -40 "$output_dir.log")"
package=$(ls "$output_dir"/kavin_*_"$(dpkg --print-architecture)".deb)

work=$(mktemp -d)
chmod 755 "$work"
trap 'dpkg --purge kavin >/dev/null 2>&1; rm -rf "$work"' EXIT
dpkg -i "$package" >"$work/dpkg.log" 2>&1 || fail "dpkg -i failed: $(cat "$work/dpkg.log")"
for file in /usr/bin/kavin /usr/share/kavin/kavin.cfg /usr/share/kavin/logo.bmp \
    /usr/share/applications/kavin.desktop /usr/share/man/man1/kavin.1.gz \
    /usr/share/metainfo/io.github.kavin.metainfo.xml /usr/share/icons/hicolor/48x48/apps/kavin.png; do
    [ -f "$file" ] || fail "the package did not install $file"
done
man --warnings kavin >/dev/null 2>"$work/man.log" && [ ! -s "$work/man.log" ] ||
    fail "man kavin: $(cat "$work/man.log")"

# An ordinary user, nobody, with a home of its own: the first start with the notice about
# the manual, which turns it off in the settings.
home="$work/home"
mkdir "$home"
chown nobody:nogroup "$home"
printf 'key Enter\nkey Esc\nkey Esc\ntype a\n' >"$work/run.keys"
(cd "$home" && env -i PATH=/usr/bin:/bin HOME="$home" \
    setpriv --reuid=nobody --regid=nogroup --clear-groups \
    timeout 60 kavin --video=headless --keys="$work/run.keys") >"$work/run.log" 2>&1 ||
    fail "the installed kavin ended with $?: $(cat "$work/run.log")"
user_dir="$home/.local/share/kavin"
[ "$(stat -c %U "$user_dir" 2>/dev/null)" = nobody ] || fail "the user's directory was not made"
LC_ALL=C grep -q $'^manu\xa0l=ne\r$' "$user_dir/kavin.cfg" ||
    fail "the changed setting was not written to the user's kavin.cfg"
# dpkg knows the checksum of every file it installed: none may have changed.
changed=$(dpkg --verify kavin)
[ -z "$changed" ] || fail "the run changed files of the package: $changed"

dpkg --purge kavin >"$work/dpkg.log" 2>&1 || fail "dpkg --purge failed: $(cat "$work/dpkg.log")"
[ ! -e /usr/bin/kavin ] && [ ! -e /usr/share/kavin ] || fail "purging left files behind"
exit 0
