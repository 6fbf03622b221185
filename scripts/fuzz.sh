#!/usr/bin/env bash
# Builds every libFuzzer target (clang, address and undefined-behaviour sanitizers) in build-fuzz/
# and runs them one after the other, each for SECONDS seconds (default 60):
#   demux    the DeMux library (program streams)
#   video    the video elementary stream parser and its index file
#   audio    the MPEG audio / AC-3 parser and its index file
#   wav      WAV headers
#   ini      INI (settings) and language files
#   cut      the cutting engines on a damaged index beside a fixed stream
#   decoder  the decoder module's reading of picture units
#   project  project files          sidefile  subtitle side files of projects
#   settings settings files and their start-up check
#   chapters chapter lists          srt       SRT subtitle files
#   job      encoder job files      bmp, jpeg BMP and JPEG pictures
# A corpus per target is kept in build-fuzz/corpus/; crashing inputs land in
# build-fuzz/artifacts/<target>/. Prints runs, executions and findings per target and exits
# non-zero when any target found a fault.
#   scripts/fuzz.sh [SECONDS] [TARGET...]
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
shift || true
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(demux video audio wav ini cut decoder)
[ "$#" -eq 0 ] && targets+=(project sidefile settings chapters srt job bmp jpeg)
out="$root/build-fuzz"
mkdir -p "$out"

if [ ! -f "$out/build.ninja" ]; then
  cmake -S "$root" -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DFW_FUZZ=ON -DFW_BUILD_TESTS=OFF -DFW_BUILD_BENCH=OFF >/dev/null || exit 2
fi
cmake --build "$out" --target fuzzers -j 2 || exit 2

# The small fixed streams some targets read beside their input, and seeds of each kind.
streams="$out/streams"
if [ ! -e "$streams/.made" ]; then
  mkdir -p "$streams"
  ff="ffmpeg -nostdin -y -v error"
  $ff -f lavfi -i testsrc=size=176x144:rate=25 -t 0.6 -c:v mpeg2video -g 6 -bf 2 -f mpeg2video "$streams/small.m2v" &&
  $ff -f lavfi -i sine=sample_rate=48000 -t 0.3 -c:a mp2 -b:a 128k -f mp2 "$streams/small.mpa" &&
  $ff -f lavfi -i sine=sample_rate=48000 -t 0.3 -c:a ac3 -b:a 192k -f ac3 "$streams/small.ac3" &&
  $ff -f lavfi -i sine=sample_rate=8000 -t 0.05 -c:a pcm_s16le -f wav "$streams/small.wav" &&
  clip="-f lavfi -i testsrc=size=176x144:rate=25 -f lavfi -i sine=sample_rate=48000 -t 0.3" &&
  $ff $clip -c:v mpeg2video -c:a ac3 -f vob "$streams/ac3.vob" &&
  $ff $clip -c:v mpeg1video -c:a mp2 -f mpeg "$streams/mpeg1.mpg" &&
  $ff $clip -c:v mpeg2video -c:a pcm_dvd -f vob "$streams/lpcm.vob" &&
  touch "$streams/.made" || exit 2
fi
export FW_FUZZ_STREAMS="$streams"

seed() { # target, then files to copy as seeds
  local t=$1; shift
  mkdir -p "$out/seeds/$t"
  for f in "$@"; do head -c 16000 "$f" > "$out/seeds/$t/$(basename "$f")"; done
}
if [ ! -e "$out/seeds/.made" ]; then
  seed demux "$streams/ac3.vob" "$streams/mpeg1.mpg" "$streams/lpcm.vob"
  seed wav "$streams/small.wav"
  seed ini "$root/data/English.lng"
  seed decoder "$streams/small.m2v"
  for t in video audio cut; do
    mkdir -p "$out/seeds/$t"
    FW_FUZZ_MAKE_SEEDS="$out/seeds/$t" "$out/bin/$t-fuzzer" >/dev/null 2>&1 || exit 2
  done
  touch "$out/seeds/.made"
fi
for t in project sidefile settings chapters srt job bmp jpeg; do   # seeds they write themselves
  if [ ! -d "$out/seeds/$t" ]; then
    mkdir -p "$out/seeds/$t"
    FW_FUZZ_MAKE_SEEDS="$out/seeds/$t" "$out/bin/$t-fuzzer" >/dev/null 2>&1 || { rm -rf "$out/seeds/$t"; exit 2; }
  fi
done

failed=0
summary=""
for t in "${targets[@]}"; do
  mkdir -p "$out/corpus/$t" "$out/artifacts/$t"
  log="$out/$t.log"
  echo "== $t: ${seconds}s"
  (cd "$out/artifacts/$t" && ASAN_OPTIONS=halt_on_error=1:detect_leaks=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    "$out/bin/$t-fuzzer" -max_total_time="$seconds" -max_len=16384 -timeout=20 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$out/artifacts/$t/" "$out/corpus/$t" "$out/seeds/$t") >"$log" 2>&1
  rc=$?
  execs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' | tail -1)
  found=$(ls "$out/artifacts/$t" | wc -l)
  line="$t: ${seconds}s, ${execs:-0} executions, exit $rc, $found finding(s)"
  echo "$line"
  summary+="$line"$'\n'
  if [ $rc -ne 0 ] || [ "$found" -ne 0 ]; then
    failed=1
    grep -m1 -E 'ERROR|runtime error|broken promise|deadly signal|timeout' "$log"
  fi
done
printf '\n%s' "$summary"
exit $failed
