#!/usr/bin/env bash
# Installs what is missing, builds, and opens the services-schedule screen in the host on the
# embedded default: a local application server and the SQLite demonstration database.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/install-deps.sh"
bash "$root/scripts/build.sh"
build="${KDR_BUILD_DIR:-$root/build}"
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  echo "Sem tela gráfica (DISPLAY): abrindo sob Xvfb. Use 'xvfb-run -a' ou uma sessão gráfica para ver a janela." >&2
  exec xvfb-run -a "$build/bin/kdr-host" --open KDR31570 "$@"
fi
exec "$build/bin/kdr-host" --open KDR31570 "$@"
