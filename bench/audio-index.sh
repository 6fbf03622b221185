#!/usr/bin/env bash
# Audio indexing: building the frame list and ".frx" index of a two-hour MPEG-1 Layer II file at
# 224 kbit/s from scratch, against ffprobe listing the packet positions of the same file, and
# reusing a valid index. All in one run, with the file in the page cache.
set -euo pipefail
build=$(cd "${1:?build folder}" && pwd)
cli="$build/bin/framewright-cli"
dir="$build/bench-data"
mkdir -p "$dir"
audio="$dir/audio-2h-224k.mp2"
if [ ! -f "$audio" ]; then
  echo "generating $audio (once)"
  ffmpeg -nostdin -y -v error -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=7200" -ac 2 \
    -c:a mp2 -b:a 224k -f mp2 "$audio.partial"
  mv "$audio.partial" "$audio"
fi
echo "input: $(stat -c %s "$audio") bytes"
json="$dir/audio-index.json"
hyperfine -N --warmup 2 --runs 10 --export-json "$json" \
  -n build "$cli index --rebuild $audio" \
  -n reuse "$cli index $audio" \
  -n ffprobe "ffprobe -v error -show_entries packet=pos -of csv $audio" >/dev/null
python3 - "$json" <<'PY'
import json, sys
r = {x["command"]: x["mean"] for x in json.load(open(sys.argv[1]))["results"]}
print(f"index build  {r['build']*1000:8.1f} ms   (framewright-cli index --rebuild)")
print(f"index reuse  {r['reuse']*1000:8.1f} ms   (framewright-cli index, valid .frx)")
print(f"ffprobe      {r['ffprobe']*1000:8.1f} ms   (ffprobe -show_entries packet=pos)")
print(f"build vs ffprobe: {r['ffprobe']/r['build']:.1f}x faster (target >= 5)")
PY
