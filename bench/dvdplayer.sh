#!/usr/bin/env bash
# The DVD player window playing the 30-second title of bench/dvd.sh's volume (PAL, AC-3) in real
# time on the offscreen platform: pictures late or skipped (target none), processor time (target
# well under one core) against ffmpeg decoding the same title's video and audio at its own
# real-time pace (-re), and the time from opening the volume to its first picture. Both sides are
# whole processes pinned to the same cores (CORES, default the first two this shell may use),
# decoding on one thread (ffmpeg -threads 1, as the player's decoder does), taken in turn, RUNS
# times (default 3), medians. PLAY_SECONDS (default 10, at most 30) of the title are played by each. The physical
# limit beside them: the processor time of reading the title's bytes (cat).
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
vol="$build/bench-data/dvd/volume"
if [ ! -f "$vol/VIDEO_TS/VIDEO_TS.IFO" ]; then
  bash "$here/dvd.sh" "$build" >/dev/null
fi
seconds=${PLAY_SECONDS:-10}
seconds=$((seconds > 30 ? 30 : seconds))
runs=${RUNS:-3}
cores=${CORES:-$(python3 -c "import os; print(','.join(str(c) for c in sorted(os.sched_getaffinity(0))[:2]))")}
vob="$vol/VIDEO_TS/VTS_01_1.VOB"
cat "$vol"/VIDEO_TS/*.VOB >/dev/null
ours="$build/bin/dvdplayer_bench $vol/VIDEO_TS/VIDEO_TS.IFO $seconds"
taskset -c "$cores" $ours 2>/dev/null | sed 's/^/  ours: /'
json="$build/bench-data/dvd/dvdplayer.json"
echo "whole processes on cores $cores, $seconds s of the title each:"
python3 "$here/support/interleave.py" --runs "$runs" --warmup 0 --pin "$cores" --json "$json" \
  "player=$ours 2>/dev/null" \
  "ffmpeg=ffmpeg -nostdin -v fatal -threads 1 -re -i $vob -t $seconds -f null -" \
  "cat=cat $vob"
python3 - "$here/support" "$json" "$seconds" <<'PY'
import sys
sys.path.insert(0, sys.argv[1])
from interleave import load, median, ratio
r, seconds = load(sys.argv[2]), float(sys.argv[3])
cpu = median(r, "player", "cpu")
print(f"  player: {cpu / seconds:.2f} of one core (target < 1; includes its start and 0.7 s of the menu); "
      f"player cpu / ffmpeg cpu {ratio(r, 'player', 'ffmpeg', 'cpu'):.2f}x; "
      f"limit: reading the title's bytes {median(r, 'cat', 'cpu')*1000:.0f} ms cpu")
PY
