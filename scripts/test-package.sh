#!/usr/bin/env bash
# The Debian package, end to end: builds it (`cmake --build BUILD --target package`), checks it
# with lintian, appstreamcli and desktop-file-validate, installs it on this machine, checks that
# the installed programs start from the PATH and from the desktop entry, open a video named on the
# command line and take a later start's file over, and removes the package again.
# Usage: scripts/test-package.sh [build folder]. Installing needs root (or sudo).
set -euo pipefail
build=${1:-build}
say() { echo "test-package: $*"; }
fail() { say "FAILED: $*" >&2; exit 1; }

cmake --build "$build" --target package >/dev/null
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
deb="$build/framewright_${version}_$(dpkg --print-architecture).deb"
[ -f "$deb" ] || fail "$deb was not made"
say "built $deb"

work=$(mktemp -d)
installed=""
cleanup() {
  if [ -n "$installed" ]; then
    $SUDO dpkg --purge framewright >/dev/null || say "could not remove the package again" >&2
  fi
  rm -rf "$work"
}
trap cleanup EXIT
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

# Checks of the package and of the files desktops read.
lintian --fail-on error,warning "$deb" 2> >(grep -v 'running with root privileges' >&2) \
  || fail "lintian found faults"
dpkg-deb -x "$deb" "$work/root"
appstreamcli validate --no-net "$work"/root/usr/share/metainfo/*.metainfo.xml >/dev/null \
  || { appstreamcli validate --no-net "$work"/root/usr/share/metainfo/*.metainfo.xml; fail "appstreamcli"; }
desktop-file-validate "$work"/root/usr/share/applications/*.desktop || fail "desktop-file-validate"
say "lintian, appstreamcli and desktop-file-validate pass"

# Install it, after making sure this is the only copy and that nothing else would come along.
if dpkg-query -W -f='${Status}' framewright 2>/dev/null | grep -q 'ok installed'; then
  fail "a framewright package is installed already; remove it (dpkg --purge framewright) first"
fi
extra=$($SUDO apt-get install --simulate --no-install-recommends "$(realpath "$deb")" 2>/dev/null |
        sed -n 's/^Inst \([^ ]*\) .*/\1/p' | grep -vx framewright || true)
[ -z "$extra" ] || fail "the package needs packages this machine lacks: $extra (scripts/install-deps.sh)"
installed=yes
$SUDO apt-get install -y -qq --no-install-recommends -o DPkg::Lock::Timeout=300 "$(realpath "$deb")" >/dev/null
say "installed"

# The programs on the PATH, from /usr.
for program in framewright framewright-cli framewright-encode; do
  [ "$(command -v $program)" = "/usr/bin/$program" ] || fail "$program is not /usr/bin/$program"
  [ "$($program --version)" = "$program $version" ] || fail "$program --version says: $($program --version)"
  man -w $program >/dev/null 2>&1 || [ -f /usr/share/man/man1/$program.1.gz ] || fail "no man page for $program"
done
framewright-cli info --help >/dev/null || fail "framewright-cli does not run"
# Shell completion knows the commands.
completion=$(bash -c 'source /usr/share/bash-completion/completions/framewright-cli
  COMP_WORDS=(framewright-cli cu); COMP_CWORD=1; _framewright_cli; echo "${COMPREPLY[*]}"')
[ "$completion" = cut ] || fail "bash completion of 'cu' gave '$completion'"
# The desktop knows the file types and which program opens them.
[ -f /usr/share/mime/video/x-mpeg2-elementary.xml ] || fail "the MPEG-2 elementary video type is not registered"
desktop=/usr/share/applications/org.framewright.Framewright.desktop
grep -q '^video/x-mpeg2-elementary=.*org.framewright.Framewright.desktop' /usr/share/applications/mimeinfo.cache \
  || fail "the desktop entry is not listed for MPEG-2 elementary video"

# Start it under a virtual display: from the command line with a clip, then from the desktop
# entry, once without files and once more with the clip, which the running one takes over.
clip="$work/A clip.m2v"
ffmpeg -nostdin -y -v error -f lavfi -i testsrc2=size=720x576:rate=25 -frames:v 50 -aspect 4:3 \
  -c:v mpeg2video -b:v 4M -g 12 -bf 2 -f mpeg2video "$clip"
mkdir -m 700 "$work/home" "$work/runtime"
exec_line=$(sed -n 's/^Exec=//p' "$desktop")
cat > "$work/session.sh" <<'SESSION'
#!/usr/bin/env bash
set -euo pipefail
clip=$1 exec_line=$2
window_named() {   # waits up to 60 s for a window whose title begins with $1
  for _ in $(seq 600); do
    xwininfo -root -tree 2>/dev/null | grep -qF "\"$1" && return 0
    sleep 0.1
  done
  echo "no window \"$1\"; windows:" >&2
  xwininfo -root -tree | grep '"' >&2 || true
  return 1
}
framewright "$clip" & first=$!
window_named "Framewright - $(basename "$clip")"
kill $first; wait $first || true
# The desktop entry's command, with %F filled in as a file manager does: by the files, or by
# nothing.
from_entry() {
  local word command=()
  read -ra words <<<"$exec_line"
  for word in "${words[@]}"; do
    if [ "$word" = %F ]; then command+=("$@"); else command+=("$word"); fi
  done
  "${command[@]}"
}
from_entry & running=$!
window_named "Framewright Version 2.0"
# A later start hands the clip over to the running program and ends at once.
from_entry "$clip" & later=$!
for _ in $(seq 300); do kill -0 $later 2>/dev/null || break; sleep 0.1; done
if kill -0 $later 2>/dev/null; then
  echo "a second start did not hand over to the running program" >&2
  kill $later
  exit 1
fi
wait $later || { echo "a second start handed over with exit status $?" >&2; exit 1; }
window_named "Framewright - $(basename "$clip")"
kill $running; wait $running || true
SESSION
chmod +x "$work/session.sh"
HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_RUNTIME_DIR="$work/runtime" FW_AUDIO_SINK=fakesink \
  timeout 300 xvfb-run -a -s "-screen 0 1024x768x24" "$work/session.sh" "$clip" "$exec_line" 2>"$work/session.log" \
  || { cat "$work/session.log" >&2; fail "the installed program did not open the clip"; }
say "the installed program opens a clip from the command line and from its desktop entry"
$SUDO dpkg --purge framewright >/dev/null
installed=""
[ ! -e /usr/bin/framewright ] || fail "/usr/bin/framewright is left after removing the package"
say "removed again; all checks pass"
