#!/usr/bin/env bash
# Builds every libFuzzer target (clang, address and undefined-behaviour sanitizers) in build-fuzz/
# and runs them one after the other, each for SECONDS seconds (default 60):
#   demux    the DeMux library (program streams and transport streams)
#   video    the video elementary stream parser and its index file
#   audio    the MPEG audio / AC-3 parser and its index file
#   wav      WAV headers
#   ini      INI (settings) and language files
#   cut      the cutting engines on a damaged index beside a fixed stream
#   decoder  the decoder module's reading of picture units
#   dvd      a DVD volume's IFO files (patched) read and navigated
#   spu      the DVD player's sub-picture decoder
#   dvdstream the DVD player's stream decoder on VOB packs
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
[ ${#targets[@]} -eq 0 ] && targets=(demux video audio wav ini cut decoder dvd spu dvdstream)
[ "$#" -eq 0 ] && targets+=(project sidefile settings chapters srt job bmp jpeg)
out="$root/build-fuzz"
mkdir -p "$out"

if [ ! -f "$out/build.ninja" ]; then
  cmake -S "$root" -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DFW_FUZZ=ON -DFW_BUILD_TESTS=OFF -DFW_BUILD_BENCH=OFF >/dev/null || exit 2
fi
cmake --build "$out" --target fuzzers -j 2 || exit 2

# A small DVD volume: a VMG menu with two buttons, a title set with a root menu and two titles.
dvd_volume() {
  local d=$1/dvd-src ff="ffmpeg -nostdin -y -v error" dvd="-target pal-dvd -s 352x288"
  mkdir -p "$d" &&
  $ff -f lavfi -i testsrc=size=352x288:rate=25 -f lavfi -i sine=sample_rate=48000 -t 1 $dvd -g 6 "$d/title.mpg" &&
  $ff -f lavfi -i color=c=blue:size=352x288:rate=25 -f lavfi -i anullsrc=r=48000:cl=stereo -t 0.4 $dvd "$d/plain.mpg" &&
  convert -size 352x288 xc:transparent -fill red -draw 'rectangle 20,20 150,60' -draw 'rectangle 20,100 150,140' \
    -type Palette "$d/hl.png" &&
  cat > "$d/spu.xml" <<EOF &&
<subpictures><stream><spu start="00:00:00.00" force="yes" highlight="$d/hl.png" select="$d/hl.png">
<button name="b1" x0="20" y0="20" x1="150" y1="60" down="b2"/><button name="b2" x0="20" y0="100" x1="150" y1="140" up="b1"/>
</spu></stream></subpictures>
EOF
  spumux -v 0 "$d/spu.xml" < "$d/plain.mpg" > "$d/menu.mpg" 2>/dev/null &&
  cat > "$d/dvd.xml" <<EOF &&
<dvdauthor dest="$1/dvd" jumppad="0"><vmgm><fpc>g0=3; jump menu 1;</fpc><menus><video format="pal"/><pgc entry="title">
<pre>g3=g3+1;</pre><vob file="$d/menu.mpg" pause="inf"/><button name="b1">g1=1; jump title 1;</button>
<button name="b2">jump title 2;</button></pgc></menus></vmgm><titleset><menus><video format="pal"/><pgc entry="root">
<vob file="$d/menu.mpg" pause="inf"/><button name="b1">resume;</button><button name="b2">jump vmgm menu 1;</button></pgc>
</menus><titles><video format="pal"/><audio lang="en"/><pgc><pre>if (g1 == 1) g2=7;</pre>
<vob file="$d/title.mpg" chapters="0,0.5"/><post>call vmgm menu 1;</post></pgc><pgc pause="2">
<vob file="$d/title.mpg" pause="1"/></pgc></titles></titleset></dvdauthor>
EOF
  rm -rf "$1/dvd" && VIDEO_FORMAT=PAL dvdauthor -x "$d/dvd.xml" >/dev/null 2>&1
}

# The small fixed streams some targets read beside their input, and seeds of each kind. Each
# group has its own mark, so a build-fuzz/ made by an older script gets what it lacks.
streams="$out/streams"
ff="ffmpeg -nostdin -y -v error"
if [ ! -e "$streams/.made" ]; then
  mkdir -p "$streams"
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
if [ ! -e "$streams/.made-dvd" ]; then
  dvd_volume "$streams" && touch "$streams/.made-dvd" || exit 2
fi
if [ ! -e "$streams/.made-ts" ]; then
  tsclip="-f lavfi -i testsrc=size=176x144:rate=25 -f lavfi -i sine=sample_rate=48000 -t 0.3 -map 0:v -map 1:a -map 1:a"
  $ff $tsclip -c:v mpeg2video -c:a:0 ac3 -c:a:1 mp2 -metadata:s:a:0 language=eng -f mpegts "$streams/two-tracks.ts" &&
  $ff $tsclip -c:v mpeg2video -c:a mp2 -mpegts_m2ts_mode 1 -f mpegts "$streams/two-tracks.m2ts" &&
  mkdir -p "$out/seeds/demux" &&
  for f in two-tracks.ts two-tracks.m2ts; do head -c 16000 "$streams/$f" > "$out/seeds/demux/$f"; done &&
  touch "$streams/.made-ts" || exit 2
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
  touch "$out/seeds/.made"
fi
if [ ! -d "$out/seeds/dvdstream" ]; then   # the audio and sub-picture stream numbers, then whole packs
  mkdir -p "$out/seeds/dvdstream"
  for f in "$streams"/dvd/VIDEO_TS/*.VOB "$streams/ac3.vob" "$streams/lpcm.vob"; do
    { printf '\000\000'; head -c 14336 "$f"; } > "$out/seeds/dvdstream/$(basename "$f")"
  done
fi
for t in video audio cut dvd spu project sidefile settings chapters srt job bmp jpeg; do   # seeds they write themselves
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
  asan=halt_on_error=1:detect_leaks=1
  # The dvd target's reader runs in a child process and asks for what a damaged size says
  # (gigabytes): such a request fails at once there, as it may on a user's machine.
  [ "$t" = dvd ] && asan+=:max_allocation_size_mb=256:allocator_may_return_null=1
  echo "== $t: ${seconds}s"
  (cd "$out/artifacts/$t" && ASAN_OPTIONS=$asan UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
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
