#!/usr/bin/env bash
# Runs a pyatspi script against kdr-host as a screen reader would meet it: a private X server
# (Xvfb), a private D-Bus session with the accessibility bus and its registry, the host on a
# fresh demonstration database with its own local application server, and keys typed through
# the X server (xdotool), not sent to Qt.
# Usage: atspi_run.sh BUILD_DIR SCRIPT [ARGS...]
set -euo pipefail
build="$1"
script="$2"
shift 2
if [ "${KDR_ATSPI_INSIDE:-}" != 1 ]; then
  for tool in Xvfb dbus-run-session xdotool /usr/libexec/at-spi-bus-launcher; do
    command -v "$tool" >/dev/null || { echo "atspi_run: falta $tool; rode scripts/install-deps.sh." >&2; exit 1; }
  done
  /usr/bin/python3 -c 'import pyatspi' 2>/dev/null ||
    { echo "atspi_run: falta python3-pyatspi; rode scripts/install-deps.sh." >&2; exit 1; }
  export KDR_ATSPI_INSIDE=1
  exec dbus-run-session -- bash "$0" "$build" "$script" "$@"
fi

work="$(mktemp -d "${TMPDIR:-/tmp}/kdr-atspi.XXXXXX")"
bus_pid=""
x_pid=""
finish() {
  # KDR_ATSPI_KEEP=DIR keeps a copy of the run's folder (logs, database) for a look after.
  [ -z "${KDR_ATSPI_KEEP:-}" ] || cp -r "$work" "$KDR_ATSPI_KEEP" 2>/dev/null || true
  [ -z "$bus_pid" ] || kill "$bus_pid" 2>/dev/null || true
  [ -z "$x_pid" ] || kill "$x_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap finish EXIT
# The X server picks a free display itself and says which (-displayfd): other X servers may be
# starting on this machine at the same moment, and one may still take the display first, so
# the display is tried before it is used, and another server started when it does not answer.
start_x() {
  : >"$work/display"
  # -noreset: the server would start over when its last client (the check below) leaves, and
  # the host, connecting in that moment, would be turned away.
  Xvfb -displayfd 3 -noreset -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
  x_pid=$!
  for _ in $(seq 1 100); do
    [ -s "$work/display" ] && break
    kill -0 "$x_pid" 2>/dev/null || return 1
    sleep 0.1
  done
  [ -s "$work/display" ] || return 1
  export DISPLAY=":$(tr -d '[:space:]' <"$work/display")"
  sleep 0.2
  kill -0 "$x_pid" 2>/dev/null && xdotool getdisplaygeometry >/dev/null 2>&1
}
started=""
for _ in 1 2 3 4 5; do
  if start_x; then started=1; break; fi
  kill "$x_pid" 2>/dev/null || true
  x_pid=""
  sleep 0.5
done
[ -n "$started" ] || { cat "$work/xvfb.log" >&2; echo "atspi_run: o Xvfb não iniciou." >&2; exit 1; }
mkdir -p "$work/config" "$work/data" "$work/runtime" "$work/out"
chmod 700 "$work/runtime"
export XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_RUNTIME_DIR="$work/runtime"

# The accessibility bus of this session; the registry starts on it when first asked. Its name
# is awaited without asking the bus itself: a call to it before the launcher holds the name
# has the session start a second launcher, with a bus on the same socket path.
/usr/libexec/at-spi-bus-launcher --launch-immediately >"$work/bus.log" 2>&1 &
bus_pid=$!
for _ in $(seq 1 100); do
  dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner string:org.a11y.Bus 2>/dev/null | grep -q "boolean true" && break
  sleep 0.05
done
dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress >/dev/null 2>&1 ||
  { cat "$work/bus.log" >&2; echo "atspi_run: o barramento de acessibilidade não respondeu." >&2; exit 1; }
# Qt turns its bridge on when a screen reader says so; here the test is the screen reader.
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_QPA_PLATFORM=xcb
export QT_LOGGING_RULES="kdr.*.debug=false"
port=""
for candidate in $(shuf -i 20000-39999 -n 20); do
  if ! (echo >"/dev/tcp/127.0.0.1/$candidate") 2>/dev/null; then port="$candidate"; break; fi
done
[ -n "$port" ] || { echo "atspi_run: nenhuma porta livre." >&2; exit 1; }
export KDR_ATSPI_HOST="$build/bin/kdr-host" KDR_ATSPI_PORT="$port" KDR_ATSPI_WORK="$work"
# What the servers said goes with a failure: a run that fails at its start leaves little else.
rc=0
/usr/bin/python3 "$script" "$@" || rc=$?
if [ "$rc" -ne 0 ]; then
  for log in xvfb.log bus.log orca.out host.log; do
    [ -s "$work/$log" ] && { echo "== $log"; tail -n 40 "$work/$log"; }
  done
fi
exit "$rc"
