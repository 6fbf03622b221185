#!/usr/bin/env bash
# Opening a project of a two-hour 720x576 video with 50 chapter points (index valid, every
# chapter picture captured again), beside ffmpeg decoding as many I-frames in a row (no seeking,
# no index), both whole processes. Target: under 1 s.
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
dir="$build/bench-project"
mkdir -p "$dir"
video="$dir/two-hours.m2v"
if [ ! -f "$video" ]; then
  # One minute of closed GOPs, repeated: 180000 frames in 120 sequences.
  ffmpeg -nostdin -y -v error -f lavfi -i "testsrc2=size=180x144:rate=25" -t 60 -vf scale=720:576 \
    -c:v mpeg2video -qscale:v 31 -g 12 -bf 2 -flags +cgop -sc_threshold 1000000000 -aspect 16:9 \
    -f mpeg2video "$dir/one-minute.m2v"
  for _ in $(seq 120); do cat "$dir/one-minute.m2v"; done > "$video.part"
  mv "$video.part" "$video"
  rm -f "$dir/one-minute.m2v"
fi
"$build/bin/framewright-cli" index "$video" > /dev/null
project="$dir/two-hours.pjz"
{
  printf '%s\r\n[NoAudio]\r\n[NoSubtitles]\r\n0\r\n50\r\n' "$video"
  for k in $(seq 50); do printf '%d\r\n' $((k * 3528)); done
  printf '0\r\n'
} > "$project"

read -r ours cpu chapters < <("$build/bin/project_open_bench" "$project" 3)
echo "project open in one process: $chapters chapters with pictures in ${ours}s (${cpu}s processor time; target < 1 s)"
# Whole processes: opening the project once against ffmpeg decoding as many I-frames in a row
# (no seeking, no index), in turn, medians; the limit beside them is reading the index.
json="$dir/project.json"
python3 "$here/support/interleave.py" --runs "${RUNS:-5}" --json "$json" \
  "ours=$build/bin/project_open_bench $project 1" \
  "ffmpeg=ffmpeg -nostdin -v error -threads 1 -skip_frame nokey -i $video -frames:v 52 -f null -" \
  "cat-index=cat ${video%.m2v}.frx"
python3 - "$here/support" "$json" <<'PY'
import sys
sys.path.insert(0, sys.argv[1])
from interleave import load, median, ratio
r = load(sys.argv[2])
print(f"project open / ffmpeg decoding the I-frames in a row: {ratio(r, 'ours', 'ffmpeg'):.2f}x its time; "
      f"limit: cat of the index {median(r, 'cat-index')*1000:.1f} ms")
PY
