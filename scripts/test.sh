#!/usr/bin/env bash
# Installs what is missing, builds and runs every test (GUI tests on the offscreen platform).
# Each scripts/test.d/*.sh runs first, in name order (they start what the tests need, e.g.
# database servers), sourced so it can export settings for the tests.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/install-deps.sh"
bash "$root/scripts/build.sh"
build="${KDR_BUILD_DIR:-$root/build}"
export QT_QPA_PLATFORM=offscreen
for hook in "$root"/scripts/test.d/*.sh; do
  [ -e "$hook" ] || continue
  # shellcheck source=/dev/null
  source "$hook" || { echo "$(basename "$0"): $hook falhou." >&2; exit 1; }
done
ctest --test-dir "$build" --output-on-failure -j "$(nproc)" --timeout 300
