#!/usr/bin/env bash
# Starts the program from the build folder. With a device named (tools/run.sh /dev/ttyUSB0)
# port 1 reads that scale; without one, a simulated indicator on a pseudo-terminal
# drives port 1 so the live weight moves at once.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bin="$top/build/bin"
home="${WEIGHBRIDGE_HOME:-$top/build/demo}"
mkdir -p "$home"

if [ $# -gt 0 ]; then
    "$bin/weighbridge" --home "$home" --set-port "1:$1" >/dev/null
    exec "$bin/weighbridge" --home "$home"
fi

link="$home/indicator"
rm -f "$link"
"$bin/indicator_sim" --format plus6 --scenario truck --link "$link" > "$home/indicator.log" 2>&1 &
simulator=$!
trap 'kill $simulator 2>/dev/null || true' EXIT
for _ in $(seq 50); do
    [ -e "$link" ] && break
    sleep 0.1
done
"$bin/weighbridge" --home "$home" --set-port "1:$link" >/dev/null
"$bin/weighbridge" --home "$home"
