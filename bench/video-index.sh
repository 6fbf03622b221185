#!/usr/bin/env bash
# Video indexing: building the frame index of a 720x576 MPEG-2 stream at 8 Mbit/s from scratch
# and reusing a valid index, against the physical limit of the same run: cat of the same file
# (and of the index for the reuse), and beside them ffprobe listing the packets. Whole processes
# against whole processes, taken in turn, medians; then the same in one process (build, reuse and a
# plain read of the file with read(2) in 128 KiB blocks as cat does). Twice: with the file in the
# page cache (warm) and with its pages dropped before every run of every side (cold; only the
# file's pages, through posix_fadvise, so programs and libraries stay loaded on both sides).
# MINUTES (default 2, about 120 MB) sets the length: MINUTES=120 is a two-hour film (7.2 GB; the
# two-minute stream repeated). RUNS (default 7) sets the runs of each side.
set -euo pipefail
build=$(cd "${1:?build folder}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
cli="$build/bin/framewright-cli"
minutes=${MINUTES:-2}
runs=${RUNS:-7}
dir="$build/bench-data"
mkdir -p "$dir"
clip="$dir/video-120s.m2v"
if [ ! -f "$clip" ]; then
  echo "generating $clip (once)"
  ffmpeg -nostdin -y -v error -f lavfi -i testsrc2=size=720x576:rate=25 -t 120 \
    -c:v mpeg2video -b:v 8M -minrate 8M -maxrate 8M -bufsize 1835k -g 12 -bf 2 -pix_fmt yuv420p \
    -f mpeg2video "$clip.partial"
  mv "$clip.partial" "$clip"
fi
video="$clip"
if [ "$minutes" -gt 2 ]; then
  video="$dir/video-${minutes}min.m2v"
  if [ ! -f "$video" ]; then
    echo "generating $video (once)"
    # The copies follow each other without the end code between them: one stream.
    { for _ in $(seq $((minutes / 2 - 1))); do head -c -4 "$clip"; done; cat "$clip"; } > "$video.partial"
    mv "$video.partial" "$video"
  fi
fi
index="${video%.m2v}.frx"
echo "input: $(stat -c %s "$video") bytes"
"$cli" index --rebuild "$video" >/dev/null
echo "index: $(stat -c %s "$index") bytes (written and flushed by every build)"
drop="dd if=$video iflag=nocache count=0 status=none"
json="$dir/video-index.json"
for cache in warm cold; do
  prepare="cat $video >/dev/null"
  [ "$cache" = cold ] && prepare="$drop"
  echo "whole processes, $cache:"
  python3 "$here/support/interleave.py" --runs "$runs" --json "$json.$cache" --prepare "$prepare" \
    "build=$cli index --rebuild $video" "cat=cat $video" \
    "ffprobe=ffprobe -v error -select_streams v -show_entries packet=pos,flags -of csv $video"
  python3 - "$here/support" "$json.$cache" "$cache" <<'PY'
import sys
sys.path.insert(0, sys.argv[1])
from interleave import load, median, ratio
r, cache = load(sys.argv[2]), sys.argv[3]
goal = 1.5 if cache == "warm" else 1.1
print(f"  build / cat ({cache}): {ratio(r, 'build', 'cat'):.2f}x the time of the plain read (goal <= {goal}); "
      f"limit: cat {median(r, 'cat')*1000:.1f} ms")
print(f"  ffprobe / build: {ratio(r, 'ffprobe', 'build'):.1f}x (ours faster above 1)")
PY
done
echo "whole processes, index reuse (all in the page cache):"
python3 "$here/support/interleave.py" --runs "$runs" --json "$json.reuse" \
  "reuse=$cli index $video" "build=$cli index --rebuild $video" "cat-index=cat $index" "true=true"
python3 - "$here/support" "$json.reuse" <<'PY'
import sys
sys.path.insert(0, sys.argv[1])
from interleave import load, median, ratio
r = load(sys.argv[2])
print(f"  build / reuse: {ratio(r, 'build', 'reuse'):.1f}x; reuse {median(r, 'reuse')*1000:.1f} ms against the limit "
      f"cat of the index {median(r, 'cat-index')*1000:.1f} ms (a process that does nothing: {median(r, 'true')*1000:.1f} ms)")
PY
echo "in one process:"
cat "$video" >/dev/null
"$build/bin/video_index_bench" "$video" "$runs" warm
"$build/bin/video_index_bench" "$video" "$runs" cold
