#!/usr/bin/env bash
# Cutting speed: three segments kept out of a two-minute 8 Mbit/s PAL stream with its AC-3 audio,
# against cp of the same number of bytes in the same run. Target: at least half the speed of cp.
# Both sides put their data on the disk before they end: the cut outputs are flushed before they
# take their names, so the copy is flushed as well. Whole processes in turn (RUNS, default 7), medians.
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
cli="$build/bin/framewright-cli"
work="$build/bench-cut"
mkdir -p "$work"
video="$work/source.m2v"
audio="$work/source.ac3"
if [ ! -s "$video" ]; then
  ffmpeg -nostdin -y -v error -f lavfi -i testsrc2=size=720x576:rate=25 -t 120 -c:v mpeg2video -g 12 -bf 2 \
    -b:v 8M -minrate 8M -maxrate 8M -bufsize 1835k -aspect 4:3 -f mpeg2video "$video.part"
  mv "$video.part" "$video"
fi
if [ ! -s "$audio" ]; then
  ffmpeg -nostdin -y -v error -f lavfi -i sine=frequency=440:sample_rate=48000 -t 120 -ac 2 -c:a ac3 -b:a 192k \
    -f ac3 "$audio.part"
  mv "$audio.part" "$audio"
fi
out="$work/out.m2v"
cut_cmd="$cli cut --scenes -y -o $out $video $audio 250-1000 1300-2000 2200-2900"
# One run first: the indexes are built here, and the sizes of the outputs are known.
$cut_cmd > /dev/null
bytes=$(( $(stat -c %s "$out") + $(stat -c %s "$work/out.ac3") ))
head -c "$bytes" "$video" > "$work/same.bin"
python3 "$here/support/interleave.py" --runs "${RUNS:-7}" --json "$work/result.json" \
  "cut=$cut_cmd" "cp=cp $work/same.bin $work/copy.bin && sync --data $work/copy.bin" > "$work/times.txt"
python3 - "$here/support" "$work/result.json" "$bytes" <<'PY'
import sys
sys.path.insert(0, sys.argv[1])
from interleave import load, median, ratio
r = load(sys.argv[2])
mb = int(sys.argv[3]) / 1e6
cut, cp = median(r, "cut"), median(r, "cp")
print(f"cut: {cut*1000:.1f} ms for {mb:.1f} MB ({mb/cut:.0f} MB/s)")
print(f"cp:  {cp*1000:.1f} ms for {mb:.1f} MB ({mb/cp:.0f} MB/s) (the limit: a flushed copy of the same bytes)")
speed = ratio(r, "cp", "cut")
print(f"cut speed / cp speed = {speed:.2f} (target >= 0.50) {'OK' if speed >= 0.5 else 'BELOW TARGET'}")
sys.exit(0 if speed >= 0.5 else 1)
PY
