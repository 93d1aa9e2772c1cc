#!/usr/bin/env bash
# Builds the report benchmark in Release, makes a 100 000-schedule demonstration database
# once (or one of --schedules N, e.g. 1000000), and times KDR31501 to CSV and to PDF against
# the bare query and against LibreOffice's CSV-to-PDF conversion, which it installs the first
# time (libreoffice-calc-nogui; never by CI or install-deps). Run on demand; CI does not run
# benchmarks.
#
#   bench/reports/run.sh [--schedules N] [--no-libreoffice] [--runs N] [--report CODE] [--keep DIR]
#   bench/reports/run.sh --schedules 1000000 --memory      (peak memory instead)
#
# KDR_BENCH_BUILD chooses the build folder (default build-bench), KDR_BENCH_DB the database.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="${KDR_BENCH_BUILD:-$root/build-bench}"
schedules=100000
want_office=1
args=()
while [ $# -gt 0 ]; do
  case "$1" in
    --schedules) schedules="$2"; shift 2 ;;
    # Runs that convert nothing need no LibreOffice.
    --no-libreoffice|--memory|--branch|--no-pdf) want_office=0; args+=("$1"); shift ;;
    *) args+=("$1"); shift ;;
  esac
done
db="${KDR_BENCH_DB:-$build/bench-reports-$schedules.sqlite}"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF > /dev/null
ninja -C "$build" kdr-mkdb bench_reports

if [ ! -f "$db" ]; then
  "$build/bin/kdr-mkdb" --database "$db" --schedules "$schedules" --today 2026-06-30
fi

if [ "$want_office" = 1 ] && ! command -v libreoffice > /dev/null 2>&1; then
  echo "Installing libreoffice-calc-nogui for the PDF comparison..."
  sudo=""
  if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
  if ! { DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends \
           libreoffice-calc-nogui > /dev/null; }; then
    echo "LibreOffice could not be installed; the PDF is compared with the bare query only."
  fi
fi

export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
exec "$build/bin/bench_reports" --database "$db" ${args[@]+"${args[@]}"}
