#!/usr/bin/env bash
# CI: makes the Debian packages from the CI build tree and checks them with lintian (no
# errors), installs the main one, writes a report from the installed files only (no build
# tree, no repository on any path) and removes the package.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${KDR_BUILD_DIR:-$root/build}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive

# cpack computes the package's dependencies with dpkg-shlibdeps; lintian checks the result.
for p in dpkg-dev file lintian; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    $SUDO apt-get install -y -qq --no-install-recommends "$p" >/dev/null ||
      { $SUDO apt-get update -qq && $SUDO apt-get install -y -qq --no-install-recommends "$p" >/dev/null; }
  fi
done

work="$(mktemp -d /tmp/kdr-package.XXXXXX)"
installed=""
cleanup() {
  if [ -n "$installed" ]; then
    $SUDO apt-get purge -y -qq kdr-programacao >/dev/null 2>&1 || echo "40-package: não foi possível remover o pacote kdr-programacao." >&2
  fi
  rm -rf "$work"
}
trap cleanup EXIT

bash "$root/scripts/package.sh" "$build" "$work/pkg"
deb="$(ls "$work"/pkg/kdr-programacao_*.deb)"
depends="$(dpkg-deb -f "$deb" Depends)"
suggests="$(dpkg-deb -f "$deb" Suggests)"
echo "Depends: $depends"
echo "Suggests: $suggests"
# What is loaded at run time is named by hand; no package may be named twice.
names() { tr ',' '\n' <<<"$1" | sed 's/^ *//;s/[ (].*//;/^$/d'; }
for p in libqt6sql6-sqlite qt6-translations-l10n fonts-dejavu-core libxlsxwriter4; do
  names "$depends" | grep -qx "$p" || { echo "40-package: o pacote não depende de $p." >&2; exit 1; }
done
for p in libqt6sql6-psql libqt6sql6-ibase; do
  names "$suggests" | grep -qx "$p" || { echo "40-package: o pacote não sugere $p." >&2; exit 1; }
done
twice="$(names "$depends, $suggests" | sed 's/ *|.*//' | sort | uniq -d)"
[ -z "$twice" ] || { echo "40-package: pacotes citados mais de uma vez: $twice" >&2; exit 1; }
description="$(dpkg-deb -f "$deb" Description)"
for kind in PDF XLSX CSV; do
  grep -q "$kind" <<<"$description" || { echo "40-package: a descrição não cita $kind." >&2; exit 1; }
done

# A copy in a folder apt can read whatever user it drops to.
cp "$deb" "$work/"
chmod 755 "$work"
installed=1
(cd "$work" && $SUDO apt-get install -y -qq ./kdr-programacao_*.deb >/dev/null 2>"$work/apt.log") ||
  { cat "$work/apt.log" >&2; echo "40-package: a instalação do pacote falhou." >&2; exit 1; }

cat >"$work/filters.json" <<'JSON'
{"filial": "0001", "de": "2026-11-01", "ate": "2026-12-31", "companhias": "todas",
 "situacoes": ["Pendente", "Cancelado"], "programacoes": "todas"}
JSON
# No settings file of this machine's user may change the run.
mkdir -p "$work/config" "$work/runtime" && chmod 700 "$work/runtime"
rc=0
(cd "$work" && XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/runtime" QT_QPA_PLATFORM=offscreen \
  timeout 120 /usr/bin/kdr-host --report KDR31501 --filters "$work/filters.json" --out "$work/x.pdf" \
  --database "$work/demo.sqlite" --no-local-server --verbose >"$work/report.log" 2>&1) || rc=$?
if [ "$rc" -ne 0 ]; then
  cat "$work/report.log" >&2
  echo "40-package: o kdr-host instalado saiu com $rc ao gerar o relatório." >&2
  exit 1
fi
pdftotext "$work/x.pdf" "$work/x.txt"
if ! grep -q "Programação de Serviços - Detalhada" "$work/x.txt"; then
  echo "40-package: o PDF gerado pelo kdr-host instalado não tem o título do relatório." >&2
  exit 1
fi
echo "40-package: relatório gerado pelo pacote instalado"
