#!/usr/bin/env bash
# Many clients calling GetProgramacao on kdr-appserver over PostgreSQL, against as many
# direct PostgreSQL connections running the same statement, on the same database.
#
#   bench/appserver_concurrency/run.sh [--clients N] [--seconds S] [--rounds N] [--warmup S]
#                                      [--workers N] [--schedules N] [--years N] [--rows N]
#
# Builds what it needs (Release, in $KDR_BUILD_DIR, default build-aconc), starts the
# PostgreSQL test cluster the way scripts/test.d/20-db-servers.sh does (loopback only),
# fills a database of its own, picks a period of branch 0001 giving about --rows rows,
# starts kdr-appserver on 127.0.0.1 with a free port, runs the benchmark and stops the
# server. Every wait is bounded. KDR_APPSERVER names another server program to measure
# (e.g. one built before a change); KDR_BENCH_KEEP_DATABASE=1 keeps the database of the last run
# made with the same --schedules and --years.
#
# The database password is KDR_DB_PASSWORD when set, else the one the test setup keeps in
# $KDR_DB_STATE_DIR/password (made there, mode 600, when missing). It is never printed.
set -euo pipefail

clients=64 seconds=20 rounds=4 warmup=2 workers=16 schedules=60000 years=1 rows=1000
while [ $# -gt 0 ]; do
  case "$1" in
    --clients) clients="$2" ;;
    --seconds) seconds="$2" ;;
    --rounds) rounds="$2" ;;
    --warmup) warmup="$2" ;;
    --workers) workers="$2" ;;
    --schedules) schedules="$2" ;;
    --years) years="$2" ;;
    --rows) rows="$2" ;;
    *) echo "run.sh: opção desconhecida: $1" >&2; exit 2 ;;
  esac
  shift 2 || { echo "run.sh: falta o valor de $1" >&2; exit 2; }
done
for value in "$clients" "$seconds" "$rounds" "$warmup" "$workers" "$schedules" "$rows"; do
  [[ "$value" =~ ^[0-9]+$ ]] || { echo "run.sh: valores devem ser números inteiros (veio \"$value\")" >&2; exit 2; }
done

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="${KDR_BUILD_DIR:-$root/build-aconc}"
server_bin="${KDR_APPSERVER:-$build/bin/kdr-appserver}"
state="${KDR_DB_STATE_DIR:-/var/tmp/kdr-db-servers}"
pg_port="${KDR_PG_PORT:-54315}"
dbname=kdr_bench_concurrency
branch=0001 first=2026-12-01 situations=_P_C_G_ today=2026-12-18

echo "== build ($build)"
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
ninja -C "$build" bench_appserver_concurrency kdr-appserver kdr-mkdb >/dev/null

# The test setup's functions (install, waits, running as the postgres user), without its
# main part: that would refill the test databases others may be using.
saved_ci="${CI-}" saved_servers="${KDR_DB_SERVERS-}"
unset CI KDR_DB_SERVERS
# shellcheck source=../../scripts/test.d/20-db-servers.sh
source "$root/scripts/test.d/20-db-servers.sh"
[ -n "$saved_ci" ] && export CI="$saved_ci"
[ -n "$saved_servers" ] && export KDR_DB_SERVERS="$saved_servers"

sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
mkdir -p "$state" && chmod 700 "$state"
if [ -n "${KDR_DB_PASSWORD:-}" ]; then
  password="$KDR_DB_PASSWORD"
else
  if [ ! -s "$state/password" ]; then
    (umask 077 && head -c 32 /dev/urandom | base64 | tr -dc 'A-Za-z0-9' | head -c 20 >"$state/password")
  fi
  password="$(cat "$state/password")"
fi
# kdr_db_as hands this variable on to the postgres user; the server and the benchmark read
# the same value under a name of their own.
export KDR_TEST_DB_PASSWORD="$password" KDR_BENCH_DB_PASSWORD="$password"

echo "== PostgreSQL (127.0.0.1:$pg_port)"
if [ -n "$(kdr_db_missing postgresql-15)" ]; then
  kdr_db_install "$sudo" "$password"
fi
if ! pg_lsclusters -h 2>/dev/null | awk '{print $1"/"$2}' | grep -qx "15/kdrtest"; then
  $sudo pg_createcluster 15 kdrtest -p "$pg_port" --start-conf=manual \
    -- --auth-local=peer --auth-host=scram-sha-256 >/dev/null
fi
# Test data only: no fsync, loopback only; the same file the test setup writes (pg_createcluster
# -o would quote the address twice).
conf=/etc/postgresql/15/kdrtest/conf.d/kdr-test.conf
wanted="$(printf "%s\n" "listen_addresses = '127.0.0.1'" "port = $pg_port" "fsync = off" \
  "synchronous_commit = off" "full_page_writes = off")"
if [ "$(cat "$conf" 2>/dev/null)" != "$wanted" ]; then
  printf '%s\n' "$wanted" | $sudo tee "$conf" >/dev/null
  if pg_lsclusters -h | awk '$2 == "kdrtest" {print $4}' | grep -qx online; then
    $sudo timeout 60 pg_ctlcluster 15 kdrtest restart
  fi
fi
if ! pg_lsclusters -h | awk '$2 == "kdrtest" {print $4}' | grep -qx online; then
  $sudo timeout 60 pg_ctlcluster 15 kdrtest start
fi
kdr_db_wait 300 kdr_db_as postgres psql -p "$pg_port" -d postgres -Atc 'SELECT 1' ||
  { echo "run.sh: o PostgreSQL não respondeu em 30 s" >&2; exit 1; }
max_connections="$(kdr_db_as postgres psql -p "$pg_port" -d postgres -Atc 'SHOW max_connections')"
if [ "$max_connections" -lt $((clients + workers + 10)) ]; then
  echo "run.sh: o PostgreSQL aceita $max_connections conexões; são necessárias $((clients + workers + 10))." >&2
  exit 1
fi
kdr_db_as postgres psql -p "$pg_port" -d postgres -v ON_ERROR_STOP=1 -q >/dev/null <<'SQL'
SELECT 'CREATE ROLE kdr LOGIN' WHERE NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'kdr') \gexec
\getenv pw KDR_TEST_DB_PASSWORD
ALTER ROLE kdr LOGIN CREATEDB PASSWORD :'pw';
SQL

# KDR_BENCH_KEEP_DATABASE=1 reuses the database the last run filled with the same options, so
# another server can be measured on the very same data without filling it again.
made="$state/$dbname.options" options="$schedules $years $today"
if [ "${KDR_BENCH_KEEP_DATABASE:-}" = 1 ] && [ "$(cat "$made" 2>/dev/null)" = "$options" ]; then
  echo "== database $dbname kept ($schedules schedules over $years years)"
else
  echo "== database $dbname ($schedules schedules over $years years)"
  rm -f "$made"
  timeout 1200 "$build/bin/kdr-mkdb" --driver postgres --host 127.0.0.1 --port "$pg_port" --dbname "$dbname" \
    --user kdr --password-env KDR_BENCH_DB_PASSWORD --schedules "$schedules" --years "$years" --today "$today" --force >/dev/null
  kdr_db_as postgres psql -p "$pg_port" -d "$dbname" -q -c 'ANALYZE' >/dev/null
  echo "$options" >"$made"
fi

# The last day: the first one by which the branch has --rows schedules from $first on.
last="$(kdr_db_as postgres psql -p "$pg_port" -d "$dbname" -At -v branch="$branch" -v first="$first" \
  -v rows="$rows" <<'SQL'
SELECT DAY FROM (
  SELECT DATE(DTINICIO) AS DAY, SUM(COUNT(*)) OVER (ORDER BY DATE(DTINICIO)) AS TOTAL
    FROM PROGSERV
   WHERE CDFILIAL = :'branch' AND DATE(DTINICIO) >= CAST(:'first' AS DATE)
   GROUP BY DATE(DTINICIO)) DAYS
 WHERE TOTAL >= CAST(:'rows' AS INTEGER)
 ORDER BY DAY LIMIT 1;
SQL
)"
[ -n "$last" ] || { echo "run.sh: a filial $branch não tem $rows programações a partir de $first; aumente --schedules" >&2; exit 1; }
echo "   branch $branch, $first to $last"

work="$(mktemp -d)"
server_pid=""
cleanup() {
  if [ -n "$server_pid" ] && kill -0 "$server_pid" 2>/dev/null; then
    kill -TERM "$server_pid" 2>/dev/null || true
    kdr_db_wait 100 bash -c "! kill -0 $server_pid" || kill -KILL "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

# The settings name the variable that holds the password, never the password.
cat >"$work/server.ini" <<INI
[server]
workers=$workers

[database]
driver=postgres
host=127.0.0.1
port=$pg_port
name=$dbname
user=kdr
passwordEnv=KDR_BENCH_DB_PASSWORD
INI

echo "== kdr-appserver ($workers workers)"
QT_LOGGING_RULES="kdr.server.info=false" \
  "$server_bin" --settings "$work/server.ini" --listen 127.0.0.1:0 2>"$work/server.log" &
server_pid=$!
kdr_db_wait 300 grep -q '^listening on ' "$work/server.log" ||
  { echo "run.sh: o kdr-appserver não começou a escutar em 30 s:" >&2; cat "$work/server.log" >&2; exit 1; }
address="$(sed -n 's/^listening on //p' "$work/server.log" | head -n 1)"
echo "   listening on $address"

echo "== benchmark"
status=0
timeout $((2 * (seconds + rounds * warmup) + 180)) "$build/bin/bench_appserver_concurrency" \
  --server "$address" --pg-host 127.0.0.1 --pg-port "$pg_port" --dbname "$dbname" --user kdr \
  --password-env KDR_BENCH_DB_PASSWORD --clients "$clients" --seconds "$seconds" --rounds "$rounds" --warmup "$warmup" \
  --branch "$branch" --first "$first" --last "$last" --situations "$situations" || status=$?
if grep -q 'warning' "$work/server.log"; then
  echo "server warnings:"; grep 'warning' "$work/server.log" | head -n 5
fi
exit $status
