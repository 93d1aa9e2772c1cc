#!/usr/bin/env bash
# Installs what is missing, builds what the system runs (host, module, framework, application
# server, kdr-mkdb and the report definitions; no tests) and opens the services-schedule screen
# in the host on the embedded default: a local application server and the SQLite
# demonstration database. Options are passed on to kdr-host (for instance --database FILE).
#
# With a display the window opens and the script ends when it is closed. Without one it opens
# the screen off screen, saves a picture of it, writes a demonstration report to PDF, says
# where both are, and ends.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/install-deps.sh"
bash "$root/scripts/build.sh" kdr-run
build="${KDR_BUILD_DIR:-$root/build}"
host="$build/bin/kdr-host"
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec "$host" --open KDR31570 "$@"
fi

out="$build/demo"
mkdir -p "$out"
first="$(date +%Y-%m-01)"
last="$(date -d "$first +1 month -1 day" +%Y-%m-%d)"
cat >"$out/filtros.json" <<JSON
{"filial": "0001", "de": "$first", "ate": "$last", "companhias": "todas",
 "situacoes": ["Pendente", "Cancelado", "Mapa Gerado"], "programacoes": "todas"}
JSON
export QT_QPA_PLATFORM=offscreen QT_LOGGING_RULES="kdr.*.info=false;kdr.*.debug=false"
echo "Sem tela gráfica (DISPLAY vazio): a tela abre fora da tela, sem janela visível."
# Qt's own remarks about the off-screen platform would only confuse; they go to the log.
log="$out/kdr-host.log"
step() {
  "$host" "$@" >>"$log" 2>&1 || {
    status=$?
    cat "$log" >&2
    echo "run.sh: o kdr-host saiu com $status (kdr-host $*)." >&2
    exit "$status"
  }
}
: >"$log"
step --open KDR31570 --screenshot "$out/tela.png" "$@"
step --report KDR31501 --filters "$out/filtros.json" --out "$out/KDR31501.pdf" --verbose "$@"
cat <<TEXT

Feito. Sem tela gráfica, o sistema:
  - abriu a tela "Programação de Serviços" e gravou a imagem dela em
      $out/tela.png
  - gerou o relatório KDR31501 (filial 0001, de $first a $last, todas as situações) em
      $out/KDR31501.pdf
    com os filtros de $out/filtros.json
  (o que o kdr-host disse está em $log)
Numa sessão gráfica (ou com 'xvfb-run -a bash scripts/run.sh'), o mesmo comando abre a janela.
TEXT
