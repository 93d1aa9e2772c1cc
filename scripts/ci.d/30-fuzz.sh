#!/usr/bin/env bash
# Builds the fuzz targets with clang in build-fuzz and runs each on its seed corpus for
# $KDR_FUZZ_SECONDS (30 by default), all at once. Any crash, leak, sanitizer report or broken
# property fails the step; the input that did it is kept in build-fuzz/fuzz-runs/<target>/.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${KDR_FUZZ_BUILD_DIR:-$root/build-fuzz}"
seconds="${KDR_FUZZ_SECONDS:-30}"
targets=(fuzz_rpcline fuzz_datapacket fuzz_selection fuzz_formdef fuzz_reportdef fuzz_filters fuzz_hostsettings
  fuzz_dateformat fuzz_answerreader)

bash "$root/scripts/install-deps.sh"
missing=()
for p in clang libclang-rt-14-dev; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
  -DKDR_FUZZ=ON -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target fuzzers

runs="$build/fuzz-runs"
rm -rf "$runs"
export LSAN_OPTIONS="suppressions=$root/scripts/ci.d/lsan-suppressions.txt:print_suppressions=0"
pids=()
for t in "${targets[@]}"; do
  mkdir -p "$runs/$t/corpus"
  # New inputs go to the run's own folder; the committed seeds are only read.
  "$build/bin/$t" -max_total_time="$seconds" -print_final_stats=1 -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix="$runs/$t/" "$runs/$t/corpus" "$root/fuzz/corpus/$t" >"$runs/$t/log.txt" 2>&1 &
  pids+=($!)
done

status=0
for i in "${!targets[@]}"; do
  t="${targets[$i]}"
  if wait "${pids[$i]}"; then
    echo "$t: $(grep -E '^#[0-9]+' "$runs/$t/log.txt" | tail -1 | cut -d' ' -f1-13)"
  else
    echo "$t FAILED:"
    tail -n 60 "$runs/$t/log.txt"
    status=1
  fi
done
exit "$status"
