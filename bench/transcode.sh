#!/usr/bin/env bash
# MPEG-1 to MPEG-2 conversion speed: a two-minute 352x288 MPEG-1 clip converted to 720x576 MPEG-2 at
# 6000 kbit/s by framewright-cli transcode (job file, framewright-encode), against ffmpeg with the same
# codec settings (scaler, constant bit rate and buffer, GOP of 15 with two B-pictures, closed GOPs,
# interlaced coding, Main Profile at Main Level, the job's quantiser matrices, every source picture
# once: without -fps_mode passthrough ffmpeg encodes the first picture twice) in the same run.
# Both whole processes, pinned to the same cores (CORES, default the first four this shell may
# use), taken in turn (BENCH_RUNS, default 3), medians; both outputs flushed to the disk. Then the
# quality of both outputs (PSNR against the source scaled the same way) beside their sizes.
# Target: at least the speed of ffmpeg, with quality per bit no worse.
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
cli="$build/bin/framewright-cli"
work="$build/bench-transcode"
mkdir -p "$work"
clip="$work/clip.m1v"
if [ ! -s "$clip" ]; then
  ffmpeg -nostdin -y -v error -f lavfi -i testsrc2=size=352x288:rate=25 -t 120 -c:v mpeg1video -b:v 1150k \
    -g 12 -bf 2 -aspect 4:3 -f mpeg1video "$clip.part"
  mv "$clip.part" "$clip"
fi
intra=8,16,19,22,26,27,29,34,16,16,22,24,27,29,34,37,19,22,26,27,29,34,34,38,22,22,26,27,29,34,37,40,22,26,27,29,32,35,40,48,26,27,29,32,35,40,48,58,26,27,29,34,38,46,56,69,27,29,35,38,46,56,69,83
inter=16,17,18,19,20,21,22,23,17,18,19,20,21,22,23,24,18,19,20,21,22,23,24,25,19,20,21,22,23,24,26,27,20,21,22,23,25,26,27,28,21,22,23,24,26,27,28,30,22,23,24,26,27,28,30,31,23,24,25,27,28,30,31,33
ours="$cli transcode $clip -o $work/ours.m2v --size 720 --bitrate 6000"
theirs="ffmpeg -nostdin -y -v error -i $clip -fps_mode passthrough -vf scale=720:576:flags=bicubic -c:v mpeg2video -b:v 6000k \
-minrate 6000k -maxrate 6000k -bufsize 1835008 -g 15 -bf 2 -flags +cgop+ildct+ilme -mpv_flags +strict_gop \
-sc_threshold 1000000000 -profile:v 4 -level:v 8 -video_format pal -intra_matrix $intra -inter_matrix $inter \
-aspect 4:3 -top 1 -f mpeg2video $work/theirs.m2v"
cores=${CORES:-$(python3 -c "import os; print(','.join(str(c) for c in sorted(os.sched_getaffinity(0))[:4]))")}
# The same durability: ffmpeg's output is flushed as ours is before it takes its name.
json="$work/result.json"
echo "whole processes on cores $cores (both encoders pinned there), in turn:"
python3 "$here/support/interleave.py" --runs "${BENCH_RUNS:-3}" --warmup 0 --pin "$cores" --json "$json" \
  --prepare "rm -f $work/ours.m2v $work/theirs.m2v" \
  "framewright=$ours" "ffmpeg=$theirs && sync --data $work/theirs.m2v"
# The last run was ffmpeg's: its output stands for both (same rate, same frames).
bytes=$(stat -c %s "$work/theirs.m2v")
head -c "$bytes" /dev/urandom > "$work/same.bin"
python3 "$here/support/interleave.py" --runs "${BENCH_RUNS:-3}" --warmup 1 --pin "$cores" --json "$work/copy.json" \
  --prepare "rm -f $work/copy.bin" "copy=cp $work/same.bin $work/copy.bin && sync --data $work/copy.bin" >/dev/null
frames=$(ffprobe -v error -select_streams v:0 -count_packets -show_entries stream=nb_read_packets -of csv=p=0 \
  "$work/theirs.m2v")
# Quality per bit: both outputs (ours made once more, untimed) against the source scaled as both scale
# it, picture by picture in order.
rm -f "$work/ours.m2v"
$ours >/dev/null
psnr() {
  ffmpeg -nostdin -v info -i "$1" -i "$clip" \
    -lavfi "[1:v]setpts=N/25/TB,scale=720:576:flags=bicubic[ref];[0:v]setpts=N/25/TB[out];[out][ref]psnr" -f null - 2>&1 |
    sed -n 's/.*PSNR y:.* average:\([0-9.inf]*\).*/\1/p' | tail -1
}
echo "quality: framewright $(psnr "$work/ours.m2v") dB in $(stat -c %s "$work/ours.m2v") bytes, ffmpeg $(psnr "$work/theirs.m2v") dB in $(stat -c %s "$work/theirs.m2v") bytes (PSNR against the scaled source)"
python3 - "$here/support" "$json" "$work/copy.json" "$frames" <<'PY'
import sys
sys.path.insert(0, sys.argv[1])
from interleave import load, median, ratio
r, copy = load(sys.argv[2]), load(sys.argv[3])
frames = int(sys.argv[4].strip().rstrip(','))
for name in ("framewright", "ffmpeg"):
    print(f"{name:12s} {median(r, name):.2f} s for {frames} frames ({frames / median(r, name):.0f} frames/s)")
speed = ratio(r, "ffmpeg", "framewright")
print(f"transcode speed / ffmpeg speed = {speed:.2f} (target >= 1.00) {'OK' if speed >= 1.0 else 'BELOW TARGET'}; "
      f"limit: a flushed copy of the output's bytes {median(copy, 'copy')*1000:.0f} ms")
sys.exit(0 if speed >= 1.0 else 1)
PY
