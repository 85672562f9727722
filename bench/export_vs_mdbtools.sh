#!/usr/bin/env bash
# Exports a table with shoupin-cli and with mdbtools' mdb-export, side by side: each round runs
# both once, so that their ratio compares runs made under the same load. Prints the median wall
# and CPU time (user + system) of each with their min–max over the rounds, the peak memory
# (maximum resident set), and the ratio taken within each round, summarised the same way. The
# times come from bash's clock, to the millisecond (/usr/bin/time counts in 10 ms steps, half an
# export of big.mdb); the peak from /usr/bin/time. Output goes to /dev/null.
# Usage: bench/export_vs_mdbtools.sh [FILE] [TABLE] [ROUNDS]
#   FILE defaults to ../shared/fixtures/generated/big.mdb beside the checkout, TABLE to ypml,
#   ROUNDS to 9. SHOUPIN_CLI names the binary (default build/cli/shoupin-cli).
set -euo pipefail
# shellcheck source=cli_bench_args.sh source-path=SCRIPTDIR
source "$(dirname "$0")/cli_bench_args.sh" big.mdb "$@"
table="${2:-ypml}"
rounds="${3:-9}"
command -v mdb-export > /dev/null || { echo "mdb-export (mdbtools) is needed" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
results="$work/results"  # lines: round program wall cpu peak_kb
: > "$results"

# shellcheck source=measure.sh source-path=SCRIPTDIR
source "$(dirname "$0")/measure.sh"

ours_rows=$("$cli" export "$file" "$table" | wc -l)
theirs_rows=$(mdb-export "$file" "$table" | tail -n +2 | wc -l)
for round in $(seq "$rounds"); do
  echo "$round ours $(timed "$cli" export "$file" "$table")" >> "$results"
  echo "$round theirs $(timed mdb-export "$file" "$table")" >> "$results"
done

column_of() {  # program, column (3 wall, 4 cpu, 5 peak)
  awk -v name="$1" -v col="$2" '$2 == name { print $col }' "$results"
}
ratio_of() {  # column: mdb-export's over ours, within each round
  awk -v col="$1" '$2 == "ours" { x[$1] = $col } $2 == "theirs" { y[$1] = $col }
    END { for (r in x) if (x[r] > 0) print y[r] / x[r] }' "$results"
}
peak_mb() {
  column_of "$1" 5 | sort -g | tail -n 1 | awk '{ printf "%.1f", $1 / 1024 }'
}

echo "export of $table in $(basename "$file"), $rounds rounds; load $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-20s %8s %-26s %-26s %s\n' "" rows "wall s, median (min–max)" "cpu s, median (min–max)" \
  "peak MB"
printf '%-20s %8s %-26s %-26s %s\n' "shoupin-cli export" "$ours_rows" \
  "$(column_of ours 3 | summary 3)" "$(column_of ours 4 | summary 3)" "$(peak_mb ours)"
printf '%-20s %8s %-26s %-26s %s\n' "mdb-export" "$theirs_rows" \
  "$(column_of theirs 3 | summary 3)" "$(column_of theirs 4 | summary 3)" "$(peak_mb theirs)"
printf '%-20s %8s %-26s %-26s\n' "mdb-export / ours" "" "$(ratio_of 3 | summary 1)" \
  "$(ratio_of 4 | summary 1)"
