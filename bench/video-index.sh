#!/usr/bin/env bash
# Video indexing: building the frame index of a two-minute 720x576 MPEG-2 stream at 8 Mbit/s from
# scratch, against ffprobe listing the packets of the same file and a plain read of it; and
# reusing a valid index against building it. All in one run, with the file in the page cache.
set -euo pipefail
build=$(cd "${1:?build folder}" && pwd)
cli="$build/bin/framewright-cli"
dir="$build/bench-data"
mkdir -p "$dir"
video="$dir/video-120s.m2v"
if [ ! -f "$video" ]; then
  echo "generating $video (once)"
  ffmpeg -nostdin -y -v error -f lavfi -i testsrc2=size=720x576:rate=25 -t 120 \
    -c:v mpeg2video -b:v 8M -minrate 8M -maxrate 8M -bufsize 1835k -g 12 -bf 2 -pix_fmt yuv420p \
    -f mpeg2video "$video.partial"
  mv "$video.partial" "$video"
fi
echo "input: $(stat -c %s "$video") bytes"
json="$dir/video-index.json"
hyperfine -N --warmup 3 --runs 15 --export-json "$json" \
  -n build "$cli index --rebuild $video" \
  -n reuse "$cli index $video" \
  -n ffprobe "ffprobe -v error -select_streams v -show_entries packet=pos,flags -of csv $video" \
  -n read "cat $video" >/dev/null
python3 - "$json" <<'PY'
import json, sys
r = {x["command"]: x["mean"] for x in json.load(open(sys.argv[1]))["results"]}
print(f"index build  {r['build']*1000:8.1f} ms   (framewright-cli index --rebuild)")
print(f"index reuse  {r['reuse']*1000:8.1f} ms   (framewright-cli index, valid .frx; mostly process start)")
print(f"ffprobe      {r['ffprobe']*1000:8.1f} ms")
print(f"plain read   {r['read']*1000:8.1f} ms   (cat)")
print(f"build vs ffprobe: {r['ffprobe']/r['build']:.1f}x faster (target >= 3)")
print(f"build vs plain read: {r['build']/r['read']:.1f}x the time of a plain read")
PY
"$build/bin/video_index_bench" "$video" 10
