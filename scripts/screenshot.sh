#!/usr/bin/env bash
# Takes the pictures in docs/images: the services-schedule screen with two companies picked
# (screen.png), the company picker open (picker.png), the schedule picker sorted by company
# showing only the marked rows (schedules.png), the notice when a change of period empties the
# pick (notice.png) and the report's preview (preview.png), then the screen and the picker in
# English (screen.en.png, picker.en.png) and the first page of an English report
# (report.en.png). Builds if needed, then runs the host
# under Xvfb on a fresh demonstration database in a temporary folder, with its own local
# application server on a free port, and drives it with the keys a user would press.
#
# scripts/screenshot.sh --screens [FOLDER] takes the host's window instead, with the screen
# open, on the screens people have: 1024×768 and 1366×768, each at QT_SCALE_FACTOR 1, 1.5 and 2
# (host-WxH-xF.png, the whole display), under a window manager as a desktop has one; at
# 1024×768 and factor 1 also with the "Janela" menu open (docs/images/host-window.png). The
# screen pictures go to FOLDER (by default a new folder in /tmp, named at the end).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${KDR_BUILD_DIR:-$root/build}"
out="$root/docs/images"

if [ "${1:-}" != "--inside" ] && [ "${1:-}" != "--screen-inside" ]; then
  extras=(xdotool imagemagick)
  if [ "${1:-}" = "--screens" ]; then extras+=(openbox); fi
  bash "$root/scripts/install-deps.sh"
  missing=()
  for p in "${extras[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    SUDO=""
    if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
    $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
  fi
  [ -x "$build/bin/kdr-host" ] || bash "$root/scripts/build.sh"
  if [ "${1:-}" = "--screens" ]; then
    folder="${2:-$(mktemp -d /tmp/kdr-screens.XXXXXX)}"
    mkdir -p "$folder"
    for size in 1024x768 1366x768; do
      for factor in 1 1.5 2; do
        xvfb-run -a -s "-screen 0 ${size}x24" bash "$0" --screen-inside "$size" "$factor" "$folder"
      done
    done
    echo "screenshot: $folder/host-*.png, $out/host-window.png"
    exit 0
  fi
  exec xvfb-run -a -s "-screen 0 1024x700x24" bash "$0" --inside
fi

work="$(mktemp -d /tmp/kdr-screenshot.XXXXXX)"
host_pid=""
wm_pid=""
finish() {
  for pid in $host_pid $wm_pid; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap finish EXIT

# A free loopback port, so no application server already running here is picked up.
port=""
for candidate in $(shuf -i 20000-39999 -n 20); do
  if ! (echo >"/dev/tcp/127.0.0.1/$candidate") 2>/dev/null; then port="$candidate"; break; fi
done
[ -n "$port" ] || { echo "screenshot: nenhuma porta livre encontrada." >&2; exit 1; }

mkdir -p "$work/runtime" "$out"
chmod 700 "$work/runtime"
export XDG_RUNTIME_DIR="$work/runtime"
export QT_LOGGING_RULES="kdr.*.debug=false"

keys() { xdotool key --delay 80 "$@"; sleep 0.3; }
type_text() { xdotool type --delay 60 "$1"; sleep 0.3; }
# The display where the main window lies: the picker is a window of its own.
shot() { sleep 0.5; import -window root "$work/root.png" && convert "$work/root.png" -crop 1000x660+0+0 +repage "$1"; }

# The host's settings for one language, in a configuration folder of its own.
settings_for() {
  export XDG_CONFIG_HOME="$work/config-$1" XDG_DATA_HOME="$work/data"
  mkdir -p "$XDG_CONFIG_HOME/kdr" "$XDG_DATA_HOME"
  printf '[locale]\nlanguage=%s\n' "$1" >"$XDG_CONFIG_HOME/kdr/kdr-host.ini"
}

# The schedules, the notice of an emptied pick and the preview, in the host's own language.
more_of_the_screen() {
  # The list choice of Programação, its picker sorted by company, three marked, then only those.
  xdotool mousemove 785 558 click 1; sleep 0.3 # "Lista" of Programação
  xdotool mousemove 0 0
  keys F2                     # the schedule picker, filled by the server
  sleep 1
  local picker
  picker="$(xdotool search --onlyvisible --name "^Programação$" 2>/dev/null | head -1 || true)"
  if [ -n "$picker" ]; then
    # The head of the "Companhia" column, the list's second, under the filter box; the first row.
    xdotool mousemove --window "$picker" 170 71 click 1; sleep 0.5
    xdotool mousemove --window "$picker" 300 91 click 1 mousemove 0 0
  fi
  keys space Down space Down space # mark three
  keys alt+s                  # Somente marcados
  shot "$out/schedules.png"
  keys Return
  # A change of period empties the pick, and the status bar says so.
  xdotool mousemove 850 450 click 1; sleep 0.3 # the "Ate" box
  xdotool mousemove 0 0
  keys Home shift+End
  type_text "30/12/2026"
  keys Tab
  shot "$out/notice.png"
  # The preview of the report, opened as it opens for a user: fitted to the width.
  xdotool mousemove 785 527 click 1 mousemove 0 0; sleep 0.3 # "Todas" of Programação
  xdotool mousemove 624 420 click 1 mousemove 0 0; sleep 0.3 # "Todas" of Companhia
  keys alt+v
  sleep 2
  keys Next                   # PageDown: the second page
  shot "$out/preview.png"
  keys Escape
}

# start_host TITLE ARGUMENTS...: the host on the demonstration database, waited for until its
# window is up.
start_host() {
  local title="$1"
  shift
  "$build/bin/kdr-host" --database "$work/demo.sqlite" --server "127.0.0.1:$port" "$@" >"$work/host.log" 2>&1 &
  host_pid=$!
  window=""
  for _ in $(seq 1 150); do
    window="$(xdotool search --onlyvisible --name "$title" 2>/dev/null | head -1 || true)"
    [ -n "$window" ] && break
    kill -0 "$host_pid" 2>/dev/null || { cat "$work/host.log" >&2; echo "screenshot: o kdr-host terminou." >&2; exit 1; }
    sleep 0.2
  done
  [ -n "$window" ] || { cat "$work/host.log" >&2; echo "screenshot: a janela não apareceu." >&2; exit 1; }
}

# Closing the host as a user would stops its local server too.
quit_host() {
  xdotool key ctrl+q
  for _ in $(seq 1 50); do kill -0 "$host_pid" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$host_pid" 2>/dev/null && kill "$host_pid"
  wait "$host_pid" 2>/dev/null || true
  host_pid=""
}

# screen_and_picker LANGUAGE WINDOW-TITLE SUFFIX
screen_and_picker() {
  settings_for "$1"
  start_host "$2" --open KDR31570
  sleep 1.5 # the screen connects and names the branch

  # Room for the screen at the place its definition gives (599, 220).
  xdotool windowmove "$window" 0 0 windowsize "$window" 1000 660
  sleep 0.5
  xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowfocus --sync "$window"
  # Focus starts at the first control of the screen's tab chain ("Visualizar").
  keys Tab Tab Tab Tab Tab    # past the toolbar (Visualizar … XLSX) to Companhia: Todas
  keys Down space             # Lista
  keys Tab                    # De
  type_text "01/11/2026"
  keys Tab                    # Ate
  type_text "31/12/2026"
  keys shift+Tab shift+Tab    # back to Lista
  keys F2                     # the company picker
  keys Tab space Down space   # mark the first two companies
  shot "$out/picker$3.png"
  keys Return
  shot "$out/screen$3.png"
  if [ -z "$3" ]; then more_of_the_screen; fi
  quit_host
}

# One display of the --screens run: SIZE FACTOR FOLDER.
if [ "${1:-}" = "--screen-inside" ]; then
  size="$2" factor="$3" folder="$4"
  openbox >"$work/wm.log" 2>&1 &
  wm_pid=$!
  sleep 1
  settings_for pt_BR
  # The window's place is remembered per user: each display starts from none.
  rm -f "$XDG_CONFIG_HOME/kdr/kdr-state.ini"
  QT_SCALE_FACTOR="$factor" start_host "Programação de Serviços" --open KDR31570
  sleep 2 # the screen connects and names the branch
  import -window root "$folder/host-$size-x$factor.png"
  if [ "$size" = 1024x768 ] && [ "$factor" = 1 ]; then
    keys alt+j
    import -window root "$out/host-window.png"
    keys Escape
  fi
  quit_host
  exit 0
fi

screen_and_picker pt_BR "Programação de Serviços" ""
screen_and_picker en "Services Scheduling System" ".en"

# The first page of the detailed report, run without a window in English.
settings_for en
cat >"$work/filtros.json" <<'JSON'
{"filial": "0001", "de": "2026-11-01", "ate": "2026-12-31", "companhias": "todas",
 "situacoes": ["Pendente", "Cancelado"], "programacoes": "todas"}
JSON
"$build/bin/kdr-host" --database "$work/demo.sqlite" --server "127.0.0.1:$port" --report KDR31501 \
  --filters "$work/filtros.json" --out "$work/report.pdf" --verbose >"$work/host.log" 2>&1 ||
  { cat "$work/host.log" >&2; echo "screenshot: o relatório não foi gerado." >&2; exit 1; }
pdftoppm -f 1 -l 1 -r 80 -png -singlefile "$work/report.pdf" "$work/report"
mv "$work/report.png" "$out/report.en.png"
echo "screenshot: $out/screen.png, $out/picker.png, $out/schedules.png, $out/notice.png, $out/preview.png," \
  "$out/screen.en.png, $out/picker.en.png, $out/report.en.png"
