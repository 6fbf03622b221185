#!/usr/bin/env bash
# Pictures of the real window for the README: starts build/bin/framewright under Xvfb with a
# generated clip (and its audio) opened, and saves a PNG of every page and options sub-page.
# Usage: scripts/screenshot.sh [build folder] [output folder] [interface language]
# The language is one of the shipped language files (English, Dutch, German, French); English
# by default, as in the README.
set -euo pipefail
build=${1:-build}
out=${2:-docs/screenshots}
language=${3:-English}
program="$build/bin/framewright"
[ -x "$program" ] || { echo "screenshot.sh: $program is not built" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
clip="$work/Sample Clip.m2v"
ffmpeg -nostdin -y -v error -f lavfi -i testsrc2=size=720x576:rate=25:duration=8 -aspect 4:3 \
  -c:v mpeg2video -b:v 6M -g 12 -bf 2 -pix_fmt yuv420p -f mpeg2video "$clip"
ffmpeg -nostdin -y -v error -f lavfi -i sine=frequency=440:duration=8:sample_rate=48000 -ac 2 \
  -c:a mp2 -b:a 192k -f mp2 "$work/Sample Clip.mpa"
# A private copy of the program folder, so the user's settings stay untouched.
mkdir -p "$work/bin"
cp "$program" "$build"/bin/*.lng "$build"/bin/lib*.so* "$work/bin/" 2>/dev/null || true
# The language by its name and its place in the list the program offers at first.
index=0
for l in English Dutch German French; do [ "$l" = "$language" ] && break; index=$((index + 1)); done
printf '[Settings]\r\nInterfaceLanguageSelector.Text=%s\r\nInterfaceLanguageSelector.ItemIndex=%d\r\n' \
  "$language" "$index" > "$work/bin/framewright.ini"
printf '[Developers]\r\nTranslator=1\r\n' >> "$work/bin/framewright.ini"
mkdir -p "$out"
FRAMEWRIGHT_OPEN="$clip" FRAMEWRIGHT_SCREENSHOTS="$(realpath "$out")" \
  xvfb-run -a -s "-screen 0 1024x768x24" "$work/bin/framewright"
ls "$out"/*.png
# The DVD player with the register and user operations views beside it, in the first menu of a
# small dvdauthor-made volume with its second button selected.
dvd="$work/dvd"
mkdir -p "$dvd"
ffmpeg -nostdin -y -v error -f lavfi -i "color=c=navy:size=720x576:rate=25:duration=2" \
  -f lavfi -i anullsrc=r=48000:cl=stereo -t 2 \
  -vf "drawbox=x=100:y=100:w=200:h=50:color=white:t=3,drawbox=x=100:y=200:w=200:h=50:color=white:t=3" \
  -aspect 4:3 -target pal-dvd "$dvd/menu.mpg"
ffmpeg -nostdin -y -v error -f lavfi -i testsrc2=size=720x576:rate=25:duration=3 \
  -f lavfi -i sine=frequency=440:duration=3:sample_rate=48000 -aspect 4:3 -target pal-dvd "$dvd/title.mpg"
convert -size 720x576 xc:none -fill none -stroke '#ffff00' -strokewidth 4 \
  -draw 'rectangle 100,100 300,150' -draw 'rectangle 100,200 300,250' -type palette "$dvd/hl.png"
cat > "$dvd/spu.xml" <<XML
<subpictures><stream><spu force="yes" start="00:00:00.00" highlight="$dvd/hl.png">
 <button name="b1" x0="100" y0="100" x1="300" y1="150" down="b2"/><button name="b2" x0="100" y0="200" x1="300" y1="250" up="b1"/>
</spu></stream></subpictures>
XML
spumux -v 0 "$dvd/spu.xml" < "$dvd/menu.mpg" > "$dvd/menu-spu.mpg" 2>/dev/null
cat > "$dvd/dvd.xml" <<XML
<dvdauthor dest="$dvd/volume">
 <vmgm><menus><pgc entry="title">
  <button name="b1">jump title 1;</button><button name="b2">jump title 1;</button>
  <vob file="$dvd/menu-spu.mpg" pause="inf"/>
 </pgc></menus></vmgm>
 <titleset><titles><pgc><vob file="$dvd/title.mpg"/><post>call vmgm menu 1;</post></pgc></titles></titleset>
</dvdauthor>
XML
VIDEO_FORMAT=PAL dvdauthor -x "$dvd/dvd.xml" >/dev/null 2>&1
FRAMEWRIGHT_DVD_OPEN="$dvd/volume/VIDEO_TS/VIDEO_TS.IFO" FRAMEWRIGHT_DVD_SCREENSHOT="$(realpath "$out")/dvd-player.png" \
  xvfb-run -a -s "-screen 0 1440x700x24" "$work/bin/framewright"
ls "$out"/dvd-player.png
