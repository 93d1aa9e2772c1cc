#!/usr/bin/env bash
# Builds the whole project and its tests again with AddressSanitizer (leak checks included)
# and UBSan in build-asan, and runs the test suite there. Any report fails the step, also one
# from a program a test starts (the application server, the host), since every process writes
# its report to a file under the build folder.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${KDR_ASAN_BUILD_DIR:-$root/build-asan}"

bash "$root/scripts/install-deps.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKDR_SANITIZE=ON \
  -DKDR_WERROR="${KDR_WERROR:-OFF}" \
  "-DKDR_FRAMEWORK_AREAS=core;db;net;reports;pickers;vcl;forms;services;components" \
  -DKDR_TEST_AREAS= "-DKDR_PROGRAMS=db;package;host;appserver" >/dev/null
cmake --build "$build" -j "$(nproc)"

logs="$build/sanitizer-reports"
rm -rf "$logs"
mkdir -p "$logs"
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:log_path=$logs/asan:log_exe_name=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:log_path=$logs/ubsan"
# Leaks inside third-party libraries only (Qt's plugins, fontconfig, the GL stack); never ours.
export LSAN_OPTIONS="suppressions=$root/scripts/ci.d/lsan-suppressions.txt:print_suppressions=0"
for hook in "$root"/scripts/test.d/*.sh; do
  [ -e "$hook" ] || continue
  # shellcheck source=/dev/null
  source "$hook" || { echo "$(basename "$0"): $hook falhou." >&2; exit 1; }
done

status=0
ctest --test-dir "$build" --output-on-failure -j "$(nproc)" --timeout 600 || status=$?
shopt -s nullglob
reports=("$logs"/*)
if [ ${#reports[@]} -gt 0 ]; then
  echo "Sanitizer reports (${#reports[@]}):"
  for r in "${reports[@]}"; do
    echo "== $r"
    cat "$r"
  done
  status=1
fi
exit "$status"
