#!/usr/bin/env bash
# Starts Framewright from the build folder given as $1.
# The main window is not built yet: until it is, this shows the engines at work through
# framewright-cli on a short sample clip generated with ffmpeg.
set -euo pipefail
build=${1:-build}
cli="$build/bin/framewright-cli"
if [ -x "$build/bin/framewright" ]; then
  exec "$build/bin/framewright"
fi
echo "The Framewright window is not built yet; running framewright-cli on a generated sample clip instead."
sample_dir="$build/sample"
mkdir -p "$sample_dir"
sample="$sample_dir/sample.m2v"
if [ ! -f "$sample" ]; then
  ffmpeg -nostdin -y -v error -f lavfi -i testsrc2=size=720x576:rate=25:duration=10 \
    -c:v mpeg2video -b:v 6M -g 12 -bf 2 -pix_fmt yuv420p -f mpeg2video "$sample.partial"
  mv "$sample.partial" "$sample"
fi
echo
echo "\$ framewright-cli index $sample"
"$cli" index "$sample"
echo
echo "\$ framewright-cli frames $sample | head -n 15"
"$cli" frames "$sample" | head -n 15
echo
echo "Run '$cli help' for every command."
