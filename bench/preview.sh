#!/usr/bin/env bash
# Frame display against ffmpeg on a two-minute 720x576 MPEG-2 stream (index built once, reused):
#  (a) 100 random frames through ShowFrame vs ffmpeg -ss T -frames:v 1 for the same frames,
#  (b) stepping through the whole stream vs ffmpeg decoding to null,
#  (c) the first black frame near the end vs ffmpeg's blackdetect.
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
dir="$build/bench-preview"
mkdir -p "$dir"
video="$dir/two-minutes.m2v"
if [ ! -f "$video" ]; then
  # Black only from 1:50 to 1:52.
  ffmpeg -nostdin -y -v error -f lavfi -i "testsrc2=size=720x576:rate=25" -t 120 \
    -vf "drawbox=c=black:t=fill:enable='between(t,110,111.99)'" \
    -c:v mpeg2video -b:v 6M -maxrate 8M -bufsize 1835k -g 12 -bf 2 -aspect 4:3 -f mpeg2video "$video"
fi
tool="$build/bin/preview_bench"
"$build/bin/framewright-cli" index "$video" > /dev/null
frames=$("$build/bin/framewright-cli" frames "$video" | wc -l)
picks=$(python3 -c "import random; random.seed(6); print(' '.join(str(random.randrange($frames)) for _ in range(100)))")

ratio() { python3 -c "print(f'{$1/$2:.2f}')"; }

# (a)
ours=$("$tool" "$video" random $picks | cut -d' ' -f1)
start=$(date +%s.%N)
for f in $picks; do
  t=$(python3 -c "print($f/25)")
  ffmpeg -nostdin -v error -ss "$t" -i "$video" -frames:v 1 -f null - 
done
peer=$(python3 -c "import time; print(time.time() - $start)")
echo "(a) 100 random frames: ShowFrame ${ours}s, ffmpeg -ss ${peer}s: $(ratio "$peer" "$ours")x faster per frame (target >= 3)"

# (b) and (c) are short: three runs of each side, taken in turn, and the median of each, so a
# moment of load elsewhere on the machine does not decide the ratio.
median() { python3 -c "import sys, statistics; print(statistics.median(float(x) for x in sys.argv[1:]))" "$@"; }
timed() { local start; start=$(date +%s.%N); "$@"; python3 -c "import time; print(time.time() - $start)"; }

# (b)
o=(); p=()
for _ in 1 2 3; do
  o+=("$("$tool" "$video" step | cut -d' ' -f1)")
  p+=("$(timed ffmpeg -nostdin -v error -i "$video" -f null -)")
done
ours=$(median "${o[@]}"); peer=$(median "${p[@]}")
echo "(b) stepping through $frames frames: ${ours}s, ffmpeg to null ${peer}s: $(ratio "$peer" "$ours") of ffmpeg's speed (target >= 0.8)"

# (c)
o=(); p=()
for _ in 1 2 3; do
  read -r t found < <("$tool" "$video" black)
  o+=("$t")
  p+=("$(timed ffmpeg -nostdin -v error -i "$video" -vf blackdetect=d=0.04 -f null -)")
done
ours=$(median "${o[@]}"); peer=$(median "${p[@]}")
echo "(c) first black frame ($found): search ${ours}s, ffmpeg blackdetect ${peer}s: $(ratio "$peer" "$ours")x faster (target >= 5)"
