#!/usr/bin/env bash
# The site of docs/deployment.md as test hosts on this machine: network namespaces on one
# bridge, each a machine of the site, set up from the files in deploy/ as they stand.
#
#   bench/site/run.sh [--short | --scale-only] [--clients N] [--desktops N] [--seconds S]
#
#   kdrsite-db     10.0.0.2    PostgreSQL 15 (deploy/postgresql)
#   kdrsite-lb     10.0.0.5    HAProxy (deploy/haproxy/haproxy.cfg), the desktops' address
#   kdrsite-app1-3 10.0.0.11-13 kdr-appserver (deploy/systemd, deploy/appserver)
#   kdrsite-c1..N  10.0.0.101+ simulated desktops (bench_site_load, deploy/desktop) and
#                              headless kdr-host report runs
#   kdrsite-sw                 the bridge (and the delay of the clients' links)
#
# Each scenario runs the desktops for a while, does its fault meanwhile, and prints its
# calls, failures, reconnects, wrong answers (answers that differ from the database's) and
# latencies, then "wrong answers: N". The full run also measures the scale (one server
# against three, then more desktops until something gives out). Exit status 1 on any wrong
# answer or failed check, 2 for a bad option; everything started is stopped and every
# namespace removed at the end, whatever happens. Root only (namespaces, nftables).
set -euo pipefail

short=0 clients="" desktops="" seconds="" faults=1
while [ $# -gt 0 ]; do
  case "$1" in
    --short) short=1; shift; continue ;;
    --scale-only) faults=0; shift; continue ;;
    --clients) clients="${2:-}" ;;
    --desktops) desktops="${2:-}" ;;
    --seconds) seconds="${2:-}" ;;
    -h | --help) sed -n '2,20p' "$0"; exit 0 ;;
    *) echo "run.sh: opção desconhecida: $1" >&2; exit 2 ;;
  esac
  [ -n "${2:-}" ] || { echo "run.sh: falta o valor de $1" >&2; exit 2; }
  shift 2
done
if [ "$short" = 1 ]; then
  clients="${clients:-2}" desktops="${desktops:-60}" seconds="${seconds:-20}"
else
  clients="${clients:-4}" desktops="${desktops:-1000}" seconds="${seconds:-60}"
fi
for value in "$clients" "$desktops" "$seconds"; do
  [[ "$value" =~ ^[1-9][0-9]*$ ]] || { echo "run.sh: valores devem ser inteiros positivos (veio \"$value\")" >&2; exit 2; }
done
[ "$clients" -le 50 ] || { echo "run.sh: no máximo 50 postos clientes" >&2; exit 2; }
[ "$(id -u)" -eq 0 ] || { echo "run.sh: precisa de root (namespaces de rede, nftables)." >&2; exit 2; }

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
kit="$root/deploy"
build="${KDR_BUILD_DIR:-$root/build-site}"
pgbin=/usr/lib/postgresql/15/bin
today=2026-12-18
prefix=kdrsite
hosts_app=(app1 app2 app3)
declare -A addr=([db]=10.0.0.2 [lb]=10.0.0.5 [app1]=10.0.0.11 [app2]=10.0.0.12 [app3]=10.0.0.13)
client_names=()
for ((i = 1; i <= clients; i++)); do
  client_names+=("c$i")
  addr[c$i]="10.0.0.$((100 + i))"
done
per_client=$(((desktops + clients - 1) / clients))

say() { printf '%s\n' "$*"; }
die() { echo "run.sh: $*" >&2; exit 1; }

# Waits up to $1 tenths of a second for the command after it to succeed.
wait_for() {
  local tenths="$1" i
  shift
  for ((i = 0; i < tenths; i++)); do
    "$@" >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  return 1
}

# --- what the site needs -------------------------------------------------------------------
packages=(haproxy nftables vde2 socat jq iproute2 iputils-ping openssl postgresql-15 postgresql-client-15)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  say "== installing ${missing[*]}"
  # The packages must not start their own services: the site starts its own, in namespaces.
  policy_added=""
  if [ ! -e /usr/sbin/policy-rc.d ]; then
    printf '#!/bin/sh\nexit 101\n' >/usr/sbin/policy-rc.d && chmod 755 /usr/sbin/policy-rc.d && policy_added=1
  fi
  rc=0
  { timeout 300 apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null 2>&1 ||
    { timeout 120 apt-get update -qq && timeout 600 apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null; }; } || rc=$?
  [ -n "$policy_added" ] && rm -f /usr/sbin/policy-rc.d
  [ "$rc" = 0 ] || die "a instalação de ${missing[*]} falhou."
fi

say "== build ($build)"
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKDR_TEST_AREAS= >/dev/null
fi
cmake --build "$build" -j "${KDR_JOBS:-$(nproc)}" --target kdr-run bench_site_load >/dev/null
server_bin="$build/bin/kdr-appserver"

# One site at a time on a machine: the names and addresses are fixed.
exec 9>/run/kdr-site.lock
flock -n 9 || die "outro bench/site/run.sh está rodando nesta máquina."

# --- cleanup, also of a run that was cut short ----------------------------------------------
work=""
etc_kdr_made=""
run_haproxy_made=""
user_made=""
pids=()
cleanup() {
  local rc=$? pid
  set +e
  for pid in "${pids[@]}"; do
    kill -0 "$pid" 2>/dev/null && kill -TERM "$pid" 2>/dev/null
  done
  for pid in "${pids[@]}"; do
    wait_for 50 bash -c "! kill -0 $pid" || kill -KILL "$pid" 2>/dev/null
  done
  # The delay's processes run in their own sessions; their group ids are on file.
  for pid in $(cat "$work"/delay/*.pgid 2>/dev/null); do kill -TERM -- "-$pid" 2>/dev/null; done
  for pid in $(cat "$work"/delay/*.switch.pid 2>/dev/null); do kill -TERM "$pid" 2>/dev/null; done
  remove_site
  [ -n "$etc_kdr_made" ] && rmdir /etc/kdr 2>/dev/null
  [ -n "$run_haproxy_made" ] && rmdir /run/haproxy 2>/dev/null
  [ -n "$user_made" ] && userdel kdr 2>/dev/null
  [ -n "$work" ] && rm -rf "$work"
  exit "$rc"
}
remove_site() {
  local ns
  for ns in $(ip netns list 2>/dev/null | awk '{print $1}' | grep "^$prefix-"); do
    # Whatever still runs in a site namespace was started by this script.
    for pid in $(ip netns pids "$ns" 2>/dev/null); do kill -KILL "$pid" 2>/dev/null; done
    ip netns del "$ns" 2>/dev/null
  done
  rm -rf /etc/netns/"$prefix"-*
  rmdir /etc/netns 2>/dev/null
  rm -f /run/haproxy/admin.sock
}
set +e; remove_site; set -e
trap cleanup EXIT
trap 'exit 1' INT TERM

work="$(mktemp -d /var/tmp/kdr-site.XXXXXX)"
chmod 755 "$work"
mkdir -p "$work/logs" "$work/out" "$work/delay"
if [ ! -d /etc/kdr ]; then mkdir /etc/kdr && etc_kdr_made=1; fi
if [ ! -d /run/haproxy ]; then mkdir /run/haproxy && run_haproxy_made=1; fi
if ! id kdr >/dev/null 2>&1; then
  useradd --system --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin kdr && user_made=1
fi

# --- the network -------------------------------------------------------------------------
say "== hosts: db, lb, ${hosts_app[*]}, ${client_names[*]} on one bridge"
nsx() { local ns="$1"; shift; ip netns exec "$prefix-$ns" "$@"; }
ip netns add "$prefix-sw"
nsx sw ip link set lo up
nsx sw ip link add br0 type bridge
nsx sw ip link set br0 up
for h in db lb "${hosts_app[@]}" "${client_names[@]}"; do
  ip netns add "$prefix-$h"
  nsx "$h" ip link set lo up
  ip link add "v-$h" netns "$prefix-sw" type veth peer name eth0 netns "$prefix-$h"
  nsx sw ip link set "v-$h" master br0 up
  nsx "$h" ip addr add "${addr[$h]}/24" dev eth0
  nsx "$h" ip link set eth0 up
done
wait_for 100 nsx c1 ping -c1 -W1 "${addr[db]}" || die "a rede entre os hosts não respondeu."

# --- secrets: made for this run, owner-only ---------------------------------------------------
say "== certificate for ${addr[lb]}, one per desktop host (deploy/pki), access key, database passwords"
sec="$work/secrets"
mkdir -m 700 "$sec"
(
  cd "$sec"
  openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout ca.key -out ca.pem \
    -days 2 -subj "/CN=KDR site CA" 2>/dev/null
  openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout server.key -out server.csr \
    -subj "/CN=kdr-appserver" 2>/dev/null
  printf 'subjectAltName=IP:%s\n' "${addr[lb]}" >ext.cnf
  openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out server.pem -days 2 \
    -extfile ext.cnf 2>/dev/null
  umask 077
  openssl rand -hex 32 >access.key
  for role in writer server desktop; do openssl rand -hex 16 >"$role.password"; done
)
# Each client host is a desktop with a certificate of its own, enrolled by the kit's script;
# one more is revoked from the start and one is revoked while the servers run.
pki="$sec/pki"
mkdir -m 700 "$pki"
cp "$sec/ca.pem" "$sec/ca.key" "$pki/"
enrol() { KDR_PKI="$pki" bash "$kit/pki/kdr-desktop-cert.sh" "$@" >/dev/null || die "kdr-desktop-cert.sh $* falhou."; }
for h in "${client_names[@]}" revoked late; do enrol issue "site-$h" 2; done
enrol revoke site-revoked

# /etc/netns/NS/kdr is what that host sees as /etc/kdr (ip netns exec binds it there).
etc_of() { echo "/etc/netns/$prefix-$1/$2"; }
for h in "${hosts_app[@]}"; do
  d="$(etc_of "$h" kdr)"
  mkdir -p "$d"
  # The kit's file names app1's address; each server listens on its own.
  sed "s/^listen=${addr[app1]}:/listen=${addr[$h]}:/" "$kit/appserver/kdr-appserver.ini" >"$d/kdr-appserver.ini"
  cp "$sec/server.pem" "$sec/server.key" "$sec/access.key" "$sec/ca.pem" "$pki/revoked.txt" "$d/"
  cp "$sec/server.password" "$d/db.password"
  chown -R kdr:kdr "$d" && chmod 700 "$d" && chmod 600 "$d"/*
done
for h in "${client_names[@]}"; do
  d="$(etc_of "$h" kdr)"
  mkdir -p "$d"
  cp "$kit/desktop/kdr-host.ini" "$sec/ca.pem" "$sec/access.key" "$d/"
  cp "$pki/desktops/site-$h.pem" "$d/desktop.pem"
  cp "$pki/desktops/site-$h.key" "$d/desktop.key"
  cp "$sec/desktop.password" "$d/db.password"
  chmod 700 "$d" && chmod 600 "$d"/*
done
d="$(etc_of lb haproxy)"
mkdir -p "$d"
cp "$kit/haproxy/haproxy.cfg" "$d/"
cp "$sec/ca.pem" "$d/kdr-ca.pem"

# --- PostgreSQL -------------------------------------------------------------------------
say "== PostgreSQL on ${addr[db]} (deploy/postgresql)"
pgdata="$work/pg/data" pgsock="$work/pg/sock"
install -d -o postgres -g postgres -m 700 "$work/pg" "$pgdata" "$pgsock"
runuser -u postgres -- "$pgbin/initdb" -D "$pgdata" -E UTF8 --locale=C.UTF-8 --auth-local=peer >"$work/logs/initdb.log" 2>&1 ||
  die "initdb falhou; veja $work/logs/initdb.log."
# The kit's file as the site has it, then what only a test cluster may do.
cp "$kit/postgresql/kdr.conf" "$kit/postgresql/pg_hba.conf" "$work/pg/"
cat >>"$pgdata/postgresql.conf" <<EOF
include '$work/pg/kdr.conf'
hba_file = '$work/pg/pg_hba.conf'
unix_socket_directories = '$pgsock'
fsync = off
synchronous_commit = off
full_page_writes = off
EOF
pg_start() {
  nsx db runuser -u postgres -- "$pgbin/pg_ctl" -D "$pgdata" -l "$work/pg/postgresql.log" -w -t 60 start >/dev/null
}
pg_stop() { nsx db runuser -u postgres -- "$pgbin/pg_ctl" -D "$pgdata" -m fast -w -t 60 stop >/dev/null; }
pg_start || die "o PostgreSQL não iniciou; veja $work/pg/postgresql.log."
psql_super() { nsx db runuser -u postgres -- psql -h "$pgsock" -X -q -v ON_ERROR_STOP=1 "$@"; }
KDR_WRITER_PASSWORD="$(cat "$sec/writer.password")" KDR_SERVER_PASSWORD="$(cat "$sec/server.password")" \
  KDR_DESKTOP_PASSWORD="$(cat "$sec/desktop.password")" \
  nsx db runuser -u postgres --preserve-environment -- psql -h "$pgsock" -X -q -v ON_ERROR_STOP=1 -d postgres \
  -f "$kit/postgresql/roles.sql" >/dev/null
schedules=$([ "$short" = 1 ] && echo 30000 || echo 100000)
nsx db timeout 300 "$build/bin/kdr-mkdb" --driver postgres --host 127.0.0.1 --port 5432 --dbname kdr --user kdr_writer \
  --password-file "$sec/writer.password" --schedules "$schedules" --today "$today" --force >"$work/logs/mkdb.log" 2>&1 ||
  die "o kdr-mkdb não preencheu o banco; veja $work/logs/mkdb.log."
psql_super -d kdr -f "$kit/postgresql/grants.sql" >/dev/null
psql_super -d kdr -c ANALYZE

# The least privilege, checked from where each role works.
say "== roles: the servers' and desktops' roles read, and only kdr-mkdb's writes"
check_role() { # host role password-file expect(ok|refused) sql
  local h="$1" role="$2" pw="$3" want="$4" sql="$5" got
  if PGPASSWORD="$(cat "$pw")" nsx "$h" psql -h "${addr[db]}" -U "$role" -d kdr -X -q -At -c "$sql" >/dev/null 2>&1; then
    got=ok
  else got=refused; fi
  [ "$got" = "$want" ] || die "o papel $role em $h: \"$sql\" deu $got (esperado $want)."
}
check_role app1 kdr_server "$sec/server.password" ok "SELECT COUNT(*) FROM PROGSERV"
check_role app1 kdr_server "$sec/server.password" refused "UPDATE PROGSERV SET QTHORAS = QTHORAS"
check_role app1 kdr_server "$sec/server.password" refused "BEGIN READ WRITE; DELETE FROM FILIAL; COMMIT"
check_role app1 kdr_server "$sec/server.password" refused "CREATE TABLE X (A INTEGER)"
check_role app1 kdr_server "$sec/server.password" refused "CREATE TEMPORARY TABLE X (A INTEGER)"
check_role c1 kdr_desktop "$sec/desktop.password" ok "SELECT COUNT(*) FROM FILIAL"
check_role c1 kdr_desktop "$sec/desktop.password" refused "INSERT INTO FILIAL (CDFILIAL, NMFILIAL) VALUES ('ZZZZ', 'x')"
check_role c1 kdr_desktop "$sec/desktop.password" refused "SELECT lo_from_bytea(0, 'x')"
check_role c1 kdr_server "$sec/server.password" refused "SELECT 1"
check_role c1 kdr_writer "$sec/writer.password" refused "SELECT 1"

# --- application servers, as the unit runs them ------------------------------------------
unit="$kit/systemd/kdr-appserver.service"
unit_value() { sed -n "s/^$1=//p" "$unit" | tail -1; }
unit_user="$(unit_value User)" unit_nofile="$(unit_value LimitNOFILE)" unit_umask="$(unit_value UMask)"
unit_exec="$(unit_value ExecStart)" unit_env="$(unit_value Environment)"
# A sandbox without CAP_SYS_RESOURCE cannot raise the hard limit: then its own limit holds.
if [ "$(ulimit -Hn)" != unlimited ] && [ "$(ulimit -Hn)" -lt "$unit_nofile" ]; then
  say "   (LimitNOFILE $unit_nofile above this machine's hard limit $(ulimit -Hn): the servers get $(ulimit -Hn))"
  unit_nofile="$(ulimit -Hn)"
fi
[ "$(unit_value NoNewPrivileges)" = yes ] || die "a unidade não tem NoNewPrivileges=yes."
[ "$(unit_value ProtectSystem)" = strict ] || die "a unidade não tem ProtectSystem=strict."
# The installed program's path is the build's here; the rest of the line is the unit's.
# systemd checks the whole unit, sandbox settings included, though none runs here.
if command -v systemd-analyze >/dev/null; then
  sed "s|^ExecStart=/usr/bin/kdr-appserver|ExecStart=$server_bin|" "$unit" >"$work/kdr-appserver.service"
  verify="$(systemd-analyze verify "$work/kdr-appserver.service" 2>&1)" || die "systemd-analyze verify recusou a unidade: $verify"
  [ -z "$verify" ] || say "   systemd-analyze verify: $verify"
fi
read -r -a exec_words <<<"$unit_exec"
[ "${exec_words[0]}" = /usr/bin/kdr-appserver ] || die "ExecStart da unidade não é /usr/bin/kdr-appserver."
exec_words[0]="$server_bin"
declare -A server_pid
start_server() {
  local h="$1" log="$work/logs/$1.log"
  : >"$log"
  ip netns exec "$prefix-$h" prlimit --nofile="$unit_nofile:$unit_nofile" \
    setpriv --reuid="$unit_user" --regid="$unit_user" --init-groups --no-new-privs \
    env "$unit_env" sh -c "umask $unit_umask && exec \"\$@\"" kdr-appserver "${exec_words[@]}" >>"$log" 2>&1 &
  server_pid[$h]=$!
  pids+=("$!")
  # Killing it is part of the test: bash is not to report it.
  disown "$!"
  wait_for 150 grep -q "listening on" "$log" || { tail -5 "$log" >&2; die "o servidor $h não começou a escutar."; }
}
stop_server() { # host signal
  local h="$1" pid="${server_pid[$1]}"
  kill "-$2" "$pid" 2>/dev/null || true
  wait_for 150 bash -c "! kill -0 $pid" || die "o servidor $h não terminou."
}
peak_kib() { awk '/^VmHWM:/ {print $2}' "/proc/${server_pid[$1]}/status" 2>/dev/null || echo 0; }

say "== nftables on ${hosts_app[*]} (deploy/nftables/kdr-appserver.nft): the port for the balancer alone"
for h in "${hosts_app[@]}"; do
  nsx "$h" nft -f "$kit/nftables/kdr-appserver.nft" || die "o nftables recusou deploy/nftables/kdr-appserver.nft em $h."
done
say "== kdr-appserver on ${hosts_app[*]} ($unit: user $unit_user, LimitNOFILE $unit_nofile)"
for h in "${hosts_app[@]}"; do start_server "$h"; done
for h in "${hosts_app[@]}"; do
  [ "$(stat -c %U "/proc/${server_pid[$h]}")" = "$unit_user" ] || die "o servidor $h não roda como $unit_user."
done

# --- the balancer ------------------------------------------------------------------------
say "== HAProxy on ${addr[lb]} (deploy/haproxy/haproxy.cfg)"
nsx lb haproxy -c -q -f /etc/haproxy/haproxy.cfg || die "a configuração do HAProxy foi recusada."
ip netns exec "$prefix-lb" haproxy -W -f /etc/haproxy/haproxy.cfg -p "$work/haproxy.pid" >"$work/logs/haproxy.log" 2>&1 &
haproxy_pid=$!
pids+=("$haproxy_pid")
hap() { echo "$*" | socat -t 5 stdio UNIX-CONNECT:/run/haproxy/admin.sock; }
server_state() { hap "show stat" | awk -F, -v s="$1" '$1 == "kdr_servers" && $2 == s {print $18}'; }
# Connections each server holds now, as the balancer counts them.
conns() { hap "show stat" | awk -F, '$1 == "kdr_servers" && $2 ~ /^app/ {printf "%s%s %s", sep, $2, $5; sep = ", "}'; }
all_up() { local h; for h in "${hosts_app[@]}"; do [ "$(server_state "$h")" = UP ] || return 1; done; }
wait_for 200 all_up || { tail -20 "$work/logs/haproxy.log" >&2; die "o HAProxy não viu os três servidores no ar (health check ping)."; }
# A desktop reaches the servers through the balancer only: directly it is refused, on the
# server's address and on any other of its host.
say "== a desktop cannot reach a server directly"
tcp_open() { nsx "$1" timeout 3 bash -c "exec 3<>/dev/tcp/$2/$3" 2>/dev/null; }
tcp_open c1 "${addr[lb]}" 7031 || die "um posto não alcança o balanceador em ${addr[lb]}:7031."
for h in "${hosts_app[@]}"; do
  ! tcp_open c1 "${addr[$h]}" 7031 || die "um posto conectou direto ao servidor $h (${addr[$h]}:7031), sem o balanceador."
  ! nsx "$h" ss -Htln | awk '{print $4}' | grep -qE '^(0\.0\.0\.0|\*|\[::\]):7031$' ||
    die "o servidor $h escuta em todos os endereços, não só em ${addr[$h]}."
done

# --- load ----------------------------------------------------------------------------------
# Runs the desktops on every client host for $1 seconds (and $2 desktops in all); the
# results go to $work/out/<scenario>.*.
load_pids=()
load_start() { # scenario seconds desktops-per-client [interval-ms]
  local name="$1" secs="$2" n="$3" interval="${4:-3000}" c
  load_pids=()
  for c in "${client_names[@]}"; do
    nsx "$c" "$build/bin/bench_site_load" --settings /etc/kdr/kdr-host.ini --desktops "$n" --seconds "$secs" \
      --interval-ms "$interval" --ramp-ms "$((interval < 3000 ? interval : 3000))" --today "$today" --tag "$c" \
      --latencies "$work/out/$name.$c.lat" >"$work/out/$name.$c.json" 2>"$work/out/$name.$c.err" &
    load_pids+=("$!")
    pids+=("$!")
  done
}
load_wait() {
  local p rc=0
  for p in "${load_pids[@]}"; do wait "$p" || rc=1; done
  [ "$rc" = 0 ] || { cat "$work"/out/*.err >&2; die "um posto cliente falhou."; }
}
status=0
# Adds up the client hosts' results of a scenario and prints them.
report() { # scenario [extra text]
  local name="$1" extra="${2:-}" sum lat
  sum="$(jq -s '{calls: (map(.calls) | add), ok: (map(.ok) | add), failed: (map(.failed) | add),
                 wrong: (map(.wrong) | add), reconnects: (map(.reconnects) | add),
                 seconds: (map(.seconds) | max), desktops: (map(.desktops) | add),
                 messages: (map(.messages | to_entries) | add | group_by(.key) |
                            map({key: .[0].key, value: (map(.value) | add)}) | from_entries)}' \
    "$work"/out/"$name".*.json)"
  lat="$(cat "$work"/out/"$name".*.lat | sort -n | awk '{v[NR] = $1} END {
    if (NR == 0) { print "0 0 0"; exit }
    i50 = int(NR * 0.50) + 1; i99 = int(NR * 0.99) + 1; if (i99 > NR) i99 = NR
    printf "%.1f %.1f %.1f", v[i50], v[i99], v[NR] }')"
  read -r p50 p99 pmax <<<"$lat"
  local calls ok failed wrong reconnects secs n
  calls="$(jq .calls <<<"$sum")" ok="$(jq .ok <<<"$sum")" failed="$(jq .failed <<<"$sum")"
  wrong="$(jq .wrong <<<"$sum")" reconnects="$(jq .reconnects <<<"$sum")" secs="$(jq .seconds <<<"$sum")"
  n="$(jq .desktops <<<"$sum")"
  printf '%-10s desktops %5d  calls %7d  ok %7d  failed %5d  reconnects %5d  %7.1f calls/s  p50 %7.1f ms  p99 %7.1f ms  max %7.1f ms%s\n' \
    "$name" "$n" "$calls" "$ok" "$failed" "$reconnects" "$(awk -v o="$ok" -v s="$secs" 'BEGIN {print o / s}')" \
    "$p50" "$p99" "$pmax" "${extra:+  $extra}"
  if [ "$failed" != 0 ]; then
    # Five messages at most, the commonest first; a message may take several lines.
    jq -r '.messages | to_entries | sort_by(-.value) | .[:5][] | "           \(.value) × \(.key)"' <<<"$sum"
  fi
  say "wrong answers: $wrong"
  [ "$wrong" = 0 ] || status=1
  last_failed="$failed" last_ok="$ok" last_calls="$calls" last_p99="$p99" last_rate="$(awk -v o="$ok" -v s="$secs" 'BEGIN {printf "%.1f", o / s}')"
}
expect() { # condition-text, command...
  local what="$1"
  shift
  if "$@"; then return 0; fi
  say "           FAILED: $what"
  status=1
}
servers_peak() { local h out=""; for h in "${hosts_app[@]}"; do out+="$h $(( $(peak_kib "$h") / 1024 )) MiB, "; done; echo "peak memory: ${out%, }"; }

secs="$seconds"
fault_at=$((secs / 3))
n="$per_client"
say ""
say "== scenarios: $((n * clients)) desktops on ${#client_names[@]} client hosts, ${secs} s each, a lookup every ~3 s each"

# The fault scenarios (all but --scale-only), up to the scale part.
if [ "$faults" = 1 ]; then

# The "Programação" column of a report's CSV, whichever separator and quoting it uses.
schedule_numbers() {
  local sep=","
  head -1 "$1" | grep -q ";" && sep=";"
  awk -F"$sep" 'NR == 1 { for (i = 1; i <= NF; i++) { h = $i; gsub(/"/, "", h); if (h == "Programação") c = i }; next }
    c { v = $c; sub(/^=/, "", v); gsub(/"/, "", v); print v }' "$1"
}

# Steady load, with real desktops' report runs on the side.
say "-- steady: every server up; 3 headless kdr-host report runs meanwhile"
load_start steady "$secs" "$n"
report_ok=0
for i in 1 2 3; do
  filters="$work/out/report$i.json"
  printf '{"filial": "%04d", "de": "2026-12-01", "ate": "2026-12-31", "situacoes": ["Pendente", "Cancelado", "Mapa Gerado"]}\n' "$i" >"$filters"
  if nsx c1 env QT_QPA_PLATFORM=offscreen timeout 120 "$build/bin/kdr-host" --settings /etc/kdr/kdr-host.ini \
    --report KDR31501 --filters "$filters" --out "$work/out/report$i.csv" --verbose >"$work/logs/report$i.log" 2>&1; then
    # Each schedule of the branch and month, one line each (its number first), as the
    # database has them.
    branch="$(printf %04d "$i")"
    PGPASSWORD="$(cat "$sec/desktop.password")" nsx c1 psql -h "${addr[db]}" -U kdr_desktop -d kdr -X -At -c \
      "SELECT NRPROGSERV FROM PROGSERV WHERE CDFILIAL = '$branch' AND DTINICIO >= '2026-12-01' AND DTINICIO < '2027-01-01'" |
      sort >"$work/out/report$i.want"
    schedule_numbers "$work/out/report$i.csv" | sort >"$work/out/report$i.got"
    if [ -s "$work/out/report$i.want" ] && cmp -s "$work/out/report$i.want" "$work/out/report$i.got"; then
      report_ok=$((report_ok + 1))
    else
      say "           report $i: $(wc -l <"$work/out/report$i.got") schedules, the database has $(wc -l <"$work/out/report$i.want")"
    fi
  else
    say "           report $i failed: $(tail -1 "$work/logs/report$i.log")"
  fi
done
load_wait
report steady "reports $report_ok/3 right"
expect "the three report runs" [ "$report_ok" = 3 ]
expect "no failed call" [ "$last_failed" = 0 ]

# Who called is in every server's audit line; a revoked desktop is told so through the
# balancer, also one revoked while the servers run, once its list reaches them.
say "-- identity: audit lines name each desktop host; revoked certificates refused"
open_as() { # certificate name: the first answer line to "open" through the balancer
  printf '%s\n' '{"jsonrpc":"2.0","id":1,"method":"open","params":{"server":"KDR31570.RdmPrgrServ","key":"'"$(cat "$sec/access.key")"'"}}' |
    nsx c1 timeout 5 openssl s_client -quiet -connect "${addr[lb]}:7031" -CAfile "$sec/ca.pem" \
      -cert "$pki/desktops/$1.pem" -key "$pki/desktops/$1.key" 2>/dev/null | head -1 || true
}
audited=0
for c in "${client_names[@]}"; do
  cat "$work"/logs/app?.log | grep -q "audit peer=[0-9.:]* cert=\"site-$c\" serial=[0-9a-f]* method=GetProgramacao filters=branch=.* rows=[0-9]* ms=[0-9]* ok" &&
    audited=$((audited + 1))
done
expect "every desktop host named in the audit lines ($audited of ${#client_names[@]})" [ "$audited" = "${#client_names[@]}" ]
answer="$(open_as site-revoked)"
expect "the desktop revoked from the start refused: $answer" grep -q '"code":-32006,"data":{"reason":"revoked"}' <<<"$answer"
answer="$(open_as site-late)"
expect "the desktop not revoked yet served: $answer" grep -q '"result":{"server"' <<<"$answer"
enrol revoke site-late
for h in "${hosts_app[@]}"; do
  # Replaced whole, as rsync does: no server reads it half-written.
  install -o kdr -g kdr -m 600 "$pki/revoked.txt" "$(etc_of "$h" kdr)/revoked.txt.new"
  mv -f "$(etc_of "$h" kdr)/revoked.txt.new" "$(etc_of "$h" kdr)/revoked.txt"
done
refused=0
for i in 1 2 3 4 5 6; do
  grep -q '"reason":"revoked"' <<<"$(open_as site-late)" && refused=$((refused + 1))
done
expect "the desktop revoked while the servers run refused at each of 6 connections ($refused)" [ "$refused" = 6 ]
# What its user sees, in the desktop's own words.
late_ini="$(etc_of c1 kdr)/late.ini"
sed 's|/etc/kdr/desktop\.|/etc/kdr/late.|' "$(etc_of c1 kdr)/kdr-host.ini" >"$late_ini"
cp "$pki/desktops/site-late.pem" "$(etc_of c1 kdr)/late.pem"
cp "$pki/desktops/site-late.key" "$(etc_of c1 kdr)/late.key"
chmod 600 "$late_ini" "$(etc_of c1 kdr)"/late.*
nsx c1 timeout 30 "$build/bin/bench_site_load" --settings /etc/kdr/late.ini --desktops 1 --seconds 2 --today "$today" \
  --tag late >"$work/out/late.json" 2>"$work/out/late.err" || true
say "           audit lines name $audited of ${#client_names[@]} desktop hosts; revoked at start refused; revoked while running refused at $refused of 6 connections"
expect "the revoked desktop's user told so: $(jq -c .messages "$work/out/late.json" 2>/dev/null | cut -c1-200)" \
  bash -c "[ \"\$(jq .ok '$work/out/late.json')\" = 0 ] && jq -r '.messages | keys[]' '$work/out/late.json' | grep -q 'O certificado deste computador foi revogado'"

say "-- kill: app2 killed (SIGKILL) under load at ${fault_at} s, back after"
load_start kill "$secs" "$n"
sleep "$fault_at"
stop_server app2 KILL
wait_for 100 bash -c "[ \"\$(echo 'show stat' | socat -t 5 stdio UNIX-CONNECT:/run/haproxy/admin.sock | awk -F, '\$2 == \"app2\" {print \$18}')\" = DOWN ]" || true
down_after="$(hap "show stat" | awk -F, '$2 == "app2" {print $18}')"
sleep 5
after_kill="$(conns)"
load_wait
report kill "app2 $down_after in the balancer; connections then: $after_kill"
# A connection the kernel had accepted for app2 just before it died is reset after the
# balancer forwarded the desktop's first bytes, too late for the balancer to try another
# server: that desktop's reconnect fails once, with the message naming the address. Rare,
# and no answer is wrong; the other faults are clean.
expect "nearly every call answered" [ "$last_failed" -le $((last_calls / 1000)) ]
start_server app2
wait_for 200 all_up || die "app2 não voltou ao balanceador."

say "-- rolling: each server drained, stopped (SIGTERM), started, made ready, in turn"
load_start rolling "$secs" "$n"
sleep 2
step=$(((secs - 6) / ${#hosts_app[@]}))
for h in "${hosts_app[@]}"; do
  hap "set server kdr_servers/$h state drain" >/dev/null
  sleep 1
  stop_server "$h" TERM
  start_server "$h"
  hap "set server kdr_servers/$h state ready" >/dev/null
  wait_for 200 bash -c "[ \"\$(echo 'show stat' | socat -t 5 stdio UNIX-CONNECT:/run/haproxy/admin.sock | awk -F, '\$2 == \"$h\" {print \$18}')\" = UP ]" ||
    die "$h não voltou ao balanceador."
  sleep "$((step > 3 ? step - 3 : 1))"
done
load_wait
report rolling
expect "no failed call the user sees" [ "$last_failed" = 0 ]

say "-- reload: the balancer reloaded (drain of its old worker) under load"
load_start reload "$secs" "$n"
sleep "$fault_at"
kill -USR2 "$haproxy_pid"
sleep 2
wait_for 100 all_up || true
# The old worker goes on serving the connections it has (until hard-stop-after) beside the new.
reload_workers="$(pgrep -P "$haproxy_pid" | wc -l)"
load_wait
report reload "balancer workers after the reload: $reload_workers (the old one draining)"
expect "no failed call the user sees" [ "$last_failed" = 0 ]

say "-- cut: app3 cut off the network (nftables) at ${fault_at} s, healed at $((2 * fault_at)) s"
load_start cut "$secs" "$n"
sleep "$fault_at"
nsx app3 nft -f - <<'NFT'
table inet kdrsite_cut {
  chain in { type filter hook input priority 0; policy drop; iif lo accept; }
  chain out { type filter hook output priority 0; policy drop; oif lo accept; }
}
NFT
wait_for 150 bash -c "[ \"\$(echo 'show stat' | socat -t 5 stdio UNIX-CONNECT:/run/haproxy/admin.sock | awk -F, '\$2 == \"app3\" {print \$18}')\" = DOWN ]" || true
cut_state="$(server_state app3)"
sleep "$fault_at"
nsx app3 nft delete table inet kdrsite_cut
load_wait
report cut "app3 $cut_state while cut"
expect "no failed call the user sees" [ "$last_failed" = 0 ]
wait_for 200 all_up || die "app3 não voltou ao balanceador depois de religado."

# Each client's link goes through a wire filter: its veth moves to a bridge of its own with
# tap A, on which a vde hub runs; wirefilter joins the hub to tap B on the site's bridge.
delay_on() { # ms jitter
  local c
  for c in "${client_names[@]}"; do
    nsx sw ip link add "bd-$c" type bridge
    nsx sw ip link set "bd-$c" up
    nsx sw ip tuntap add dev "ta-$c" mode tap
    nsx sw ip tuntap add dev "tb-$c" mode tap
    nsx sw ip link set "v-$c" nomaster
    nsx sw ip link set "v-$c" master "bd-$c"
    nsx sw ip link set "ta-$c" master "bd-$c" up
    nsx sw ip link set "tb-$c" master br0 up
    nsx sw vde_switch --daemon --hub --tap "ta-$c" --sock "$work/delay/$c.sock" \
      --pidfile "$work/delay/$c.switch.pid" </dev/null >"$work/logs/vde-$c.log" 2>&1
    wait_for 50 test -S "$work/delay/$c.sock/ctl"
    nsx sw setsid -f sh -c "echo \$\$ >'$work/delay/$c.pgid'; sleep infinity | wirefilter -v '$work/delay/$c.sock:tap://tb-$c' -d '$1+$2'" \
      </dev/null >"$work/logs/wirefilter-$c.log" 2>&1
  done
}
delay_off() {
  local c pid
  for c in "${client_names[@]}"; do
    pid="$(cat "$work/delay/$c.pgid" 2>/dev/null || true)"
    [ -n "$pid" ] && kill -TERM -- "-$pid" 2>/dev/null
    pid="$(cat "$work/delay/$c.switch.pid" 2>/dev/null || true)"
    [ -n "$pid" ] && kill -TERM "$pid" 2>/dev/null
    rm -f "$work/delay/$c.pgid" "$work/delay/$c.switch.pid"
    nsx sw ip link set "v-$c" nomaster
    nsx sw ip link set "v-$c" master br0
    nsx sw ip link del "ta-$c" 2>/dev/null
    nsx sw ip link del "tb-$c" 2>/dev/null
    nsx sw ip link del "bd-$c"
  done
  true
}
rtt() { nsx c1 ping -q -c 20 -i 0.05 "${addr[lb]}" | awk -F'[/ =]+' '/^rtt/ {printf "%.1f/%.1f/%.1f ms", $6, $7, $8}'; }

say "-- delay: 50 ms ± 10 ms on each client's link (vde wirefilter)"
rtt_before="$(rtt)"
delay_on 50 10
wait_for 100 nsx c1 ping -c1 -W2 "${addr[lb]}" || die "o atraso cortou a rede do cliente."
rtt_during="$(rtt)"
load_start delay "$secs" "$n"
load_wait
delay_off
report delay "round trip min/avg/max $rtt_before before, $rtt_during with the delay"
expect "no failed call" [ "$last_failed" = 0 ]

say "-- postgres: PostgreSQL stopped at ${fault_at} s for 5 s, then started; the servers are not restarted"
before_pids="${server_pid[*]}"
load_start postgres "$secs" "$n"
sleep "$fault_at"
pg_stop
sleep 5
pg_start || die "o PostgreSQL não voltou."
load_wait
report postgres
pg_failed="$last_failed"
expect "calls failed with the server's message while the database was down" [ "$pg_failed" -gt 0 ]
load_start after-pg 8 "$n" 1000
load_wait
report after-pg "same server processes: $([ "$before_pids" = "${server_pid[*]}" ] && echo yes || echo no)"
expect "every call served again after PostgreSQL came back" [ "$last_failed" = 0 ]
expect "the servers were not restarted" [ "$before_pids" = "${server_pid[*]}" ]
say "$(servers_peak)"

fi # the fault scenarios

if [ "$short" = 0 ]; then
  say ""
  say "== scale: $((n * clients)) desktops, a lookup every ~3 s each, three servers against one"
  load_start scale-3 "$secs" "$n"
  load_wait
  report scale-3 "$(servers_peak)"
  rate3="$last_rate" p99_3="$last_p99"
  hap "disable server kdr_servers/app2" >/dev/null
  hap "disable server kdr_servers/app3" >/dev/null
  hap "shutdown sessions server kdr_servers/app2" >/dev/null
  hap "shutdown sessions server kdr_servers/app3" >/dev/null
  load_start scale-1 "$secs" "$n"
  load_wait
  report scale-1 "$(servers_peak)"
  rate1="$last_rate" p99_1="$last_p99"
  hap "enable server kdr_servers/app2" >/dev/null
  hap "enable server kdr_servers/app3" >/dev/null
  wait_for 200 all_up || die "app2/app3 não voltaram."
  say "three servers against one: throughput $rate3 / $rate1 calls/s, p99 $p99_3 / $p99_1 ms"

  say ""
  say "== until something gives out: more desktops, each asking every ~1 s, three servers"
  total=$((n * clients)) passed=""
  cpu_now() { awk '/^cpu / {t = 0; for (i = 2; i <= NF; i++) t += $i; print $5 + $6, t}' /proc/stat; }
  # Processor ticks of everything running on the given hosts (their namespaces).
  ticks_of() {
    local h p total=0
    for h in "$@"; do
      for p in $(ip netns pids "$prefix-$h" 2>/dev/null); do
        total=$((total + $(awk '{print $14 + $15}' "/proc/$p/stat" 2>/dev/null || echo 0)))
      done
    done
    echo "$total"
  }
  hz="$(getconf CLK_TCK)"
  while [ "$total" -le 64000 ]; do
    each=$(((total + clients - 1) / clients))
    read -r idle0 all0 <<<"$(cpu_now)"
    t_app0="$(ticks_of "${hosts_app[@]}")" t_lb0="$(ticks_of lb)" t_db0="$(ticks_of db)"
    load_start "ramp-$total" 30 "$each" 1000
    clients_ok=1
    for p in "${load_pids[@]}"; do wait "$p" || clients_ok=0; done
    read -r idle1 all1 <<<"$(cpu_now)"
    t_app1="$(ticks_of "${hosts_app[@]}")" t_lb1="$(ticks_of lb)" t_db1="$(ticks_of db)"
    t_clients="$(jq -s 'map(.cpuSeconds // 0) | add' "$work"/out/ramp-"$total".*.json 2>/dev/null || echo 0)"
    # Cores used on average over the 30 s, by role.
    cores="$(awk -v a="$((t_app1 - t_app0))" -v l="$((t_lb1 - t_lb0))" -v d="$((t_db1 - t_db0))" -v c="$t_clients" -v hz="$hz" \
      'BEGIN {printf "cores used: servers %.1f, balancer %.1f, database %.1f, client hosts %.1f", a / hz / 30, l / hz / 30, d / hz / 30, c / 30}')"
    busy="$(awk -v a="$((idle1 - idle0))" -v b="$((all1 - all0))" 'BEGIN {printf "%.0f", 100 * (1 - a / b)}')"
    if [ "$clients_ok" = 0 ]; then
      say "ramp-$total: a client host gave up: $(tail -q -n 2 "$work"/out/ramp-"$total".*.err | sort | uniq -c | head -5 | tr '\n' ' ')"
      say "at $total desktops the client hosts ran out first (machine CPU busy ${busy}%)"
      break
    fi
    report "ramp-$total" "machine CPU busy ${busy}% of $(nproc) cores; $cores; $(servers_peak)"
    if [ "$last_failed" != 0 ] || [ "$(awk -v p="$last_p99" 'BEGIN {print (p > 1000)}')" = 1 ]; then
      say "at $total desktops: failed calls $last_failed, p99 $last_p99 ms, machine CPU busy ${busy}% (the messages above say what gave out)"
      break
    fi
    passed="$total"
    total=$((total * 2))
  done
  if [ -n "$passed" ]; then
    say "-- the largest load that passed, $passed desktops every ~1 s, on one server"
    each=$(((passed + clients - 1) / clients))
    load_start "ramp3-$passed" 30 "$each" 1000
    load_wait
    report "ramp3-$passed" "three servers"
    rate3="$last_rate" p99_3="$last_p99"
    hap "disable server kdr_servers/app2" >/dev/null
    hap "disable server kdr_servers/app3" >/dev/null
    hap "shutdown sessions server kdr_servers/app2" >/dev/null
    hap "shutdown sessions server kdr_servers/app3" >/dev/null
    load_start "ramp1-$passed" 30 "$each" 1000
    load_wait
    report "ramp1-$passed" "one server, $(servers_peak)"
    say "three servers against one at $passed desktops: throughput $rate3 / $last_rate calls/s, p99 $p99_3 / $last_p99 ms"
  fi
fi

say ""
if [ "$status" = 0 ]; then say "site: every scenario passed"; else say "site: a scenario failed (see above)"; fi
exit "$status"
