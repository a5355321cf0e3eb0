#!/usr/bin/env bash
# The throwaway server script starts a server reachable on its socket only, and
# stop leaves nothing behind.
set -euo pipefail
script=$1
base=$(mktemp -d)
chmod 755 "$base" # the server runs as postgres when the tests run as root
dir=$base/pg
trap '"$script" stop "$dir" || true; rm -rf "$base"' EXIT
"$script" start "$dir" 54391 >/dev/null
[ "$(psql -h "$dir" -p 54391 -U weighbridge -Atc 'SELECT 40 + 2' weighbridge)" = 42 ]
[ "$(psql -h "$dir" -p 54391 -U weighbridge -Atc "SHOW listen_addresses" weighbridge)" = "" ]
"$script" stop "$dir"
[ ! -e "$dir" ] || { echo "stop left $dir"; exit 1; }
echo "pgserver ok"
