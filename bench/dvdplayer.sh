#!/usr/bin/env bash
# The DVD player window playing the 30-second title of bench/dvd.sh's volume (PAL, AC-3) in real
# time on the offscreen platform, its sound on a sink that keeps the clock. Printed: pictures late
# or skipped (target none), and the processor time per 30 s of the title (target: at most mpv's)
# against two peers doing the same work on the same pinned cores: mpv playing the volume's title
# through its own DVD navigator (libdvdnav) with no window and no sound device (--vo=null
# --ao=null: it decodes and paces, it does not paint), and ffmpeg decoding the same title's video
# and audio at its own real-time pace (-re). Whole processes (CORES, default the first two this
# shell may use), each decoding with its own choice of threads on those cores (the player's decoder
# splits each picture's slices over them, as ffmpeg and mpv do by default), taken in turn, RUNS
# times (default 3), medians. PLAY_SECONDS (default 30)
# of the title each; the player also opens the volume and sits 0.7 s in its menu first. The
# physical limit beside them: the processor time of reading the title's bytes (cat).
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
vol="$build/bench-data/dvd/volume"
if [ ! -f "$vol/VIDEO_TS/VIDEO_TS.IFO" ]; then
  bash "$here/dvd.sh" "$build" >/dev/null
fi
seconds=${PLAY_SECONDS:-30}
seconds=$((seconds > 30 ? 30 : seconds))
runs=${RUNS:-3}
cores=${CORES:-$(python3 -c "import os; print(','.join(str(c) for c in sorted(os.sched_getaffinity(0))[:2]))")}
vob="$vol/VIDEO_TS/VTS_01_1.VOB"
cat "$vol"/VIDEO_TS/*.VOB >/dev/null
ours="$build/bin/dvdplayer_bench $vol/VIDEO_TS/VIDEO_TS.IFO $seconds"
taskset -c "$cores" $ours 2>/dev/null | sed 's/^/  ours: /'
json="$build/bench-data/dvd/dvdplayer.json"
mpv="mpv --no-config --really-quiet --vo=null --ao=null --dvd-device=$vol --length=$seconds dvd://0"
echo "whole processes on cores $cores, $seconds s of the title each:"
python3 "$here/support/interleave.py" --runs "$runs" --warmup 0 --pin "$cores" --json "$json" \
  "player=$ours 2>/dev/null" \
  "mpv=$mpv" \
  "ffmpeg=ffmpeg -nostdin -v fatal -re -i $vob -t $seconds -f null -" \
  "cat=cat $vob"
python3 - "$here/support" "$json" "$seconds" <<'PY'
import sys
sys.path.insert(0, sys.argv[1])
from interleave import load, median, ratio
r, seconds = load(sys.argv[2]), float(sys.argv[3])
per30 = 30.0 / seconds
for name in ("player", "mpv", "ffmpeg"):
    cpu = median(r, name, "cpu")
    print(f"  {name}: {cpu * per30:.2f} s cpu per 30 s of the title ({cpu / seconds:.3f} of one core)")
print(f"  player / mpv {ratio(r, 'player', 'mpv', 'cpu'):.2f}x (target <= 1); "
      f"player / ffmpeg -re {ratio(r, 'player', 'ffmpeg', 'cpu'):.2f}x; "
      f"limit: reading the title's bytes {median(r, 'cat', 'cpu') * 1000:.0f} ms cpu")
PY
