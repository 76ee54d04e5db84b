#!/usr/bin/env bash
# Runs each libFuzzer target briefly on its own corpus folder; any crash or sanitizer report fails.
set -euo pipefail
dir=${1:-build-fuzz}
seconds=${FUZZ_SECONDS:-20}
root=$(cd "$(dirname "$0")/.." && pwd)
found=0
for f in "$dir"/bin/fuzz_*; do
    [ -x "$f" ] || continue
    found=1
    name=$(basename "$f")
    seeds="$root/fuzz/corpus/${name#fuzz_}"
    mkdir -p "$seeds"
    # New inputs go to a scratch folder; the committed seeds stay as they are.
    work=$(mktemp -d)
    echo "== $name (${seconds}s)"
    "$f" -max_total_time="$seconds" -rss_limit_mb=2048 -artifact_prefix="$dir/$name-" "$work" "$seeds"
    rm -rf "$work"
done
[ $found -eq 1 ] || echo "no fuzz targets built"
