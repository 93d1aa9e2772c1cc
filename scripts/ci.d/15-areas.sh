#!/usr/bin/env bash
# Builds each framework area alone, with only the areas it declares, warnings as errors, and
# links the library with --no-undefined: an area that uses another without declaring it fails
# here. Only the library target is built, one folder per area under build-areas/ (kept, so a
# second run rebuilds what changed). An area whose areas come to the whole framework is the
# main build's library, already linked the same way.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
builds="${KDR_AREAS_BUILD_DIR:-$root/build-areas}"
mkdir -p "$builds"
areas=(core db net reports pickers vcl forms services components)
all="$(printf '%s\n' "${areas[@]}" | sort | tr '\n' ' ')"

status=0
for area in "${areas[@]}"; do
  build="$builds/$area"
  if ! cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE= -DKDR_WERROR=ON \
    "-DKDR_FRAMEWORK_AREAS=$area" -DKDR_PROGRAMS= -DBUILD_TESTING=OFF >"$builds/$area.log" 2>&1; then
    echo "$area: configure failed:"
    tail -n 40 "$builds/$area.log"
    status=1
    continue
  fi
  built="$(sed -n 's/^KDR_FRAMEWORK_AREAS_BUILT:INTERNAL=//p' "$build/CMakeCache.txt" | tr ';' '\n' | sort | tr '\n' ' ')"
  if [ "$built" = "$all" ]; then
    echo "$area: uses every area (the main build's library)"
    continue
  fi
  if cmake --build "$build" -j "$(nproc)" --target kdrframework >>"$builds/$area.log" 2>&1; then
    echo "$area: builds alone with $built"
  else
    echo "$area FAILED (with $built):"
    grep -E "error|undefined reference" "$builds/$area.log" | head -n 40
    status=1
  fi
done
exit "$status"
