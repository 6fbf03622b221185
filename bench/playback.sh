#!/usr/bin/env bash
# Preview through the real window on a two-minute 720x576 MPEG-2 stream with MPEG audio: single
# steps (target p95 under 15 ms), random jumps (p95 under 60 ms), and 60 s of playback against the
# audio clock (no late frames, audio and video within one frame at the end).
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
dir="$build/bench-playback"
mkdir -p "$dir"
video="$dir/two-minutes.m2v"
if [ ! -f "$video" ]; then
  ffmpeg -nostdin -y -v error -f lavfi -i "testsrc2=size=720x576:rate=25" -t 120 \
    -c:v mpeg2video -b:v 6M -g 12 -bf 2 -aspect 4:3 -f mpeg2video "$video.partial"
  mv "$video.partial" "$video"
  ffmpeg -nostdin -y -v error -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=120" -ac 2 \
    -c:a mp2 -b:a 192k -f mp2 "$dir/two-minutes.mpa"
fi
data="$dir/data"
mkdir -p "$data"
cp "$build"/bin/*.lng "$data/"
"$build/bin/playback_bench" "$data" "$video"
# The same figures of mpv beside them, where mpv is installed (a bench tool only).
if command -v mpv >/dev/null 2>&1; then
  python3 "$(dirname "$0")/mpv_peer.py" "$video" 3000
else
  echo "mpv-peer skipped: mpv is not installed"
fi
