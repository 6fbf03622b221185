#!/usr/bin/env bash
# Transport streams: a DVB-like recording (MPEG-2 video at 6 Mbit/s, MPEG audio and AC-3, one
# program) of MINUTES minutes (default 4; MINUTES=120 for a two-hour recording) split into its
# video and both audio tracks by framewright-cli demux, against ffmpeg's stream copy of the same
# three PIDs into the same kinds of file, and against dd copying the input. Same durability on
# every side: framewright-cli syncs its outputs before it renames them, so ffmpeg's outputs and
# dd's copy are synced too before the clock stops. The input is in the page cache; outputs are new
# files in the build folder. The commands run in turn, round after round, and the medians of the
# rounds are compared. Every side runs on the same cores (CORES, default 0,1: the smallest
# machine the project builds on), so ffmpeg's threads do not get more of the machine than ours.
#   bench/transport.sh BUILD   (MINUTES=120 ROUNDS=5 bench/transport.sh build)
set -euo pipefail
build=$(cd "${1:?build folder}" && pwd)
minutes=${MINUTES:-4}
rounds=${ROUNDS:-7}
pin="taskset -c ${CORES:-0,1}"
cli="$build/bin/framewright-cli"
dir="$build/bench-data"
mkdir -p "$dir"
piece="$dir/dvb-2min.ts"
if [ ! -f "$piece" ]; then
  echo "generating $piece (once)"
  # Noise keeps the encoder at its bit rate, as broadcast pictures do.
  ffmpeg -nostdin -y -v error \
    -f lavfi -i "testsrc2=size=720x576:rate=25,noise=alls=10:allf=t+u" \
    -f lavfi -i "sine=frequency=440:sample_rate=48000" -f lavfi -i "sine=frequency=660:sample_rate=48000" -t 120 \
    -map 0:v -map 1:a -map 2:a -c:v mpeg2video -b:v 6000k -minrate 6000k -maxrate 6000k -bufsize 1835k -g 12 \
    -c:a:0 mp2 -b:a:0 256k -c:a:1 ac3 -b:a:1 448k -metadata:s:a:0 language=deu -metadata:s:a:1 language=eng \
    -f mpegts "$piece.partial"
  mv "$piece.partial" "$piece"
fi
# Longer recordings are the piece joined to itself, as a receiver joins recordings.
ts="$dir/dvb-${minutes}min.ts"
if [ ! -f "$ts" ]; then
  : >"$ts.partial"
  for ((m = 0; m < minutes; m += 2)); do cat "$piece" >>"$ts.partial"; done
  mv "$ts.partial" "$ts"
fi
size=$(stat -c %s "$ts")
echo "input: $size bytes ($minutes minutes)"
out="$dir/transport-out"
rm -rf "$out"
mkdir -p "$out"
cat "$ts" >/dev/null

ffcopy="ffmpeg -nostdin -y -v error -i $ts -map 0:i:0x100 -c copy -f mpeg2video $out/ff.m2v \
  -map 0:i:0x101 -c copy -f mp2 $out/ff.mpa -map 0:i:0x102 -c copy -f ac3 $out/ff.ac3"
python3 - "$rounds" "$size" "$out" <<PY
import os, statistics, subprocess, sys, time
rounds, size, out = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
def clean():
    for f in os.listdir(out):
        os.unlink(os.path.join(out, f))
commands = {
    "dd": "$pin dd if=$ts of=$out/copy bs=1M conv=fdatasync status=none",
    "demux": "$pin $cli demux -y --audio all -o $out/ours $ts >/dev/null",
    "ffmpeg": "$pin $ffcopy && $pin sync --data $out/ff.m2v $out/ff.mpa $out/ff.ac3",
}
times = {k: [] for k in commands}
for r in range(rounds + 1):  # the first round warms up
    for name, cmd in commands.items():
        clean()
        t = time.monotonic()
        subprocess.run(cmd, shell=True, check=True)
        if r:
            times[name].append(time.monotonic() - t)
m = {k: statistics.median(v) for k, v in times.items()}
mb = size / 1e6
for name, label in (("dd", "plain copy (dd, synced)"), ("demux", "framewright-cli demux"),
                    ("ffmpeg", "ffmpeg stream copy (synced)")):
    print(f"{label:30s} median {m[name]*1000:9.1f} ms  {mb/m[name]:7.0f} MB/s  "
          f"(min {min(times[name])*1000:.1f}, max {max(times[name])*1000:.1f})")
print(f"demux vs ffmpeg: {m['ffmpeg']/m['demux']:.2f}x faster; demux vs dd: {m['dd']/m['demux']:.2f} of the copy's speed")
PY
# The outputs of the last round are compared with ffmpeg's.
"$cli" demux -y --audio all -o "$out/ours" "$ts" >/dev/null
eval "$ffcopy"
cmp "$out/ours.m2v" "$out/ff.m2v" && cmp "$out/ours_a1_de.mpa" "$out/ff.mpa" && cmp "$out/ours_a2_en.ac3" "$out/ff.ac3" &&
  echo "outputs: identical to ffmpeg's"
rm -rf "$out"
