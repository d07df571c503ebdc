#!/usr/bin/env bash
# deploy/tryout as an operator runs it: start, every node ready and the three
# relays one cluster, stop, and nothing left running.
set -euo pipefail
source_dir="$1"
export SKYDUEL_BIN="$2"
work="$(mktemp -d)"
chmod 0755 "$work"
dir="$work/tryout"
tryout="$source_dir/deploy/tryout"
cleanup() {
  "$tryout" stop "$dir" >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  for log in "$dir"/logs/*.log; do echo "== $log" >&2; tail -5 "$log" >&2; done
  exit 1
}

"$tryout" start "$dir" >"$work/start.out" || fail "start: $(cat "$work/start.out")"
grep -q '^cloud node 2: ws://127.0.0.1:' "$work/start.out" || fail "no second cloud node"
grep -q '^relay node 3: 127.0.0.1:' "$work/start.out" || fail "no third relay node"
"$tryout" status "$dir" || fail "not every node is ready"

# Each relay sees all three up once their links answer.
for n in 1 2 3; do
  port="$(grep -o 'admin on [^ "]*' "$dir/logs/relay$n.log" | head -1 | sed 's/.*://')"
  for _ in $(seq 1 100); do
    exec 3<>"/dev/tcp/127.0.0.1/$port"
    printf 'GET /metrics HTTP/1.0\r\n\r\n' >&3
    metrics="$(cat <&3)"
    exec 3<&-
    grep -q '^skyduel_relay_nodes_up 3$' <<<"$metrics" && continue 2
    sleep 0.1
  done
  fail "relay $n does not see the cluster"
done

pids="$(cut -d' ' -f2 "$dir/pids")"
"$tryout" stop "$dir" >/dev/null || fail "stop"
for pid in $pids; do
  if kill -0 "$pid" 2>/dev/null; then fail "process $pid still runs"; fi
done
"$tryout" status "$dir" 2>/dev/null && fail "status after stop says all is well"
echo "ok"
