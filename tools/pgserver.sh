#!/usr/bin/env bash
# A throwaway PostgreSQL server for trying the program and for the tests:
#   tools/pgserver.sh start DIR [PORT] [durable]   initdb in DIR, start, create database and role "weighbridge"
#   tools/pgserver.sh stop DIR                     stop it and remove DIR
#   tools/pgserver.sh pause DIR | resume DIR       stop it keeping DIR, start it again (a server restart)
# It listens only on a Unix socket in DIR (no network), trusts local connections and
# skips fsync unless told "durable" (as the benchmarks want, to compare commits with
# SQLite's): for trying and testing only, never for an office's tickets. When run
# as root it runs the server as the postgres user, as the server refuses root.
set -euo pipefail
command=${1:?start or stop}
dir=${2:?folder}
port=${3:-5432}
sync=(-c fsync=off -c full_page_writes=off)
[ "${4:-}" = durable ] && sync=()
bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -1)
[ -n "$bin" ] || { echo "PostgreSQL is not installed (Debian package postgresql)" >&2; exit 1; }
as=()
[ "$(id -u)" -eq 0 ] && as=(runuser -u postgres --)

case $command in
start)
    mkdir -p "$dir"
    dir=$(cd "$dir" && pwd)
    [ ${#as[@]} -eq 0 ] || chown postgres "$dir"
    "${as[@]}" test -w "$dir" || { echo "the server's user cannot reach $dir (check its parents' permissions)" >&2; exit 1; }
    "${as[@]}" "$bin/initdb" -D "$dir/data" -U weighbridge -A trust -E UTF8 --locale=C.UTF-8 --no-sync >"$dir/initdb.log"
    echo "-k $dir -p $port -c listen_addresses= ${sync[*]}" >"$dir/options"
    "${as[@]}" "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -o "$(cat "$dir/options")" start >/dev/null
    "${as[@]}" "$bin/createdb" -h "$dir" -p "$port" -U weighbridge weighbridge
    echo "Database/Host=$dir Database/Port=$port Database/Name=weighbridge Database/User=weighbridge"
    ;;
stop)
    [ -d "$dir/data" ] && "${as[@]}" "$bin/pg_ctl" -D "$dir/data" -m fast -w stop >/dev/null || true
    rm -rf "$dir"
    ;;
pause)
    "${as[@]}" "$bin/pg_ctl" -D "$dir/data" -m fast -w stop >/dev/null
    ;;
resume)
    "${as[@]}" "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -o "$(cat "$dir/options")" start >/dev/null
    ;;
*)
    echo "usage: $0 start|stop|pause|resume DIR [PORT]" >&2
    exit 2
    ;;
esac
