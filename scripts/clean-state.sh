#!/usr/bin/env bash
# Removes what the project's scripts made on this machine, so the next CI run starts as on a
# machine where the project never ran: the PostgreSQL test cluster, the Firebird test database,
# server and settings lines, the state folder and CI's build folders. Packages stay installed;
# with --purge the Firebird packages go too (a new machine has none). Firebird's SYSDBA
# password, once set by a run, stays in its security database until --purge.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi

if pg_lsclusters -h 2>/dev/null | awk '{print $1"/"$2}' | grep -qx 15/kdrtest; then
  $sudo pg_dropcluster --stop 15 kdrtest && echo "clean-state: cluster PostgreSQL 15/kdrtest removido"
fi

pidfile=/run/firebird3.0/kdr-test.pid
if [ -s "$pidfile" ]; then
  pid="$(cat "$pidfile")"
  guard="$(ps -o ppid= -p "$pid" 2>/dev/null | tr -d ' ' || true)"
  [ -n "$guard" ] && [ "$(ps -o comm= -p "$guard" 2>/dev/null)" = fbguard ] && $sudo kill "$guard" 2>/dev/null || true
  $sudo kill "$pid" 2>/dev/null || true
  $sudo rm -f "$pidfile"
  echo "clean-state: servidor Firebird de teste parado"
fi
$sudo rm -f /var/lib/firebird/3.0/data/kdr_test*.fdb
conf=/etc/firebird/3.0/firebird.conf
if [ -f "$conf" ]; then
  $sudo sed -i '/^RemoteBindAddress = 127\.0\.0\.1$/d; /^RemoteServicePort = [0-9]*$/d' "$conf"
fi
if [ "${1:-}" = "--purge" ]; then
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq firebird3.0-server firebird3.0-utils \
    firebird3.0-common firebird3.0-server-core >/dev/null 2>&1 || true
  $sudo rm -rf /etc/firebird /var/lib/firebird
  echo "clean-state: pacotes do Firebird removidos"
fi

$sudo rm -rf "${KDR_DB_STATE_DIR:-/var/tmp/kdr-db-servers}"
$sudo rm -rf "${TMPDIR:-/tmp}"/kdr-ci-build-*
echo "clean-state: pasta de estado e pastas de build do CI removidas (as de $root ficam: build*/)"
