#!/usr/bin/env bash
# Save Output Files from the window: three cut sequences of a long 8 Mbit/s PAL stream with AC-3
# audio (a ten-second clip repeated; MINUTES, default 20, sets its length), against cp of the same
# number of bytes in the same run (ROUNDS rounds, default 3). Targets: at least 0.7 of cp's
# speed, and the event loop's worst delays under 50 ms at the 99th percentile while the save runs.
# Disk: about 110 MB per minute of stream (the source, the peer's input and one output at a
# time), so MINUTES=120 needs some 13 GB free in the build folder.
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
minutes=${MINUTES:-20}
work="$build/bench-edits-save"
mkdir -p "$work"
video="$work/source-$minutes.m2v"
audio="$work/source-$minutes.ac3"
if [ ! -s "$video" ] || [ ! -s "$audio" ]; then
  need=$((minutes * 110 * 1024))
  free=$(df -Pk "$work" | awk 'NR == 2 { print $4 }')
  if [ "$free" -lt "$need" ]; then
    echo "edits-save: $((need / 1024 / 1024)) GB free needed in $work for MINUTES=$minutes, $((free / 1024 / 1024)) GB free" >&2
    exit 1
  fi
  ffmpeg -nostdin -y -v error -f lavfi -i testsrc2=size=720x576:rate=25 -t 10 -c:v mpeg2video -g 12 -bf 2 \
    -b:v 8M -minrate 8M -maxrate 8M -bufsize 1835k -aspect 4:3 -f mpeg2video "$work/clip.m2v"
  ffmpeg -nostdin -y -v error -f lavfi -i sine=frequency=440:sample_rate=48000 -t 10 -ac 2 -c:a ac3 -b:a 192k \
    -f ac3 "$work/clip.ac3"
  for i in $(seq $((minutes * 6))); do cat "$work/clip.m2v"; done > "$video.part"
  for i in $(seq $((minutes * 6))); do cat "$work/clip.ac3"; done > "$audio.part"
  mv "$video.part" "$video"
  mv "$audio.part" "$audio"
fi
data="$work/data"
mkdir -p "$data"
cp "$build"/bin/*.lng "$data/"
"$build/bin/edits_save_bench" "$data" "$video" "$audio" "$work" "${ROUNDS:-3}" | tee "$work/result.txt"
python3 - "$work/result.txt" <<'PY'
import sys
last = open(sys.argv[1]).read().split("\n")[-2].split()
ratio, p99 = float(last[1]), float(last[3])
ok = ratio >= 0.7 and p99 < 50
print(f"save speed / cp speed = {ratio:.2f} (target >= 0.70), event loop p99 {p99:.1f} ms (target < 50) "
      f"{'OK' if ok else 'BELOW TARGET'}")
sys.exit(0 if ok else 1)
PY
