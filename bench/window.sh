#!/usr/bin/env bash
# The window on a two-hour 352x288 MPEG-2 stream (a ten-second clip repeated 720 times, 180000
# frames): start to first shown window against a bare window, indexing from scratch with the
# event loop's worst delays (target: p99 under 50 ms), and reopening with a valid index until frame
# 0 is shown (target: under 1 s).
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
dir="$build/bench-window"
mkdir -p "$dir"
video="$dir/two-hours.m2v"
if [ ! -f "$video" ]; then
  ffmpeg -nostdin -y -v error -f lavfi -i "testsrc2=size=352x288:rate=25" -t 10 \
    -c:v mpeg2video -b:v 300k -g 12 -bf 2 -aspect 4:3 -f mpeg2video "$dir/ten-seconds.m2v"
  for i in $(seq 720); do cat "$dir/ten-seconds.m2v"; done > "$video.partial"
  mv "$video.partial" "$video"
fi
data="$dir/data"
mkdir -p "$data"
cp "$build"/bin/*.lng "$data/"
"$build/bin/window_bench" "$data" "$video"
# The physical limit beside the indexing figure: reading the same file (median of three, warm).
python3 - "$video" <<'PY'
import statistics, subprocess, sys, time
runs = []
for _ in range(3):
    start = time.perf_counter()
    subprocess.run(["cat", sys.argv[1]], stdout=subprocess.DEVNULL, check=True)
    runs.append(time.perf_counter() - start)
print(f"limit: cat of the video {statistics.median(runs)*1000:.1f} ms (beside the index figure above)")
PY
