#!/usr/bin/env bash
# DVD navigation: `framewright-cli dvd` through a volume with a VMG menu, a title set menu and two
# titles, the first of 20 minutes (forty VOBs of 30 seconds, three chapters in the first) and the
# second of 30 seconds with a cell still, pressed through both titles back to the menu, against
# libdvdnav driven through the same presses by dvdnav_bench. Both read every block of both titles
# and drop it; timed stills are not waited for. Same run, volume in the page cache, both pinned to
# the same core (CORE, default the first this shell may use); whole processes in turn (RUNS,
# default 15), medians of wall and processor time, beside cat of the titles' VOB on that core.
# COLD=1 drops the volume's VOBs from the page cache before every run (posix_fadvise), so that
# each side reads them from the disk.
set -euo pipefail
build=$(cd "${1:?build folder}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
cli="$build/bin/framewright-cli"
peer="$build/bin/dvdnav_bench"
dir="$build/bench-data/dvd"
vol="$dir/volume-long"
core=${CORE:-$(python3 -c "import os; print(min(os.sched_getaffinity(0)))")}
mkdir -p "$dir"
if [ ! -f "$vol/VIDEO_TS/VIDEO_TS.IFO" ]; then
  echo "generating $vol (once)"
  ffmpeg -nostdin -y -v error -f lavfi -i "testsrc2=size=720x576:rate=25" \
    -f lavfi -i "sine=frequency=440:sample_rate=48000" -t 30 -target pal-dvd -aspect 4:3 "$dir/title.mpg"
  ffmpeg -nostdin -y -v error -f lavfi -i "color=c=blue:size=720x576:rate=25" \
    -f lavfi -i "anullsrc=r=48000:cl=stereo" -t 1 -target pal-dvd -aspect 4:3 "$dir/menu.mpg"
  convert -size 720x576 xc:transparent -fill red -draw 'rectangle 100,100 300,150' \
    -draw 'rectangle 100,200 300,250' -type Palette "$dir/hl.png"
  cat > "$dir/spu.xml" <<XML
<subpictures><stream><spu start="00:00:00.00" force="yes" highlight="$dir/hl.png" select="$dir/hl.png">
<button name="b1" x0="100" y0="100" x1="300" y1="150" down="b2"/>
<button name="b2" x0="100" y0="200" x1="300" y1="250" up="b1"/>
</spu></stream></subpictures>
XML
  spumux -v 0 "$dir/spu.xml" < "$dir/menu.mpg" > "$dir/menu-buttons.mpg" 2>/dev/null
  # dvdauthor takes a file named twice only once: forty names for the same 30 seconds.
  parts=""
  for i in $(seq 1 40); do
    ln -sf title.mpg "$dir/part$i.mpg"
    chapters=""
    if [ "$i" = 1 ]; then chapters=' chapters="0,10,20"'; fi
    parts="$parts<vob file=\"$dir/part$i.mpg\"$chapters/>"
  done
  cat > "$dir/dvd.xml" <<XML
<dvdauthor dest="$vol.partial" jumppad="0">
 <vmgm>
  <fpc>g0=1; jump menu 1;</fpc>
  <menus><video format="pal"/>
   <pgc entry="title">
    <vob file="$dir/menu-buttons.mpg" pause="inf"/>
    <button name="b1">g1=1; jump title 1;</button>
    <button name="b2">g1=2; jump title 2;</button>
   </pgc>
  </menus>
 </vmgm>
 <titleset>
  <menus><video format="pal"/>
   <pgc entry="root">
    <vob file="$dir/menu-buttons.mpg" pause="inf"/>
    <button name="b1">resume;</button>
    <button name="b2">jump vmgm menu 1;</button>
   </pgc>
  </menus>
  <titles><video format="pal"/><audio lang="en"/>
   <pgc>
    <pre>if (g1 == 1) g2=7;</pre>
    $parts
    <post>call vmgm menu 1;</post>
   </pgc>
   <pgc>
    <vob file="$dir/title.mpg" pause="2"/>
    <post>call vmgm menu 1;</post>
   </pgc>
  </titles>
 </titleset>
</dvdauthor>
XML
  rm -rf "$vol.partial"
  VIDEO_FORMAT=PAL dvdauthor -x "$dir/dvd.xml" >/dev/null 2>&1
  mv "$vol.partial" "$vol"
fi
presses="activate,down,activate"
cat "$vol"/VIDEO_TS/*.VOB >/dev/null
echo "ours: $("$cli" dvd "$vol" --press "$presses" | grep -c '  title ') titles entered; peer: $("$peer" "$vol" "$presses" 2>/dev/null)"
json="$dir/dvd.json"
prepare=()
if [ "${COLD:-0}" = 1 ]; then
  prepare=(--prepare "python3 -c \"import glob, os; [os.posix_fadvise(os.open(f, os.O_RDONLY), 0, 0, os.POSIX_FADV_DONTNEED) for f in glob.glob('$vol/VIDEO_TS/*.VOB')]\"")
fi
echo "whole processes on core $core, in turn$([ "${COLD:-0}" = 1 ] && echo ', the VOBs dropped from the page cache before each'):"
python3 "$here/support/interleave.py" --runs "${RUNS:-15}" --warmup 3 --pin "$core" "${prepare[@]}" --json "$json" \
  "ours=$cli dvd $vol --press $presses" \
  "libdvdnav=$peer $vol $presses" \
  "cat=cat $vol/VIDEO_TS/VTS_01_1.VOB"
python3 - "$here/support" "$json" <<'PY'
import sys
sys.path.insert(0, sys.argv[1])
from interleave import load, median, ratio
r = load(sys.argv[2])
print(f"dvd vs libdvdnav: {ratio(r, 'libdvdnav', 'ours'):.2f}x wall, {ratio(r, 'libdvdnav', 'ours', 'cpu'):.2f}x cpu "
      f"(target >= 1); limit: cat of the titles' VOB {median(r, 'cat')*1000:.1f} ms")
PY
