#!/usr/bin/env bash
# Hostile clients against kdr-appserver on loopback: the memory, fairness and descriptor
# attacks, each against the server before a change and the current one in the same run.
#
#   bench/appserver_attacks/run.sh [--before-rev REV | --before PATH] [bench options]
#
# Builds the benchmark and the current server (Release, in $KDR_BUILD_DIR, default
# build-attacks). --before-rev builds the server of another revision of this repository
# (e.g. main before the change) in a temporary folder; --before names a server program
# already built. Without either, only the current server is measured. Other options go to
# bench_appserver_attacks: --attacks memory,fairness,descriptors, --memory-connections N,
# --memory-bytes N, --bad-clients N, --requests N, --seconds S.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="${KDR_BUILD_DIR:-$root/build-attacks}"
jobs="${KDR_JOBS:-8}"
before="" before_rev="" pass=()
while [ $# -gt 0 ]; do
  case "$1" in
    --before) before="${2:?run.sh: falta o caminho de --before}"; shift 2 ;;
    --before-rev) before_rev="${2:?run.sh: falta a revisão de --before-rev}"; shift 2 ;;
    *) pass+=("$1"); shift ;;
  esac
done

echo "== build ($build)" >&2
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
ninja -C "$build" -j "$jobs" bench_appserver_attacks kdr-appserver >/dev/null

tmp=""
cleanup() { [ -n "$tmp" ] && rm -rf "$tmp"; }
trap cleanup EXIT
if [ -n "$before_rev" ]; then
  tmp="$(mktemp -d)"
  echo "== build the server of $before_rev ($tmp)" >&2
  git -C "$root" archive "$before_rev" | tar -x -C "$tmp"
  mkdir "$tmp/src" && (cd "$tmp" && find . -mindepth 1 -maxdepth 1 ! -name src -exec mv {} src/ \;)
  cmake -S "$tmp/src" -B "$tmp/build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  ninja -C "$tmp/build" -j "$jobs" kdr-appserver >/dev/null
  before="$(find "$tmp/build" -name kdr-appserver -type f -perm -u+x | head -n 1)"
  [ -n "$before" ] || { echo "run.sh: o servidor de $before_rev não foi construído" >&2; exit 1; }
fi

args=(--server "$build/bin/kdr-appserver")
[ -n "$before" ] && args+=(--before "$before")
"$build/bin/bench_appserver_attacks" "${args[@]}" ${pass[@]+"${pass[@]}"}
