#!/usr/bin/env bash
# Exports a table with shoupin-cli and with mdbtools' mdb-export, side by side: the best wall
# time and the best CPU time (user + system) of a few runs, and the peak memory (maximum
# resident set) of each, as /usr/bin/time -v reports them. Output goes to /dev/null.
# Usage: bench/export_vs_mdbtools.sh [FILE] [TABLE] [RUNS]
#   FILE defaults to ../shared/fixtures/generated/big.mdb beside the checkout, TABLE to ypml,
#   RUNS to 5. SHOUPIN_CLI names the binary (default build/cli/shoupin-cli).
set -euo pipefail
# shellcheck source=cli_bench_args.sh source-path=SCRIPTDIR
source "$(dirname "$0")/cli_bench_args.sh" big.mdb "$@"
table="${2:-ypml}"
runs="${3:-5}"

# Prints "<best wall seconds> <best cpu seconds> <peak KB>" over $runs runs of the command.
measure() {
  local report
  report=$(mktemp)
  for _ in $(seq "$runs"); do
    /usr/bin/time -v -a -o "$report" "$@" > /dev/null 2>&1
  done
  awk -F': ' '
    /Elapsed \(wall clock\)/ { n = split($2, p, ":"); s = p[n] + (n > 1 ? p[n-1] * 60 : 0)
                               if (wall == "" || s < wall) wall = s }
    /User time/ { user = $2 }
    /System time/ { cpu = user + $2; if (best == "" || cpu < best) best = cpu }
    /Maximum resident set size/ { if ($2 > peak) peak = $2 }
    END { printf "%.2f %.2f %d\n", wall, best, peak }' "$report"
  rm -f "$report"
}

ours_rows=$("$cli" export "$file" "$table" | wc -l)
theirs_rows=$(mdb-export "$file" "$table" | tail -n +2 | wc -l)
read -r ours_wall ours_cpu ours_kb < <(measure "$cli" export "$file" "$table")
read -r theirs_wall theirs_cpu theirs_kb < <(measure mdb-export "$file" "$table")

printf '%-20s %8s %10s %10s %10s\n' "export of $table" rows "wall s" "cpu s" "peak MB"
printf '%-20s %8s %10s %10s %10.1f\n' "shoupin-cli export" "$ours_rows" "$ours_wall" "$ours_cpu" \
  "$(awk "BEGIN{print $ours_kb / 1024}")"
printf '%-20s %8s %10s %10s %10.1f\n' "mdb-export" "$theirs_rows" "$theirs_wall" "$theirs_cpu" \
  "$(awk "BEGIN{print $theirs_kb / 1024}")"
awk "BEGIN{printf \"speed-up (best of $runs runs each): %.1fx wall, %.1fx cpu\n\",
  $theirs_wall / ($ours_wall > 0 ? $ours_wall : 0.01), $theirs_cpu / ($ours_cpu > 0 ? $ours_cpu : 0.01)}"
