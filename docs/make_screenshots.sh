#!/bin/sh
# Makes the README's screenshots again: the built kavin runs headless in a copy of its
# program directory through the first session of the README, then again with a still of
# the sample letter and GStreamer's moving test ball over it as its camera, and every
# screen it shows is scaled down to 320 x 240 and written into docs/. Then the letter's
# edges eight times magnified in blocks, smoothed soft and smoothed sharp, a quarter of the
# screen each as it shows them; and the letter on a screen of 1280 x 1024, scaled down to
# 320 x 256.
#
# Usage: docs/make_screenshots.sh [BUILD-DIRECTORY]     (default: build)
# Needs ImageMagick's convert; optipng, when present, makes the files smaller still.
set -eu

docs=$(cd "$(dirname "$0")" && pwd)
build=${1:-$docs/../build}
program=$build/kavin
shipped=$build/shipped
if [ ! -x "$program/kavin" ] || [ ! -f "$shipped/kavin.cfg" ] || [ ! -f "$shipped/program-files.txt" ]; then
    echo "error: $program/kavin or $shipped is missing; build it first (make build)" >&2
    exit 1
fi
if ! convert -version 2>/dev/null | grep -q ImageMagick; then
    echo "error: ImageMagick's convert is needed (apt-get install imagemagick)" >&2
    exit 1
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# A fresh copy: the files that the build made and the settings as they ship, whatever was
# run and saved in the build's program directory, so that this is a first run.
while IFS= read -r name; do
    cp -p "$program/$name" "$work/"
done <"$shipped/program-files.txt"
cp "$shipped/kavin.cfg" "$work/kavin.cfg"

cat >"$work/session.keys" <<'EOF'
# The first run: its notice, then the manual's chapters, left with Esc.
key Enter
key Esc
# The main menu over the start-up picture.
key Space
shot menu.png
# "Načíst soubor Windows", the seventh item, and the letter DOPIS, the second picture.
key Down
key Down
key Down
key Down
key Down
key Down
key Enter
key Down
key Enter
# Four times, moved to the first lines of the body.
key 4
mouse 96 408
wait 0.1
shot letter.png
# The band, then the page's menu and its first colour scheme, yellow on black.
key o
key Space
key Enter
key Down
key Down
key Down
key Down
key Down
key Down
key Down
key Enter
shot band.png
# The band off, and three seconds of a scan lying across.
key Shift+o
key Ins
wait 3
shot scanning.png
wait 8
key Esc
key a
EOF

(cd "$work" && ./kavin --video=headless --speech=none --keys=session.keys --scanner=image:dopis-nalezato.pbm)

# The camera live, in the colours that the session chose, past the first run: the sample
# letter as a still under it, part of it 640 x 480, and GStreamer's moving ball going over it.
LC_ALL=C sed -i -E 's/^(manu.l)=ano/\1=ne/' "$work/kavin.cfg"
cat >"$work/camera.keys" <<'EOF'
key F7
wait 0.5
shot camera.png
key Esc
key a
EOF
letter="filesrc location=DOPIS.BMP ! gdkpixbufdec ! imagefreeze ! videoscale ! video/x-raw,width=1000,height=1372"
letter="$letter ! videocrop top=330 bottom=562 left=100 right=260 ! videoconvert ! video/x-raw,format=AYUV ! mix."
ball="videotestsrc pattern=ball background-color=0x00000000 foreground-color=0xff000000"
ball="$ball ! video/x-raw,format=AYUV,width=640,height=480 ! mix."
(cd "$work" && ./kavin --video=headless --speech=none --keys=camera.keys \
    --camera="gst:$letter $ball compositor name=mix background=white")

# Again from the settings as they ship, past the first run: the colours that the session
# chose stay behind.
again=$work/again
mkdir "$again"
while IFS= read -r name; do
    cp -p "$program/$name" "$again/"
done <"$shipped/program-files.txt"
LC_ALL=C sed -E 's/^(manu.l)=ano/\1=ne/' "$shipped/kavin.cfg" >"$again/kavin.cfg"

# The letter eight times, at a word of its body: in blocks, then h for the soft edges, h
# for the sharp ones and h for none again, so that the settings are as they were.
cat >"$again/edges.keys" <<'EOF'
key Space
key Down
key Down
key Down
key Down
key Down
key Down
key Enter
key Down
key Enter
key 8
mouse 192 816
wait 0.1
shot edges-blocks.png
key h
shot edges-soft.png
key h
shot edges-sharp.png
key h
key Esc
key a
EOF
(cd "$again" && ./kavin --video=headless --speech=none --keys=edges.keys)

# The screen of 1280 x 1024: the letter as it opens there, at its template's
# magnification for the smaller dots of that screen, moved into its body.
LC_ALL=C sed -i -E 's/^(rozli.en.)=[^\r]*/\1=1280x1024/' "$again/kavin.cfg"
cat >"$again/large.keys" <<'EOF'
key Space
key Down
key Down
key Down
key Down
key Down
key Down
key Enter
key Down
key Enter
key 6
mouse 150 250
wait 0.1
shot large.png
key Esc
key a
EOF
(cd "$again" && ./kavin --video=headless --speech=none --keys=large.keys)

for name in menu letter band scanning camera; do
    convert "$work/$name.png" -filter Box -resize 320x240 -colors 16 -strip \
        -define png:exclude-chunk=date,time "$docs/$name.png"
    if command -v optipng >/dev/null 2>&1; then optipng -quiet -o7 "$docs/$name.png"; fi
done
for name in edges-blocks edges-soft edges-sharp; do
    convert "$again/$name.png" -crop 320x240+300+0 +repage -strip -define png:exclude-chunk=date,time "$docs/$name.png"
    if command -v optipng >/dev/null 2>&1; then optipng -quiet -o7 "$docs/$name.png"; fi
done
convert "$again/large.png" -filter Box -resize 320x256 -colors 16 -strip \
    -define png:exclude-chunk=date,time "$docs/large.png"
if command -v optipng >/dev/null 2>&1; then optipng -quiet -o7 "$docs/large.png"; fi
ls -l "$docs"/menu.png "$docs"/letter.png "$docs"/band.png "$docs"/scanning.png "$docs"/camera.png "$docs"/edges-*.png "$docs"/large.png
