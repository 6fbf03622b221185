#!/usr/bin/env bash
# Audio indexing: building the frame list and ".frx" index of a two-hour MPEG-1 Layer II file at
# 224 kbit/s from scratch, against ffprobe listing the packet positions of the same file, and
# reusing a valid index. All in one run, with the file in the page cache; whole processes in turn
# (RUNS, default 7), medians, beside cat of the same file (and of the index for the reuse).
set -euo pipefail
build=$(cd "${1:?build folder}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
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
"$cli" index --rebuild "$audio" >/dev/null
index="$audio.frx"
cat "$audio" >/dev/null
python3 "$here/support/interleave.py" --runs "${RUNS:-7}" --json "$json" \
  "build=$cli index --rebuild $audio" \
  "reuse=$cli index $audio" \
  "ffprobe=ffprobe -v error -show_entries packet=pos -of csv $audio" \
  "cat=cat $audio" "cat-index=cat $index"
python3 - "$here/support" "$json" <<'PY'
import sys
sys.path.insert(0, sys.argv[1])
from interleave import load, median, ratio
r = load(sys.argv[2])
print(f"build vs ffprobe: {ratio(r, 'ffprobe', 'build'):.1f}x faster (target >= 5); "
      f"build {ratio(r, 'build', 'cat'):.2f}x the limit, cat of the file {median(r, 'cat')*1000:.1f} ms")
print(f"reuse {median(r, 'reuse')*1000:.1f} ms against the limit, cat of the index {median(r, 'cat-index')*1000:.1f} ms")
PY
