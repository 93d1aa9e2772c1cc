# Database servers for the engine tests. Sourced by scripts/test.sh after the build.
#
# With CI=true or KDR_DB_SERVERS=1: installs what is missing (postgresql-15,
# firebird3.0-server), starts a PostgreSQL cluster of our own and the Firebird server, both on
# loopback only, makes a database for the run on each, fills it with kdr-mkdb and exports
# KDR_TEST_ENGINES=sqlite,postgres,firebird with the connection settings. Otherwise exports
# KDR_TEST_ENGINES=sqlite. A second run finds everything up and only refills the databases.
#
# Settings (environment), with their defaults:
#   KDR_DB_STATE_DIR       /var/tmp/kdr-db-servers   state kept between runs (password file)
#   KDR_DB_PASSWORD        random, kept in $KDR_DB_STATE_DIR/password (mode 600); used for
#                          the PostgreSQL role and for Firebird's SYSDBA
#   KDR_PG_PORT            54315                     port of the PostgreSQL test cluster
#   KDR_FB_PORT            3050                      port of the Firebird server
#   KDR_DB_SCHEDULES       300                       demonstration schedules per database
#   KDR_DB_NAME            kdr_test                  the run's database on both servers (two
#                                                    checkouts testing at once use two names)
# The engine tests find the password in KDR_TEST_DB_PASSWORD (named by
# KDR_TEST_PG_PASSWORD_ENV / KDR_TEST_FB_PASSWORD_ENV); it is never printed.

kdr_db_servers_main() {
  local root build state
  root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
  build="${KDR_BUILD_DIR:-$root/build}"
  state="${KDR_DB_STATE_DIR:-/var/tmp/kdr-db-servers}"

  # The engine tests build a SQLite reference from the same options.
  export KDR_TEST_DB_SCHEDULES="${KDR_DB_SCHEDULES:-300}" KDR_TEST_DB_TODAY=2026-12-18
  if [ "${CI:-}" != "true" ] && [ "${KDR_DB_SERVERS:-}" != "1" ]; then
    export KDR_TEST_ENGINES=sqlite
    return 0
  fi
  # A server that does not come up stops the run at the step that failed, rather than
  # letting its tests pass by skipping.
  export KDR_TEST_ENGINES=sqlite,postgres,firebird

  local sudo=""
  if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
  mkdir -p "$state" && chmod 700 "$state"

  local password
  if [ -n "${KDR_DB_PASSWORD:-}" ]; then
    password="$KDR_DB_PASSWORD"
  else
    if [ ! -s "$state/password" ]; then
      (umask 077 && head -c 32 /dev/urandom | base64 | tr -dc 'A-Za-z0-9' | head -c 20 >"$state/password")
    fi
    password="$(cat "$state/password")"
  fi
  export KDR_TEST_DB_PASSWORD="$password"

  kdr_db_install "$sudo" "$password" ||
    kdr_db_fail "a instalação de postgresql-15 e firebird3.0-server falhou." || return 1
  kdr_db_postgres "$sudo" "$build" || kdr_db_fail "o PostgreSQL não ficou pronto; os testes param aqui." || return 1
  kdr_db_firebird "$sudo" "$build" || kdr_db_fail "o Firebird não ficou pronto; os testes param aqui." || return 1
}

kdr_db_missing() {
  local p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || echo "$p"
  done
}

kdr_db_install() {
  local sudo="$1" password="$2" missing
  missing="$(kdr_db_missing postgresql-15 firebird3.0-server firebird3.0-utils | tr '\n' ' ')"
  [ -z "${missing// /}" ] && return 0
  echo "20-db-servers: instalando $missing"
  # Preseeded so the install asks nothing; an existing security database keeps its own
  # password and is brought in line later.
  printf 'firebird3.0-server shared/firebird/sysdba_password/first_install password %s\n' "$password" |
    $sudo debconf-set-selections
  # Packages must not start their services here: we start them our own way, on loopback.
  local policy_added=""
  if [ ! -e /usr/sbin/policy-rc.d ]; then
    printf '#!/bin/sh\nexit 101\n' | $sudo tee /usr/sbin/policy-rc.d >/dev/null
    $sudo chmod 755 /usr/sbin/policy-rc.d
    policy_added=1
  fi
  local rc=0
  $sudo env DEBIAN_FRONTEND=noninteractive timeout 600 apt-get install -y -qq --no-install-recommends $missing \
    >/dev/null || {
    $sudo env DEBIAN_FRONTEND=noninteractive timeout 120 apt-get update -qq &&
      $sudo env DEBIAN_FRONTEND=noninteractive timeout 600 apt-get install -y -qq --no-install-recommends $missing \
        >/dev/null
  } || rc=$?
  [ -n "$policy_added" ] && $sudo rm -f /usr/sbin/policy-rc.d
  return $rc
}

# Waits up to $1 tenths of a second for the command after it to succeed.
kdr_db_wait() {
  local tenths="$1"
  shift
  local i
  for ((i = 0; i < tenths; i++)); do
    "$@" >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  return 1
}

# Runs a command as another local user, keeping the environment (the password travels in
# KDR_TEST_DB_PASSWORD, never on a command line).
kdr_db_as() {
  local user="$1"
  shift
  if [ "$(id -u)" -eq 0 ]; then
    runuser -u "$user" -- "$@"
  else
    sudo --preserve-env=KDR_TEST_DB_PASSWORD -u "$user" -- "$@"
  fi
}

# Says which step failed, then fails.
kdr_db_fail() {
  echo "20-db-servers: $*" >&2
  return 1
}

kdr_db_postgres() {
  local sudo="$1" build="$2"
  local port="${KDR_PG_PORT:-54315}" cluster=kdrtest version=15
  if ! pg_lsclusters -h 2>/dev/null | awk '{print $1"/"$2}' | grep -qx "$version/$cluster"; then
    $sudo pg_createcluster "$version" "$cluster" -p "$port" --start-conf=manual \
      -- --auth-local=peer --auth-host=scram-sha-256 >/dev/null ||
      kdr_db_fail "PostgreSQL: pg_createcluster $version $cluster falhou." || return 1
  fi
  # Test data only: no fsync, loopback only. Our own file in the cluster's conf.d, which the
  # main file includes last: pg_createcluster -o and pg_conftool write 127.0.0.1 unquoted (a
  # syntax error) or quote a quoted value a second time, so neither is used for it.
  local conf="/etc/postgresql/$version/$cluster/conf.d/kdr-test.conf" wanted changed=""
  wanted="$(printf "%s\n" "listen_addresses = '127.0.0.1'" "port = $port" "fsync = off" \
    "synchronous_commit = off" "full_page_writes = off")"
  if [ "$(cat "$conf" 2>/dev/null)" != "$wanted" ]; then
    printf '%s\n' "$wanted" | $sudo tee "$conf" >/dev/null
    [ "$(cat "$conf" 2>/dev/null)" = "$wanted" ] ||
      kdr_db_fail "PostgreSQL: não foi possível gravar $conf." || return 1
    changed=1
  fi
  if pg_lsclusters -h | awk -v c="$cluster" '$2 == c {print $4}' | grep -qx online; then
    if [ -n "$changed" ]; then
      $sudo timeout 60 pg_ctlcluster "$version" "$cluster" restart ||
        kdr_db_fail "PostgreSQL: o cluster $cluster não reiniciou com a nova configuração." || return 1
    fi
  else
    $sudo timeout 60 pg_ctlcluster "$version" "$cluster" start ||
      kdr_db_fail "PostgreSQL: o cluster $cluster não iniciou; veja /var/log/postgresql/postgresql-$version-$cluster.log." ||
      return 1
  fi
  kdr_db_wait 300 kdr_db_as postgres psql -p "$port" -d postgres -Atc 'SELECT 1' ||
    kdr_db_fail "PostgreSQL: o cluster $cluster não responde na porta $port." || return 1
  local got
  got="$(kdr_db_as postgres psql -p "$port" -d postgres -AtF' ' \
    -c "SELECT current_setting('listen_addresses'), current_setting('fsync')" 2>/dev/null || true)"
  [ "$got" = "127.0.0.1 off" ] ||
    kdr_db_fail "PostgreSQL: o cluster $cluster lê listen_addresses e fsync como '$got' (esperado '127.0.0.1 off')." ||
    return 1

  kdr_db_as postgres psql -p "$port" -d postgres -v ON_ERROR_STOP=1 -q >/dev/null <<'SQL' ||
SELECT 'CREATE ROLE kdr LOGIN' WHERE NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'kdr') \gexec
\getenv pw KDR_TEST_DB_PASSWORD
ALTER ROLE kdr LOGIN CREATEDB PASSWORD :'pw';
SQL
    kdr_db_fail "PostgreSQL: não foi possível criar o papel kdr." || return 1

  export KDR_TEST_PG_HOST=127.0.0.1 KDR_TEST_PG_PORT="$port" KDR_TEST_PG_DATABASE="${KDR_DB_NAME:-kdr_test}" \
    KDR_TEST_PG_USER=kdr KDR_TEST_PG_PASSWORD_ENV=KDR_TEST_DB_PASSWORD
  timeout 120 "$build/bin/kdr-mkdb" --driver postgres --host 127.0.0.1 --port "$port" --dbname "$KDR_TEST_PG_DATABASE" \
    --user kdr --password-env KDR_TEST_DB_PASSWORD --schedules "$KDR_TEST_DB_SCHEDULES" --today "$KDR_TEST_DB_TODAY" \
    --force >/dev/null ||
    kdr_db_fail "PostgreSQL: o kdr-mkdb não preencheu o banco $KDR_TEST_PG_DATABASE (papel kdr, 127.0.0.1:$port)." || return 1
}

# isql-fb reads the login from ISC_USER / ISC_PASSWORD.
kdr_db_isql() {
  ISC_USER=SYSDBA ISC_PASSWORD="$KDR_TEST_DB_PASSWORD" timeout 30 isql-fb -q "$@"
}

kdr_db_firebird() {
  local sudo="$1" build="$2"
  local port="${KDR_FB_PORT:-3050}" conf=/etc/firebird/3.0/firebird.conf
  local data=/var/lib/firebird/3.0/data file="/var/lib/firebird/3.0/data/${KDR_DB_NAME:-kdr_test}.fdb"
  local security=/var/lib/firebird/3.0/system/security3.fdb pidfile=/run/firebird3.0/kdr-test.pid
  [ -x /usr/sbin/fbguard ] || kdr_db_fail "Firebird: /usr/sbin/fbguard não está instalado." || return 1
  local remote="127.0.0.1/$port:$file"

  local want changed=""
  for want in "RemoteBindAddress = 127.0.0.1" "RemoteServicePort = $port"; do
    if ! grep -qx "$want" "$conf"; then
      $sudo sed -i "/^${want%% *}[[:space:]]*=/d" "$conf"
      echo "$want" | $sudo tee -a "$conf" >/dev/null
      grep -qx "$want" "$conf" || kdr_db_fail "Firebird: não foi possível gravar \"$want\" em $conf." || return 1
      changed=1
    fi
  done

  if [ -n "$changed" ] || ! echo "SELECT 1 FROM RDB\$DATABASE;" | kdr_db_isql "$remote" >/dev/null 2>&1; then
    kdr_db_fb_stop "$pidfile"
    # With the server down the security database is ours to open directly; this is what
    # brings an existing installation's SYSDBA in line with the setting.
    printf "CREATE OR ALTER USER SYSDBA PASSWORD '%s';\nCOMMIT;\n" "$KDR_TEST_DB_PASSWORD" |
      kdr_db_as firebird env ISC_USER=SYSDBA timeout 30 isql-fb -q "$security" >/dev/null ||
      kdr_db_fail "Firebird: não foi possível gravar a senha do SYSDBA em $security." || return 1
    $sudo install -d -o firebird -g firebird -m 770 /run/firebird3.0
    kdr_db_as firebird timeout 30 /usr/sbin/fbguard -pidfile "$pidfile" -daemon -forever ||
      kdr_db_fail "Firebird: o fbguard não iniciou." || return 1
  fi
  kdr_db_wait 300 bash -c "echo >/dev/tcp/127.0.0.1/$port" ||
    kdr_db_fail "Firebird: o servidor não aceita conexões em 127.0.0.1:$port." || return 1

  # A fresh, empty database for each run; kdr-mkdb fills it.
  if [ -e "$file" ]; then
    echo "DROP DATABASE;" | kdr_db_isql "$remote" >/dev/null 2>&1 ||
      kdr_db_fail "Firebird: não foi possível apagar o banco de teste $file." || return 1
  fi
  $sudo install -d -o firebird -g firebird "$data"
  printf "CREATE DATABASE '%s' PAGE_SIZE 8192 DEFAULT CHARACTER SET UTF8;\n" "$remote" |
    kdr_db_isql >/dev/null ||
    kdr_db_fail "Firebird: não foi possível criar o banco $file (login SYSDBA em 127.0.0.1:$port)." || return 1

  export KDR_TEST_FB_HOST=127.0.0.1 KDR_TEST_FB_PORT="$port" KDR_TEST_FB_DATABASE="$file" \
    KDR_TEST_FB_USER=SYSDBA KDR_TEST_FB_PASSWORD_ENV=KDR_TEST_DB_PASSWORD
  timeout 120 "$build/bin/kdr-mkdb" --driver firebird --host 127.0.0.1 --port "$port" --dbname "$file" \
    --user SYSDBA --password-env KDR_TEST_DB_PASSWORD --schedules "$KDR_TEST_DB_SCHEDULES" --today "$KDR_TEST_DB_TODAY" \
    >/dev/null || kdr_db_fail "Firebird: o kdr-mkdb não preencheu o banco $file." || return 1
}

# Stops the server this script started, if any: its pid file holds the server's pid, whose
# parent is the guardian that would otherwise restart it.
kdr_db_fb_stop() {
  local pidfile="$1" pid guard
  pid="$(cat "$pidfile" 2>/dev/null || true)"
  [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null || return 0
  guard="$(ps -o ppid= -p "$pid" | tr -d ' ')"
  if [ -n "$guard" ] && [ "$(ps -o comm= -p "$guard")" = "fbguard" ]; then
    kill "$guard" 2>/dev/null || true
  fi
  kill "$pid" 2>/dev/null || true
  kdr_db_wait 150 bash -c "! kill -0 $pid" || true
}

kdr_db_servers_main || return 1
