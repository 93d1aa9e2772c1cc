#!/usr/bin/env bash
# Configures and builds the project into build/ (or $KDR_BUILD_DIR): every target, or only the
# targets named as arguments (scripts/run.sh builds kdr-run: the programs, no tests).
# KDR_JOBS caps the parallel compilers (default: one per core).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${KDR_BUILD_DIR:-$root/build}"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="${KDR_BUILD_TYPE:-RelWithDebInfo}" \
  -DKDR_WERROR="${KDR_WERROR:-OFF}" \
  "-DKDR_FRAMEWORK_AREAS=core;db;net;reports;pickers;vcl;forms;services;components" \
  -DKDR_TEST_AREAS= "-DKDR_PROGRAMS=db;package;host;appserver" >/dev/null
targets=()
for t in "$@"; do targets+=(--target "$t"); done
cmake --build "$build" -j "${KDR_JOBS:-$(nproc)}" "${targets[@]}"
