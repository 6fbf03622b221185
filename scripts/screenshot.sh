#!/usr/bin/env bash
# Pictures of the real window for the README: starts build/bin/framewright under Xvfb with a
# generated clip (and its audio) opened, and saves a PNG of every page and options sub-page.
# Usage: scripts/screenshot.sh [build folder] [output folder]
set -euo pipefail
build=${1:-build}
out=${2:-docs/screenshots}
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
printf '[Developers]\r\nTranslator=1\r\n' > "$work/bin/framewright.ini"
mkdir -p "$out"
FRAMEWRIGHT_OPEN="$clip" FRAMEWRIGHT_SCREENSHOTS="$(realpath "$out")" \
  xvfb-run -a -s "-screen 0 1024x768x24" "$work/bin/framewright"
ls "$out"/*.png
