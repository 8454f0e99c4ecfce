#!/bin/bash
# docs/make_screenshots.sh must give the same pictures from a build whose program
# directory has been used (a run's settings in its kavin.cfg, a picture saved there) as
# from one that was not: it starts from a fresh copy of what the build made. Both builds
# are copies made here; a stand-in for ImageMagick's convert keeps each shot as it is.
# Arguments: <kavin executable> <program directory> <source directory> <screen_check>
set -u
program_dir=$2
source_dir=$3
shipped=$(dirname "$program_dir")/shipped

fail() { echo "FAIL: $*" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin"
cat >"$work/bin/convert" <<'STANDIN'
#!/bin/sh
[ "$1" = -version ] && { echo "ImageMagick stand-in"; exit 0; }
eval "last=\${$#}"
cp "$1" "$last"
STANDIN
chmod +x "$work/bin/convert"

# A build as the build left it, and one whose program directory has been used.
for build in fresh used; do
    mkdir -p "$work/$build/kavin" "$work/$build/docs"
    cp -r "$shipped" "$work/$build/shipped" || fail "cannot copy $shipped"
    while IFS= read -r name; do
        cp -p "$program_dir/$name" "$work/$build/kavin/" || fail "cannot copy $name"
    done <"$shipped/program-files.txt"
    cp "$shipped/kavin.cfg" "$work/$build/kavin/kavin.cfg"
    cp "$source_dir/docs/make_screenshots.sh" "$work/$build/docs/"
done
printf 'key Enter\nkey Esc\nkey Esc\ntype a\n' >"$work/quit.keys"
(cd "$work/used/kavin" && timeout 60 ./kavin --video=headless --keys="$work/quit.keys") >/dev/null 2>&1 ||
    fail "the run in the used program directory failed"
LC_ALL=C grep -q $'^manu\xa0l=ne\r$' "$work/used/kavin/kavin.cfg" || fail "the run left no settings of its own"
cp "$work/used/kavin/DOPIS.BMP" "$work/used/kavin/AAA.BMP"

for build in fresh used; do
    PATH="$work/bin:$PATH" sh "$work/$build/docs/make_screenshots.sh" "$work/$build" >"$work/$build.log" 2>&1 ||
        fail "make_screenshots.sh failed on the $build build: $(cat "$work/$build.log")"
done
for shot in menu letter band scanning camera edges-blocks edges-soft edges-sharp large; do
    [ -s "$work/fresh/docs/$shot.png" ] || fail "no $shot.png was made"
    cmp -s "$work/fresh/docs/$shot.png" "$work/used/docs/$shot.png" ||
        fail "$shot.png from the used program directory is not the one from a fresh build"
done
exit 0
