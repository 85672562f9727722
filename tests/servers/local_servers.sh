# Sourced: PostgreSQL and MariaDB from their Debian packages, started in a temporary folder on
# Unix sockets only (no network), as an unprivileged user when run as root, and stopped with
# the folder removed however the caller ends.
#
#   servers_available || exit 77
#   start_servers_folder           # sets $dir and the trap that stops everything
#   start_postgres                 # superuser "shoupin", socket folder $dir; pg ARGS runs psql
#   start_mariadb                  # root without password, socket $my_sock; my ARGS runs mariadb

pg_bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -1)
mariadbd=$(command -v mariadbd || ls /usr/sbin/mariadbd 2>/dev/null)

servers_available() {
  [ -n "$pg_bin" ] && [ -x "$pg_bin/initdb" ] && [ -n "$mariadbd" ] &&
    command -v mariadb-install-db >/dev/null && command -v psql >/dev/null &&
    command -v mariadb >/dev/null
}

start_servers_folder() {
  dir=$(mktemp -d /tmp/shoupin-servers.XXXXXX)
  chmod 755 "$dir"
  as_server=()
  server_user=$(id -un)
  # The servers refuse to run as root.
  if [ "$(id -u)" -eq 0 ]; then
    server_user=nobody
    as_server=(runuser -u nobody --)
    chown nobody "$dir"
  fi
  pg_data=$dir/pg
  my_data=$dir/my
  my_sock=$dir/my.sock
  trap stop_servers EXIT
}

stop_servers() {
  if [ -f "$pg_data/postmaster.pid" ]; then
    "${as_server[@]}" "$pg_bin/pg_ctl" -D "$pg_data" -m immediate -w stop >/dev/null 2>&1
  fi
  if [ -f "$dir/my.pid" ]; then
    kill "$(cat "$dir/my.pid")" 2>/dev/null
    for _ in $(seq 100); do [ -e "$my_sock" ] || break; sleep 0.2; done
  fi
  rm -rf "$dir"
}

# $1: the database to create (UTF-8).
start_postgres() {
  "${as_server[@]}" "$pg_bin/initdb" -D "$pg_data" -U shoupin --auth=trust -E UTF8 \
    --locale=C.UTF-8 >"$dir/pg-init.log" 2>&1 || { cat "$dir/pg-init.log"; return 1; }
  "${as_server[@]}" "$pg_bin/pg_ctl" -D "$pg_data" -l "$dir/pg.log" -w -t 60 \
    -o "-k $dir -c listen_addresses= -c fsync=off" start >/dev/null || { cat "$dir/pg.log"; return 1; }
  psql -X -q -h "$dir" -U shoupin -d postgres \
    -c "create database \"$1\" encoding 'UTF8' template template0"
  pg_database=$1
}
pg() { psql -X -q -At -h "$dir" -U shoupin -d "$pg_database" -v ON_ERROR_STOP=1 "$@"; }

# $1: the database to create (utf8mb4).
start_mariadb() {
  mariadb-install-db --no-defaults --datadir="$my_data" --user="$server_user" \
    --auth-root-authentication-method=normal --skip-test-db >"$dir/my-init.log" 2>&1 ||
    { cat "$dir/my-init.log"; return 1; }
  "$mariadbd" --no-defaults --datadir="$my_data" --socket="$my_sock" --skip-networking \
    --pid-file="$dir/my.pid" --user="$server_user" --log-error="$dir/my.log" \
    --innodb-flush-log-at-trx-commit=2 2>>"$dir/my.log" &
  for _ in $(seq 150); do
    mariadb-admin --no-defaults --socket="$my_sock" -uroot ping >/dev/null 2>&1 && break
    sleep 0.2
  done
  my_database=$1
  mariadb --no-defaults --socket="$my_sock" -uroot --default-character-set=utf8mb4 \
    -e "create database $1 character set utf8mb4" ||
    { cat "$dir/my.log"; return 1; }
}
my() {
  mariadb --no-defaults --socket="$my_sock" -uroot --default-character-set=utf8mb4 -N -B \
    "$my_database" "$@"
}
