#!/usr/bin/env bash
# Opening a project of a two-hour 720x576 video with 50 chapter points (index valid, every
# chapter picture captured again), beside ffmpeg decoding as many I-frames in a row (no seeking,
# no index). Target: under 1 s.
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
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
# The peer: ffmpeg decoding as many I-frames, one after the other, without seeking or indexing.
peer=$(python3 - "$video" <<'PY'
import statistics, subprocess, sys, time
runs = []
for _ in range(3):
    start = time.time()
    subprocess.run(["ffmpeg", "-nostdin", "-v", "error", "-skip_frame", "nokey", "-i", sys.argv[1],
                    "-frames:v", "52", "-f", "null", "-"], check=True)
    runs.append(time.time() - start)
print(f"{statistics.median(runs):.3f}")
PY
)
echo "project open: $chapters chapters with pictures in ${ours}s (${cpu}s processor time; target < 1 s); ffmpeg decoding $chapters I-frames in a row ${peer}s: $(python3 -c "print(f'{$ours/$peer:.2f}')")x its time"
