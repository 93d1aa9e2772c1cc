#!/usr/bin/env bash
# Builds the picker benchmarks in Release and runs them: the picker alone on 100 000 rows in
# memory (bench_picklist), then the screen's schedule button to the painted picker against the
# range query plus a plain model fill (bench_schedulepick) on a database made once with one year
# of schedules, 333 336 of them for branch 0001. Run on demand; CI does not run benchmarks.
#
#   bench/picklist/run.sh [runs]      (default 5)
#
# KDR_BENCH_BUILD chooses the build folder (default build-bench), KDR_BENCH_DB the database.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="${KDR_BENCH_BUILD:-$root/build-bench}"
runs="${1:-5}"
# Fixed seed and reference day: every run of the script reads the same rows.
schedules=1852243
db="${KDR_BENCH_DB:-$build/bench-schedulepick-$schedules.sqlite}"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF > /dev/null
ninja -C "$build" ${KDR_JOBS:+-j "$KDR_JOBS"} kdr-mkdb bench_picklist bench_schedulepick > /dev/null

if [ ! -f "$db" ]; then
  "$build/bin/kdr-mkdb" --database "$db" --schedules "$schedules" --years 1 --today 2026-06-30
fi

export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
echo "== the picker alone"
"$build/bin/bench_picklist"
echo
echo "== the schedule button"
"$build/bin/bench_schedulepick" --database "$db" --runs "$runs"
