#!/usr/bin/env bash
# Builds the whole project a second time with AddressSanitizer and UndefinedBehaviorSanitizer
# (RelWithDebInfo, ccache) in build-asan/ and runs every test there once. Any sanitizer finding
# aborts the process that made it, so the test fails.
#   scripts/test-sanitized.sh [FIRST_BUILD_TREE] [JOBS]
# The generated test streams are shared with the first build tree (default build/).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
first=$(cd "$root" && realpath -m "${1:-build}")
jobs=${2:-2}
out="$root/build-asan"

if [ ! -f "$out/build.ninja" ]; then
  cmake -S "$root" -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFW_SANITIZE=ON \
    -DFW_BUILD_BENCH=OFF -DFW_FIXTURE_DIR="$first/fixtures" >/dev/null
fi
cmake --build "$out" -j "$jobs"

# The programs, the tests and the decoder module (dlopen'ed by the preview layer) are all
# instrumented and share the runtime that the executable brings, so no preloading is needed;
# the outside tools the tests start (ffmpeg, ffprobe, dvdauthor) are not instrumented and are
# left alone by these settings. libavcodec itself is not instrumented.
export ASAN_OPTIONS="halt_on_error=1:abort_on_error=1:detect_leaks=1:detect_stack_use_after_return=0:strict_string_checks=1:check_initialization_order=1${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export UBSAN_OPTIONS="halt_on_error=1:abort_on_error=1:print_stacktrace=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
if [ -f "$root/tests/sanitizer/lsan.supp" ]; then
  export LSAN_OPTIONS="suppressions=$root/tests/sanitizer/lsan.supp:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
fi
ctest --test-dir "$out" --output-on-failure -j "$jobs"
