#!/usr/bin/env bash
# Demultiplexing: a two-minute DVD VOB (MPEG-2 video at 8 Mbit/s, AC-3 audio) split into its video
# and audio elementary files by framewright-cli demux (the DeMux library), against ffmpeg's stream
# copy of the same two streams into the same two kinds of file. Same run, input in the page cache,
# outputs written as new files to the build folder (each run starts with them removed: overwriting
# costs both tools alike, because ext4 flushes a file truncated and written again when it closes),
# and flushed to the disk by every side before it ends. Whole processes taken in turn (RUNS, default
# 7), medians. A flushed copy of the input shows what the disk allows.
set -euo pipefail
build=$(cd "${1:?build folder}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
cli="$build/bin/framewright-cli"
dir="$build/bench-data"
mkdir -p "$dir"
vob="$dir/dvd-2min-8M.vob"
if [ ! -f "$vob" ]; then
  echo "generating $vob (once)"
  # Noise keeps the encoder from coasting below the target bit rate.
  ffmpeg -nostdin -y -v error \
    -f lavfi -i "testsrc2=size=720x576:rate=25,noise=alls=10:allf=t+u" \
    -f lavfi -i "sine=frequency=440:sample_rate=48000" -t 120 \
    -target pal-dvd -b:v 8000k -minrate 8000k -maxrate 8000k -bufsize 1835k -c:a ac3 -b:a 448k \
    -f dvd "$vob.partial"
  mv "$vob.partial" "$vob"
fi
echo "input: $(stat -c %s "$vob") bytes"
out="$dir/demux-out"
mkdir -p "$out"
json="$dir/demux.json"
cat "$vob" >/dev/null
# The same durability on every side: the demultiplexer flushes its outputs to the disk before it
# ends, so the copy and ffmpeg's outputs are flushed too (dd conv=fdatasync, sync --data). Every
# side runs on the same cores (CORES, default 0,1), so ffmpeg's threads get no more of the machine.
pin="taskset -c ${CORES:-0,1}"
python3 "$here/support/interleave.py" --runs "${RUNS:-7}" --json "$json" \
  --prepare "rm -f $out/ours.m2v $out/ours.ac3 $out/ff.m2v $out/ff.ac3 $out/copy" \
  "copy=$pin dd if=$vob of=$out/copy bs=1M conv=fdatasync status=none" \
  "demux=$pin $cli demux -o $out/ours $vob" \
  "ffmpeg=$pin ffmpeg -nostdin -y -v error -i $vob -map 0:v -c copy -f mpeg2video $out/ff.m2v -map 0:a -c copy -f ac3 $out/ff.ac3 && $pin sync --data $out/ff.m2v $out/ff.ac3"
"$cli" demux -o "$out/ours" "$vob" >/dev/null
ffmpeg -nostdin -y -v fatal -i "$vob" -map 0:v -c copy -f mpeg2video "$out/ff.m2v" -map 0:a -c copy -f ac3 "$out/ff.ac3"
cmp "$out/ours.m2v" "$out/ff.m2v" && cmp "$out/ours.ac3" "$out/ff.ac3" && echo "outputs: identical to ffmpeg's"
python3 - "$here/support" "$json" <<'PY'
import sys
sys.path.insert(0, sys.argv[1])
from interleave import load, median, ratio
r = load(sys.argv[2])
print(f"demux vs ffmpeg: {ratio(r, 'ffmpeg', 'demux'):.2f}x faster (target >= 2); "
      f"limit: a flushed copy of the input {median(r, 'copy')*1000:.1f} ms, demux {ratio(r, 'demux', 'copy'):.2f}x its time")
PY
rm -rf "$out"
