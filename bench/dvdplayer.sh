#!/usr/bin/env bash
# The DVD player window playing the 30-second title of bench/dvd.sh's volume (PAL, AC-3) in real
# time on the offscreen platform: pictures late or skipped (target none), processor time (target
# under one core, and as a ratio against ffmpeg decoding the same title's video and audio at its
# own real-time pace), and the time from opening the volume to its first picture.
set -euo pipefail
build=$(cd "${1:?build folder}" && pwd)
vol="$build/bench-data/dvd/volume"
if [ ! -f "$vol/VIDEO_TS/VIDEO_TS.IFO" ]; then
  bash "$(dirname "$0")/dvd.sh" "$build" >/dev/null
fi
cat "$vol"/VIDEO_TS/*.VOB >/dev/null
ours=$("$build/bin/dvdplayer_bench" "$vol/VIDEO_TS/VIDEO_TS.IFO" 30 2>/dev/null)
echo "$ours"
python3 - "$vol/VIDEO_TS/VTS_01_1.VOB" "$ours" <<'PY'
import resource, subprocess, sys
vob, ours = sys.argv[1], sys.argv[2]
subprocess.run(["ffmpeg", "-nostdin", "-v", "error", "-re", "-i", vob, "-t", "30", "-f", "null", "-"], check=True)
u = resource.getrusage(resource.RUSAGE_CHILDREN)
peer = (u.ru_utime + u.ru_stime) * 1000
fields = dict(line.split(" ", 1) for line in ours.splitlines())
cpu = float(fields["cpu"].split()[0])
wall = float(fields["cpu"].split()[3])
print(f"ffmpeg -re (decode only) cpu {peer:.0f} ms")
print(f"player: {cpu / wall:.2f} of one core (target < 1); {peer / cpu:.2f}x ffmpeg's cpu")
PY
