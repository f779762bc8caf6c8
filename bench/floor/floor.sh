#!/bin/bash
# What the peer kit's CPU figure is for the least possible client: the static
# floor_client doing the same connections (one address check and one update
# request per account), spawned exactly as the kit spawns skyvane
# (measure.py -> GNU time -v -> env -> client). Medians of 9 runs, in ms.
# Everything talks to 127.0.0.1 only.
#   bench/floor/floor.sh [N...]        from the project's root (default: 1 32)
set -eu
kit=${PEERS_KIT:-../shared/peers}
work=$(mktemp -d "${TMPDIR:-/tmp}/skyvane-floor.XXXXXX")
trap 'kill $standin 2>/dev/null; rm -rf "$work"' EXIT
gcc -O2 -static -o "$work/floor_client" "$(dirname "$0")/floor_client.c"
python3 "$kit/standin.py" 0 --port-file "$work/port" --log "$work/log.jsonl" >/dev/null 2>&1 &
standin=$!
for _ in $(seq 100); do [ -s "$work/port" ] && break; sleep 0.05; done
port=$(cut -d' ' -f1 "$work/port")
median() {  # COMMAND...: the median user+sys ms of 9 runs under measure.py
  for _ in $(seq 9); do
    python3 "$kit/measure.py" "$work/m.json" -- "$@" >/dev/null
    python3 -c 'import json,sys; r=json.load(open(sys.argv[1])); print("%.2f" % (r["user_ms"] + r["sys_ms"]))' "$work/m.json"
  done | sort -n | sed -n 5p
}
echo "harness floor (time -v true): $(median /usr/bin/time -v -o /dev/null true) ms"
for n in ${@:-1 32}; do
  echo "floor_client, $n accounts ($((2 * n)) connections): $(median /usr/bin/time -v -o /dev/null env "$work/floor_client" "$port" "$n") ms"
done
