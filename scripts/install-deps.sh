#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing Framewright need.
# Only what is missing is installed; running it again changes nothing.
set -euo pipefail

# Build tools and libraries.
packages=(
  build-essential cmake ninja-build ccache pkg-config
  libgtest-dev libgmock-dev
  libavcodec-dev libavformat-dev libavutil-dev libswscale-dev libswresample-dev
  libjpeg62-turbo-dev
  libdvdread-dev
  libcli11-dev nlohmann-json3-dev
  qt6-base-dev qt6-base-dev-tools libgl-dev
  qt6-multimedia-dev libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev
)
# Audio playback: decoders for MPEG audio, AC-3 and WAV.
packages+=(gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-libav)
# Qt's own words (message box buttons, file dialogs) in the interface language.
packages+=(qt6-translations-l10n)
# The authoring tools the DVD export starts (Author DVD, framewright-cli author): mplex, spumux and
# dvdauthor, genisoimage for the ISO image; the subtitles are drawn in DejaVu Sans (below).
packages+=(mjpegtools dvdauthor genisoimage)
# Test and benchmark tools (never needed by the program at run time).
packages+=(ffmpeg imagemagick libdvdnav-dev hyperfine python3)
# mkvmerge reads the VobSub pairs back in the tests.
packages+=(mkvtoolnix)
# The playback benchmark's peer (bench/playback.sh skips it when absent).
packages+=(mpv)
# Fuzzing (scripts/fuzz.sh): clang with the libFuzzer runtime.
packages+=(clang libclang-rt-14-dev)
# The Debian package's checks (scripts/test-package.sh): lintian, the metainfo and desktop entry
# validators, and debootstrap for the clean Debian 12 the package is installed into.
packages+=(lintian appstream desktop-file-utils debootstrap)
# Running the window without a screen (screenshots); the font the offscreen tests and spumux draw with.
packages+=(xvfb xauth fonts-dejavu-core)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
