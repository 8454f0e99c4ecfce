#!/bin/bash
# make install into a temporary root, then the installed kavin run headless by a user whose
# home is a fresh directory: the user's program directory must be made with links to the
# shared data and a copy of kavin.cfg, and what the run changes (the settings, a saved
# document) must land there and nowhere else. The desktop entry, the manual page and the
# AppStream metadata must pass their validators, and make uninstall must take away exactly
# what was installed.
# Arguments: <source directory> <build directory>
set -u
source_dir=$1
build_dir=$2

fail() { echo "FAIL: $*" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
root="$work/root"
# The prefix the build was configured with, which the manual page names.
prefix=$(sed -n 's/^CMAKE_INSTALL_PREFIX:PATH=//p' "$build_dir/CMakeCache.txt")
[ -n "$prefix" ] || fail "the build directory names no install prefix"
installed="$root$prefix"

DESTDIR="$root" cmake --install "$build_dir" --prefix "$prefix" >"$work/install.log" 2>&1 ||
    fail "cmake --install failed: $(cat "$work/install.log")"

for file in bin/kavin share/kavin/kavin.cfg share/kavin/font.def share/kavin/logo.bmp \
    share/kavin/1UVOD.KVD share/kavin/DOPIS.BMP share/kavin/dopis-nalezato.pbm \
    share/applications/kavin.desktop share/man/man1/kavin.1 \
    share/metainfo/io.github.kavin.metainfo.xml share/icons/hicolor/scalable/apps/kavin.svg \
    share/icons/hicolor/48x48/apps/kavin.png share/icons/hicolor/256x256/apps/kavin.png; do
    [ -f "$installed/$file" ] || fail "$prefix/$file was not installed"
done
# The settings are those the project ships, whatever a run in the build's program
# directory made of its copy there: never that copy.
"$build_dir/cfg_convert" "$source_dir/data/kavin.cfg" "$work/shipped.cfg" ||
    fail "cannot convert the shipped kavin.cfg"
cmp -s "$work/shipped.cfg" "$installed/share/kavin/kavin.cfg" ||
    fail "the installed kavin.cfg is not the one the project ships"
! grep -qF "\"$build_dir/kavin/kavin.cfg\"" "$build_dir/cmake_install.cmake" ||
    fail "make install takes kavin.cfg from the program directory, which every run there rewrites"
# The PNGs are as large as the directories they are in say.
for size in 48 64 128 256; do
    png="$installed/share/icons/hicolor/${size}x${size}/apps/kavin.png"
    dimensions=$(od -An -tu1 -j16 -N8 "$png" | awk '{print $3*256+$4 "x" $7*256+$8}')
    [ "$dimensions" = "${size}x${size}" ] || fail "the ${size}x${size} icon is $dimensions"
done

# The validators say nothing at all about the files, not even a hint.
desktop-file-validate "$installed/share/applications/kavin.desktop" >"$work/desktop.log" 2>&1
[ $? = 0 ] && [ ! -s "$work/desktop.log" ] ||
    fail "desktop-file-validate: $(cat "$work/desktop.log")"
grep -qx 'Categories=.*Accessibility;.*' "$installed/share/applications/kavin.desktop" ||
    fail "the desktop entry is not in the Accessibility category"
LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$installed/share/man/man1/kavin.1" \
    >"$work/man.txt" 2>"$work/man.log"
[ $? = 0 ] && [ ! -s "$work/man.log" ] || fail "man --warnings: $(cat "$work/man.log")"
for section in NAME SYNOPSIS DESCRIPTION OPTIONS KEYS FILES ENVIRONMENT "EXIT STATUS" EXAMPLES \
    "SEE ALSO"; do
    grep -qx "$section" "$work/man.txt" || fail "the manual page has no section $section"
done
grep -q "$prefix/share/kavin/" "$work/man.txt" || fail "the manual page does not name $prefix/share/kavin"
appstreamcli validate --no-net "$installed/share/metainfo/io.github.kavin.metainfo.xml" \
    >"$work/appstream.log" 2>&1 || fail "appstreamcli validate: $(cat "$work/appstream.log")"

# What the installation holds before the runs; the runs must not change any of it.
snapshot() { (cd "$root" && find . -printf '%p %y %m %T@\n' -type f -exec sha256sum {} + | sort); }
snapshot >"$work/before"

# A user's first start: the notice about the manual (which also turns it off in the
# settings), the manual's menu left, the start-up picture saved as a document, quit.
home="$work/home"
mkdir "$home" "$work/started-here"
cat >"$work/run.keys" <<'KEYS'
key Enter
key Esc
key F2
type ULOZENO
key Enter
key Esc
type a
KEYS
printf 'key Esc\ntype a\n' >"$work/quit.keys"
# run_kavin KEYS VARIABLE=VALUE...: the installed kavin with nothing else of this
# process's environment but the sanitizers' options of a sanitizer build.
run_kavin() {
    local keys=$1
    shift
    local sanitizers=()
    [ -n "${ASAN_OPTIONS:-}" ] && sanitizers+=("ASAN_OPTIONS=$ASAN_OPTIONS")
    [ -n "${UBSAN_OPTIONS:-}" ] && sanitizers+=("UBSAN_OPTIONS=$UBSAN_OPTIONS")
    (cd "$work/started-here" &&
        env -i PATH=/usr/bin:/bin "${sanitizers[@]}" "$@" timeout 60 "$installed/bin/kavin" --video=headless \
            --keys="$keys") >"$work/run.log" 2>&1
}
run_kavin "$work/run.keys" HOME="$home" || fail "the installed kavin ended with $?: $(cat "$work/run.log")"

user_dir="$home/.local/share/kavin"
[ -d "$user_dir" ] || fail "the user's program directory $user_dir was not made"
[ "$(stat -c %a "$user_dir")" = 700 ] || fail "the user's program directory is not private"
[ "$(readlink "$user_dir/logo.bmp")" = "$installed/share/kavin/logo.bmp" ] ||
    fail "logo.bmp is not a link to the shared picture"
[ -f "$user_dir/kavin.cfg" ] && [ ! -L "$user_dir/kavin.cfg" ] || fail "kavin.cfg was not copied"
LC_ALL=C grep -q $'^manu\xa0l=ne\r$' "$user_dir/kavin.cfg" ||
    fail "the changed setting was not written to the user's kavin.cfg"
[ -f "$user_dir/ULOZENO.KVD" ] && [ ! -L "$user_dir/ULOZENO.KVD" ] ||
    fail "the saved document is not in the user's directory"

# Nowhere else: the installation is as it was, the home holds only the program directory,
# and the directory kavin was started in is empty.
snapshot >"$work/after"
cmp -s "$work/before" "$work/after" ||
    fail "the run changed the installation: $(diff "$work/before" "$work/after" | head -5)"
others=$(cd "$home" && find . -mindepth 1 ! -path './.local' ! -path './.local/share' \
    ! -path './.local/share/kavin' ! -path './.local/share/kavin/*')
[ -z "$others" ] || fail "the run wrote outside the user's program directory: $others"
[ -z "$(ls -A "$work/started-here")" ] || fail "the run wrote into the directory it was started in"

# The second start keeps the user's settings and documents.
run_kavin "$work/quit.keys" HOME="$home" || fail "the second start ended with $?: $(cat "$work/run.log")"
LC_ALL=C grep -q $'^manu\xa0l=ne\r$' "$user_dir/kavin.cfg" && [ -f "$user_dir/ULOZENO.KVD" ] ||
    fail "the second start lost the settings or the document"

# XDG_DATA_HOME, when set, is where the user's directory goes.
run_kavin "$work/run.keys" HOME="$home" XDG_DATA_HOME="$work/data" ||
    fail "the run with XDG_DATA_HOME ended with $?: $(cat "$work/run.log")"
[ -f "$work/data/kavin/ULOZENO.KVD" ] || fail "XDG_DATA_HOME was not followed"

# make uninstall removes what was installed and leaves a file that is not kavin's.
touch "$root$prefix/share/applications/other.desktop"
cmake -DBUILD_DIR="$build_dir" -DPREFIX="$prefix" -DDESTDIR="$root" \
    -P "$source_dir/cmake/Uninstall.cmake" >"$work/uninstall.log" 2>&1 ||
    fail "uninstalling failed: $(cat "$work/uninstall.log")"
left=$(cd "$root" && find . -type f -o -type l)
[ "$left" = ".$prefix/share/applications/other.desktop" ] ||
    fail "uninstalling left or took the wrong files: $left"
[ ! -e "$installed/share/kavin" ] || fail "uninstalling left the data directory"
exit 0
