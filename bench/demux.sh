#!/usr/bin/env bash
# Demultiplexing: a two-minute DVD VOB (MPEG-2 video at 8 Mbit/s, AC-3 audio) split into its video
# and audio elementary files by framewright-cli demux (the DeMux library), against ffmpeg's stream
# copy of the same two streams into the same two kinds of file. Same run, input in the page cache,
# outputs written as new files to the build folder (each run starts with them removed: overwriting
# costs both tools alike, because ext4 flushes a file truncated and written again when it closes).
# A plain copy of the input shows what the disk allows.
set -euo pipefail
build=$(cd "${1:?build folder}" && pwd)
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
hyperfine -N --warmup 2 --runs 10 --export-json "$json" \
  --prepare "rm -f $out/ours.m2v $out/ours.ac3 $out/ff.m2v $out/ff.ac3 $out/copy" \
  -n copy "dd if=$vob of=$out/copy bs=1M status=none" \
  -n demux "$cli demux -o $out/ours $vob" \
  -n ffmpeg "ffmpeg -nostdin -y -v error -i $vob -map 0:v -c copy -f mpeg2video $out/ff.m2v -map 0:a -c copy -f ac3 $out/ff.ac3" \
  >/dev/null 2>&1
"$cli" demux -o "$out/ours" "$vob" >/dev/null
ffmpeg -nostdin -y -v fatal -i "$vob" -map 0:v -c copy -f mpeg2video "$out/ff.m2v" -map 0:a -c copy -f ac3 "$out/ff.ac3"
cmp "$out/ours.m2v" "$out/ff.m2v" && cmp "$out/ours.ac3" "$out/ff.ac3" && echo "outputs: identical to ffmpeg's"
python3 - "$json" <<'PY'
import json, sys
r = {x["command"]: x["mean"] for x in json.load(open(sys.argv[1]))["results"]}
print(f"plain copy (dd)       {r['copy']*1000:8.1f} ms")
print(f"framewright-cli demux {r['demux']*1000:8.1f} ms")
print(f"ffmpeg stream copy    {r['ffmpeg']*1000:8.1f} ms")
print(f"demux vs ffmpeg: {r['ffmpeg']/r['demux']:.1f}x faster (target >= 2)")
PY
rm -rf "$out"
