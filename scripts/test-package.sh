#!/usr/bin/env bash
# The Debian package, end to end: builds it (`cmake --build BUILD --target package`), checks it
# with lintian, appstreamcli and desktop-file-validate, then installs it with apt into a clean
# Debian 12 made with debootstrap (a chroot in /var/tmp, removed afterwards; this machine is left
# as it was) and checks there that the installed programs start from the PATH and from the desktop
# entry, open a video named on the command line, take a later start's file over, and go again
# with the package. Usage: scripts/test-package.sh [build folder]. Needs root (or sudo) for the
# chroot; it takes the Debian 12 mirror of this machine's apt sources, or FW_DEBIAN_MIRROR.
set -euo pipefail
build=${1:-build}
say() { echo "test-package: $*"; }
fail() { say "FAILED: $*" >&2; exit 1; }

cmake --build "$build" --target package >/dev/null
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
deb="$build/framewright_${version}_$(dpkg --print-architecture).deb"
[ -f "$deb" ] || fail "$deb was not made"
say "built $deb"

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
work=$(mktemp -d)
root=""
cleanup() {
  if [ -n "$root" ]; then
    # Nothing of this machine may be under the chroot when it is deleted.
    $SUDO umount "$root/proc" 2>/dev/null || true
    if findmnt -rn -o TARGET | grep -q "^$root/"; then
      say "left $root in place: something is still mounted in it" >&2
    else
      $SUDO rm -rf --one-file-system "$root"
    fi
  fi
  rm -rf "$work"
}
trap cleanup EXIT

# Checks of the package and of the files desktops read.
lintian --fail-on error,warning "$deb" 2> >(grep -v 'running with root privileges' >&2) \
  || fail "lintian found faults"
dpkg-deb -x "$deb" "$work/root"
appstreamcli validate --no-net "$work"/root/usr/share/metainfo/*.metainfo.xml >/dev/null \
  || { appstreamcli validate --no-net "$work"/root/usr/share/metainfo/*.metainfo.xml; fail "appstreamcli"; }
desktop-file-validate "$work"/root/usr/share/applications/*.desktop || fail "desktop-file-validate"
say "lintian, appstreamcli and desktop-file-validate pass"

# A clean Debian 12 with only what debootstrap's minimal variant installs.
# The mirror is the one this machine's apt already uses for Debian 12 (its sources list).
mirror=${FW_DEBIAN_MIRROR:-$(apt-get indextargets --format '$(REPO_URI) $(RELEASE) $(IDENTIFIER)' 2>/dev/null \
  | awk '$2 == "bookworm" && $3 == "Packages" { print $1; exit }')}
[ -n "$mirror" ] || fail "no Debian 12 mirror in apt's sources (set FW_DEBIAN_MIRROR)"
root=$(mktemp -d /var/tmp/framewright-package-XXXXXX)
chmod 755 "$root"
$SUDO debootstrap --variant=minbase bookworm "$root" "$mirror" >"$work/debootstrap.log" 2>&1 \
  || { tail -n 20 "$work/debootstrap.log" >&2; fail "debootstrap of Debian 12 from $mirror"; }
$SUDO mount -t proc proc "$root/proc"
in_root() { $SUDO chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LC_ALL=C.UTF-8 \
              DEBIAN_FRONTEND=noninteractive "$@"; }
$SUDO cp "$deb" "$root/tmp/"
say "made a clean Debian 12 in $root"

# As a user installs it: apt with the recommended packages.
in_root apt-get update -qq >/dev/null
in_root apt-get install -y -qq "/tmp/$(basename "$deb")" >"$work/apt.log" 2>&1 \
  || { tail -n 20 "$work/apt.log" >&2; fail "apt install of the package"; }
say "apt installed the package and its dependencies"

# The programs on the PATH, from /usr, with every library they need.
for program in framewright framewright-cli framewright-encode; do
  [ "$(in_root sh -c "command -v $program")" = "/usr/bin/$program" ] || fail "$program is not /usr/bin/$program"
  [ "$(in_root $program --version)" = "$program $version" ] || fail "$program --version says: $(in_root $program --version)"
  [ -f "$root/usr/share/man/man1/$program.1.gz" ] || fail "no man page for $program"
done
missing=$(in_root sh -c 'for f in /usr/bin/framewright* /usr/lib/*/framewright/*.so; do ldd "$f"; done' | grep 'not found' || true)
[ -z "$missing" ] || fail "libraries missing: $missing"
in_root framewright-cli info --help >/dev/null || fail "framewright-cli does not run"
# Shell completion knows the commands.
completion=$(in_root bash -c 'source /usr/share/bash-completion/completions/framewright-cli
  COMP_WORDS=(framewright-cli cu); COMP_CWORD=1; _framewright_cli; echo "${COMPREPLY[*]}"')
[ "$completion" = cut ] || fail "bash completion of 'cu' gave '$completion'"

# What a desktop brings along (the file type and desktop entry databases), and what the check
# needs (a virtual display, xwininfo).
in_root apt-get install -y -qq --no-install-recommends shared-mime-info desktop-file-utils xvfb xauth x11-utils \
  >"$work/apt-desktop.log" 2>&1 || { tail -n 20 "$work/apt-desktop.log" >&2; fail "apt install of a desktop's tools"; }
[ -f "$root/usr/share/mime/video/x-mpeg2-elementary.xml" ] || fail "the MPEG-2 elementary video type is not registered"
desktop=/usr/share/applications/org.framewright.Framewright.desktop
# Every kind the program opens as a drop: elementary video, program streams and DVD .vob, DVB
# recordings, projects, DVD navigation.
for type in video/x-mpeg2-elementary video/mpeg video/mp2t application/x-framewright-project application/x-dvd-ifo; do
  grep -q "^$type=.*org.framewright.Framewright.desktop" "$root/usr/share/applications/mimeinfo.cache" \
    || fail "the desktop entry is not listed for $type"
done

# Start it under a virtual display: from the command line with a clip, then from the desktop
# entry, once without files and once more with the clip, which the running one takes over.
clip="$work/A clip.m2v"
ffmpeg -nostdin -y -v error -f lavfi -i testsrc2=size=720x576:rate=25 -frames:v 50 -aspect 4:3 \
  -c:v mpeg2video -b:v 4M -g 12 -bf 2 -f mpeg2video "$clip"
$SUDO cp "$clip" "$root/tmp/"
$SUDO mkdir -m 700 "$root/tmp/home" "$root/tmp/runtime"
exec_line=$(sed -n 's/^Exec=//p' "$root$desktop")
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
$SUDO install -m 755 "$work/session.sh" "$root/tmp/session.sh"
in_root HOME=/tmp/home XDG_RUNTIME_DIR=/tmp/runtime FW_AUDIO_SINK=fakesink \
  timeout 300 xvfb-run -a -s "-screen 0 1024x768x24" /tmp/session.sh "/tmp/$(basename "$clip")" "$exec_line" \
  2>"$work/session.log" || { cat "$work/session.log" >&2; fail "the installed program did not open the clip"; }
say "the installed program opens a clip from the command line and from its desktop entry"

in_root apt-get purge -y -qq framewright >/dev/null 2>&1 || fail "apt purge of the package"
for f in /usr/bin/framewright /usr/share/applications/org.framewright.Framewright.desktop /usr/share/mime/video/x-mpeg2-elementary.xml; do
  [ ! -e "$root$f" ] || fail "$f is left after removing the package"
done
say "removed again; all checks pass"
