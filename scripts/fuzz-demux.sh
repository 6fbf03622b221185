#!/usr/bin/env bash
# Builds the libFuzzer target of the DeMux library (clang, address and undefined-behaviour
# sanitizers, small blocks so that short inputs cross block boundaries) in build-fuzz/ and runs
# it for SECONDS seconds (default 60). Exits non-zero when the fuzzer finds a fault; the crashing
# input is kept in build-fuzz/.
#   scripts/fuzz-demux.sh [SECONDS] [extra libFuzzer options...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
shift || true
out="$root/build-fuzz"
mkdir -p "$out/corpus"

clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all \
  -DDEMUX_BLOCK_SIZE=64 -DDEMUX_STAGING_SIZE=96 -I "$root/src" \
  "$root/src/demux/DeMux.cpp" "$root/src/demux/DemuxPass.cpp" "$root/tests/demux/fuzz/DemuxFuzzer.cpp" \
  -o "$out/demux-fuzzer"

# Seeds: the heads of small program streams of each kind, when ffmpeg is at hand.
if command -v ffmpeg >/dev/null && [ ! -e "$out/corpus/.seeded" ]; then
  clip="-f lavfi -i testsrc=size=176x144:rate=25 -f lavfi -i sine=sample_rate=48000 -t 0.3"
  ffmpeg -nostdin -y -v error -f lavfi -i testsrc=size=720x576:rate=25 -f lavfi -i sine=sample_rate=48000 -t 0.3 \
    -target pal-dvd "$out/seed.tmp" && head -c 12000 "$out/seed.tmp" > "$out/corpus/dvd"
  ffmpeg -nostdin -y -v error $clip -c:v mpeg1video -c:a mp2 -f mpeg "$out/seed.tmp" && head -c 6000 "$out/seed.tmp" > "$out/corpus/mpeg1"
  ffmpeg -nostdin -y -v error $clip -c:v mpeg2video -c:a pcm_dvd -f vob "$out/seed.tmp" && head -c 6000 "$out/seed.tmp" > "$out/corpus/lpcm"
  ffmpeg -nostdin -y -v error $clip -c:v mpeg2video -c:a mp2 -f vob "$out/seed.tmp" && head -c 6000 "$out/seed.tmp" > "$out/corpus/mp2"
  rm -f "$out/seed.tmp"
  touch "$out/corpus/.seeded"
fi

cd "$out"
exec ./demux-fuzzer -max_total_time="$seconds" -max_len=16384 -timeout=10 -rss_limit_mb=1024 \
  -print_final_stats=1 "$@" corpus
