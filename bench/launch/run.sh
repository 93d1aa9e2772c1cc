#!/usr/bin/env bash
# Builds the launch benchmark in Release and runs it twice: on a real X server (a private
# Xvfb), where every window costs what it costs a user, and on Qt's offscreen platform, which
# has no window system at all and so leaves only the widgets' own work. Run on demand; CI does
# not run benchmarks.
#
#   bench/launch/run.sh [runs]        (default 9)
#
# KDR_BENCH_BUILD chooses the build folder (default build-bench).
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="${KDR_BENCH_BUILD:-$root/build-bench}"
runs="${1:-9}"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF > /dev/null
ninja -C "$build" bench_launch > /dev/null

echo "== on an X server (Xvfb)"
QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1280x1024x24" "$build/bin/bench_launch" "$runs"
echo
echo "== offscreen (no window system)"
QT_QPA_PLATFORM=offscreen "$build/bin/bench_launch" "$runs"
