#!/usr/bin/env bash
# Exports a table with shoupin-cli and with mdbtools' mdb-export, side by side: best elapsed
# time of a few runs and peak memory (maximum resident set) of each, measured by /usr/bin/time.
# Usage: bench/export_vs_mdbtools.sh [FILE] [TABLE] [RUNS]
#   FILE defaults to ../shared/fixtures/generated/big.mdb beside the checkout, TABLE to ypml.
#   SHOUPIN_CLI names the binary (default build/cli/shoupin-cli).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
file="${1:-$root/../shared/fixtures/generated/big.mdb}"
table="${2:-ypml}"
runs="${3:-5}"
cli="${SHOUPIN_CLI:-$root/build/cli/shoupin-cli}"
[ -f "$file" ] || { echo "no such file: $file" >&2; exit 2; }
[ -x "$cli" ] || { echo "build shoupin-cli first (cmake --build build): $cli" >&2; exit 2; }

# Prints "<best seconds> <peak KB>" over $runs runs of the command: wall time from the clock
# in nanoseconds, peak memory from /usr/bin/time -v.
measure() {
  local best="" peak=0 start end seconds kb report
  report=$(mktemp)
  for _ in $(seq "$runs"); do
    start=$(date +%s%N)
    /usr/bin/time -v -o "$report" "$@" > /dev/null 2>&1
    end=$(date +%s%N)
    seconds=$(awk "BEGIN{printf \"%.3f\", ($end - $start) / 1e9}")
    kb=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$report")
    if [ -z "$best" ] || awk "BEGIN{exit !($seconds < $best)}"; then best=$seconds; fi
    [ "$kb" -gt "$peak" ] && peak=$kb
  done
  rm -f "$report"
  echo "$best $peak"
}

ours_rows=$("$cli" export "$file" "$table" | wc -l)
theirs_rows=$(mdb-export "$file" "$table" | tail -n +2 | wc -l)
read -r ours_s ours_kb < <(measure "$cli" export "$file" "$table")
read -r theirs_s theirs_kb < <(measure mdb-export "$file" "$table")

printf '%-22s %10s %10s %12s\n' "exporting $table" rows seconds "peak MB"
printf '%-22s %10s %10s %12.1f\n' "shoupin-cli export" "$ours_rows" "$ours_s" "$(awk "BEGIN{print $ours_kb / 1024}")"
printf '%-22s %10s %10s %12.1f\n' "mdb-export" "$theirs_rows" "$theirs_s" "$(awk "BEGIN{print $theirs_kb / 1024}")"
awk "BEGIN{printf \"speed-up: %.1fx (best of $runs runs each)\n\", $theirs_s / $ours_s}"
