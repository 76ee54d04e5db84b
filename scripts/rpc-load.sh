#!/usr/bin/env bash
# Load figure of the newer HTTP interface of a running node on loopback: requests per second and
# latency percentiles of `balances` with 200 addresses and of `last_block`, from wrk with 64 connections.
# Usage: scripts/rpc-load.sh <rpc port> <address> [seconds]
set -euo pipefail
port=${1:?rpc port}
address=${2:?an address for the balances list}
seconds=${3:-20}
command -v wrk >/dev/null || { echo "wrk is not installed (apt-get install wrk)"; exit 1; }

list=$address
for _ in $(seq 2 200); do list="$list,$address"; done
base="http://127.0.0.1:$port"
for target in "/query?action=balances&address_list=$list" "/query?action=last_block&info=1"; do
    echo "== ${target:0:40}... (${#target} characters)"
    wrk -t 4 -c 64 -d "${seconds}s" --timeout 10s --latency "$base$target" |
        grep -E "Requests/sec|Latency|50%|90%|99%|requests in|Non-2xx|Socket errors"
done
