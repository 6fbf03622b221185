#!/usr/bin/env bash
# Frame-exact cutting speed: three segments marked off the GOP boundaries of a long PAL stream
# (MINUTES, default 120: a five-minute piece of 720x576 at 5 Mbit/s repeated, open GOPs of 12),
# cut frame-exact against the GOP-boundary cut of the same ranges (the extra work is the pictures
# encoded again at the six joins; target: at most 1.5 times the GOP cut's time) and against
# ffmpeg re-encoding the same segments at the same rate. The limit beside them: a flushed copy of
# the frame-exact output's bytes. Every output is on the disk before its process ends. Whole
# processes in turn on the same pinned cores (CORES, default 0,1), RUNS rounds (default 5), medians.
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
cli="$build/bin/framewright-cli"
work="$build/bench-exact-cut"
minutes=${MINUTES:-120}
cores=${CORES:-0,1}
mkdir -p "$work"
piece="$work/piece.m2v"
video="$work/source-$minutes.m2v"
if [ ! -s "$piece" ]; then
  ffmpeg -nostdin -y -v error -f lavfi -i testsrc2=size=720x576:rate=25 -t 300 -c:v mpeg2video -g 12 -bf 2 \
    -b:v 5M -maxrate 9M -bufsize 1835k -aspect 4:3 -f mpeg2video "$piece.part"
  mv "$piece.part" "$piece"
fi
if [ ! -s "$video" ]; then
  # ffmpeg's elementary stream has no end code, and its first GOP is closed: the copies join.
  for _ in $(seq $(( (minutes + 4) / 5 ))); do cat "$piece"; done > "$video.part"
  mv "$video.part" "$video"
fi
# Three segments of two minutes (a tenth of a shorter stream) in the first, middle and last part
# of the stream, each starting and ending on a B picture (I pictures every 12 frames from 0).
frames=$(( minutes * 60 * 25 ))
length=$(( frames / 10 < 3000 ? frames / 10 : 3000 ))
seg() { local a=$(( $1 / 12 * 12 + 5 )); echo "$a-$(( a + length + 2 ))"; }
ranges="$(seg $(( frames / 10 ))) $(seg $(( frames / 2 ))) $(seg $(( frames * 8 / 10 )))"
pin="taskset -c $cores"
gop_cmd="$pin $cli cut --scenes -y -o $work/gop.m2v $video $ranges"
exact_cmd="$pin $cli cut --scenes --exact -y -o $work/exact.m2v $video $ranges"
# ffmpeg: each segment sought to (accurately, decoding from the GOP before it) and encoded again.
ff_inputs="" ; ff_links=""; n=0
for r in $ranges; do
  a=${r%-*}; b=${r#*-}
  ff_inputs="$ff_inputs -ss $(python3 -c "print($a/25)") -t $(python3 -c "print(($b-$a+1)/25)") -i $video"
  ff_links="$ff_links[$n:v]"; n=$((n + 1))
done
ff_cmd="$pin ffmpeg -nostdin -y -v error$ff_inputs -filter_complex '${ff_links}concat=n=3:v=1[v]' -map '[v]' -c:v mpeg2video \
-g 12 -bf 2 -b:v 5M -maxrate 9M -bufsize 1835k -f mpeg2video $work/ffmpeg.m2v && $pin sync --data $work/ffmpeg.m2v"
# One run first: the index is built here, and the size of the output is known.
$exact_cmd --json > "$work/exact.json"
bytes=$(stat -c %s "$work/exact.m2v")
head -c "$bytes" "$video" > "$work/same.bin"
python3 "$here/support/interleave.py" --runs "${RUNS:-5}" --json "$work/result.json" \
  "gop=$gop_cmd" "exact=$exact_cmd" "ffmpeg=$ff_cmd" \
  "copy=$pin sh -c 'cp $work/same.bin $work/copy.bin && sync --data $work/copy.bin'" > "$work/times.txt"
cat "$work/times.txt"
python3 - "$here/support" "$work/result.json" "$bytes" "$work/exact.json" <<'PY'
import json, sys
sys.path.insert(0, sys.argv[1])
from interleave import load, median, ratio
r = load(sys.argv[2])
mb = int(sys.argv[3]) / 1e6
joins = json.load(open(sys.argv[4]))["joins"]
encoded = sum(j["frames"] for j in joins)
print(f"joins: {len(joins)}, {encoded} pictures encoded again, PSNR {min(j['psnr'] for j in joins):.1f} dB at worst")
for name in ("gop", "exact", "ffmpeg", "copy"):
    print(f"{name:7s} {median(r, name)*1000:9.1f} ms")
print(f"copy of the {mb:.0f} MB output (the limit): {mb/median(r, 'copy'):.0f} MB/s")
vs_gop = ratio(r, "exact", "gop")
vs_ff = ratio(r, "ffmpeg", "exact")
print(f"exact / GOP cut = {vs_gop:.2f} (target <= 1.50) {'OK' if vs_gop <= 1.5 else 'ABOVE TARGET'}")
print(f"ffmpeg re-encoding the segments / exact = {vs_ff:.1f}")
sys.exit(0 if vs_gop <= 1.5 else 1)
PY
