#!/usr/bin/env bash
# Frame display against libavcodec on a two-minute 720x576 MPEG-2 stream (index built once, reused),
# both sides pinned to the same core (CORE, default the first this shell may use), decoding on one
# thread, every picture converted to 32-bit BGR at the display size (496x279), RUNS rounds (default
# 3) taken in turn, medians:
#  (a) 100 random frames: ShowFrame against libavformat's seek and libavcodec decoding the same
#      frames as `ffmpeg -ss T -frames:v 1` does (preview_peer), both in one process, timed from
#      the file opened to the last frame;
#  (b) stepping through the whole stream against ffmpeg decoding and converting every frame, whole
#      processes;
#  (c) the first black frame near the end against ffmpeg's blackdetect over the same I-frames
#      (-skip_frame nokey; ours looks at I-frames only), whole processes.
#  (d) a sustained run: stepping through the whole stream on four cores (CORES4, default the first
#      four this shell may use) against `ffmpeg -threads 4` decoding it to nothing, whole processes.
# The physical limit beside them: cat of the stream.
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
dir="$build/bench-preview"
mkdir -p "$dir"
video="$dir/two-minutes.m2v"
if [ ! -f "$video" ]; then
  # Black only from 1:50 to 1:52.
  ffmpeg -nostdin -y -v error -f lavfi -i "testsrc2=size=720x576:rate=25" -t 120 \
    -vf "drawbox=c=black:t=fill:enable='between(t,110,111.99)'" \
    -c:v mpeg2video -b:v 6M -maxrate 8M -bufsize 1835k -g 12 -bf 2 -aspect 4:3 -f mpeg2video "$video.partial"
  mv "$video.partial" "$video"
fi
tool="$build/bin/preview_bench"
peer="$build/bin/preview_peer"
core=${CORE:-$(python3 -c "import os; print(min(os.sched_getaffinity(0)))")}
runs=${RUNS:-3}
pin="taskset -c $core"
"$build/bin/framewright-cli" index "$video" > /dev/null
frames=$("$build/bin/framewright-cli" frames "$video" | wc -l)
picks=$(python3 -c "import random; random.seed(6); print(' '.join(str(random.randrange($frames)) for _ in range(100)))")
cat "$video" >/dev/null
median() { python3 -c "import sys, statistics; print(statistics.median(float(x) for x in sys.argv[1:]))" "$@"; }
ratio() { python3 -c "print(f'{$1/$2:.2f}')"; }

# (a)
o=(); p=()
for _ in $(seq "$runs"); do
  o+=("$($pin "$tool" "$video" random $picks | cut -d' ' -f1)")
  p+=("$($pin "$peer" "$video" 496 279 $picks | cut -d' ' -f1)")
done
ours=$(median "${o[@]}"); theirs=$(median "${p[@]}")
echo "(a) 100 random frames on core $core: ShowFrame ${ours}s, libavcodec seeking as ffmpeg -ss ${theirs}s: $(ratio "$theirs" "$ours")x faster (target >= 3)"

# (b) and (c)
json="$dir/preview.json"
python3 "$here/support/interleave.py" --runs "$runs" --pin "$core" --json "$json" \
  "step=$tool $video step" \
  "ffmpeg-step=ffmpeg -nostdin -v error -threads 1 -i $video -vf scale=496:279:flags=bicubic,format=bgra -f null -" \
  "black=$tool $video black" \
  "ffmpeg-black=ffmpeg -nostdin -v error -threads 1 -skip_frame nokey -i $video -vf blackdetect=d=0 -f null -" \
  "cat=cat $video"
read -r _ found < <("$tool" "$video" black)
python3 - "$here/support" "$json" "$frames" "$found" <<'PY'
import sys
sys.path.insert(0, sys.argv[1])
from interleave import load, median, ratio
r, frames, found = load(sys.argv[2]), sys.argv[3], sys.argv[4]
limit = f"limit: cat of the stream {median(r, 'cat')*1000:.1f} ms"
print(f"(b) stepping through {frames} frames: {ratio(r, 'ffmpeg-step', 'step'):.2f} of ffmpeg's speed (target >= 0.8); {limit}")
print(f"(c) first black frame ({found}): {ratio(r, 'ffmpeg-black', 'black'):.2f}x faster than blackdetect over the I-frames "
      f"(target >= 5); {limit}")
PY

# (d)
cores4=${CORES4:-$(python3 -c "import os; print(','.join(str(c) for c in sorted(os.sched_getaffinity(0))[:4]))")}
python3 "$here/support/interleave.py" --runs "$runs" --pin "$cores4" --json "$dir/sustained.json" \
  "step=$tool $video step" \
  "ffmpeg-4=ffmpeg -nostdin -v error -threads 4 -i $video -f null -" \
  "cat=cat $video"
python3 - "$here/support" "$dir/sustained.json" "$frames" "$cores4" <<'PY'
import sys
sys.path.insert(0, sys.argv[1])
from interleave import load, median, ratio
r, frames, cores = load(sys.argv[2]), sys.argv[3], sys.argv[4]
print(f"(d) a sustained run of {frames} frames on cores {cores}: {ratio(r, 'ffmpeg-4', 'step'):.2f} of the speed of "
      f"ffmpeg -threads 4 (target >= 1), ours converting every picture to 32 bits; "
      f"limit: cat of the stream {median(r, 'cat')*1000:.1f} ms")
PY
