#!/usr/bin/env bash
# The speed ceilings, measured side by side: each round runs every measurement once, so that
# the ratios compare runs made under the same load. Prints, per measurement, the median wall
# and CPU (user + system) time with their min–max over the rounds, then the ratios, each taken
# within a round and summarised the same way.
#   copy       copying big.mdb once (cp)
#   fill       bench/fill_big on big.mdb (no index on the destination)
#   fill ix    bench/fill_big on big_indexed.mdb (an index on the destination)
#   cli fill   shoupin-cli fill --no-backup of a copy of each, as a user runs it: the real
#              codes, the check before writing and the program's start included
#   deletes    bench/index_churn_big on big.mdb
#   export     shoupin-cli export of big.mdb, and mdbtools' mdb-export of the same table
#   initials   bench/initials_bench: GetInitials and the plain 26-row scan, MB/s on one core
# With --scale DIR, also fills and exports every rowsN.mdb in DIR (tables of big.mdb's shape
# holding N rows), printing the time per row and the peak memory of each.
# Usage: bench/ceilings.sh [--rounds N] [--fixtures DIR] [--build DIR] [--scale DIR]
#   fixtures default to ../shared/fixtures/generated beside the checkout, the build to build/.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
rounds=5
fixtures="$root/../shared/fixtures/generated"
build="$root/build"
scale=""
while [ $# -gt 0 ]; do
  case "$1" in
    --rounds) rounds="$2"; shift 2 ;;
    --fixtures) fixtures="$2"; shift 2 ;;
    --build) build="$2"; shift 2 ;;
    --scale) scale="$2"; shift 2 ;;
    *) echo "usage: bench/ceilings.sh [--rounds N] [--fixtures DIR] [--build DIR] [--scale DIR]" >&2
       exit 2 ;;
  esac
done
big="$fixtures/big.mdb"
indexed="$fixtures/big_indexed.mdb"
cli="$build/cli/shoupin-cli"
for needed in "$big" "$indexed"; do
  [ -f "$needed" ] || { echo "no such file: $needed" >&2; exit 2; }
done
for needed in "$cli" "$build/bench/fill_big" "$build/bench/index_churn_big" \
              "$build/bench/initials_bench"; do
  [ -x "$needed" ] || { echo "build it first (cmake --build build): $needed" >&2; exit 2; }
done
command -v mdb-export > /dev/null || { echo "mdb-export (mdbtools) is needed" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
results="$work/results"  # lines: round measurement wall cpu
: > "$results"

# shellcheck source=measure.sh source-path=SCRIPTDIR
source "$(dirname "$0")/measure.sh"

# The wall and CPU seconds a bench program prints as "in W s, cpu C s".
reported() {
  sed -n 's/.* in \([0-9.]*\) s, cpu \([0-9.]*\) s.*/\1 \2/p' | head -n 1
}

# Wall seconds of one copy of big.mdb, to the nanosecond (time's 10 ms steps are too coarse);
# CPU time is not measured for it.
copied() {
  local start end
  start=$(date +%s%N)
  cp "$big" "$work/copy.mdb"
  end=$(date +%s%N)
  rm -f "$work/copy.mdb"
  awk -v ns=$((end - start)) 'BEGIN { printf "%.4f\n", ns / 1e9 }'
}

for round in $(seq "$rounds"); do
  echo "$round copy $(copied) 0" >> "$results"
  echo "$round fill $("$build/bench/fill_big" "$big" "$work" | reported)" >> "$results"
  echo "$round fill_ix $("$build/bench/fill_big" "$indexed" "$work" | reported)" >> "$results"
  echo "$round deletes $("$build/bench/index_churn_big" "$big" "$work" | reported)" >> "$results"
  for name in cli_fill:"$big" cli_fill_ix:"$indexed"; do
    cp "${name#*:}" "$work/filled.mdb" && chmod u+w "$work/filled.mdb"
    read -r wall cpu _ < <(timed "$cli" fill "$work/filled.mdb" --table ypml --source name \
      --dest vek --no-backup)
    echo "$round ${name%%:*} $wall $cpu" >> "$results"
    rm -f "$work/filled.mdb"
  done
  read -r wall cpu _ < <(timed "$cli" export "$big" ypml)
  echo "$round export $wall $cpu" >> "$results"
  read -r wall cpu _ < <(timed mdb-export "$big" ypml)
  echo "$round mdb_export $wall $cpu" >> "$results"
  # MB/s over CPU time, one thread; kept in the wall column, the CPU column unused.
  "$build/bench/initials_bench" --benchmark_min_time=0.5 --benchmark_format=csv 2> /dev/null |
    awk -F, -v round="$round" '
      $1 == "\"BM_GetInitials\"" { print round, "initials", $6 / 1e6, 0 }
      $1 == "\"BM_RowScan\"" { print round, "scan", $6 / 1e6, 0 }' >> "$results"
done

column_of() {  # measurement, column (3 wall, 4 cpu)
  awk -v name="$1" -v col="$2" '$2 == name { print $col }' "$results"
}
ratio_of() {  # numerator, denominator, column: the ratio within each round
  awk -v a="$1" -v b="$2" -v col="$3" '
    $2 == a { x[$1] = $col } $2 == b { y[$1] = $col }
    END { for (r in x) if (y[r] > 0) print x[r] / y[r] }' "$results"
}

echo "$rounds rounds; load $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-34s %-26s %-26s %s\n' "measurement" "wall s, median (min–max)" \
  "cpu s, median (min–max)" "ceiling"
row() {  # name, measurement, ceiling
  printf '%-34s %-26s %-26s %s\n' "$1" "$(column_of "$2" 3 | summary 3)" \
    "$(column_of "$2" 4 | summary 3)" "$3"
}
row "copy of big.mdb (wall only)" copy ""
row "fill of big.mdb" fill "<= 0.2 s"
row "fill of big_indexed.mdb" fill_ix "<= 1.1 s"
row "index_churn_big deletes" deletes "<= 0.4 s"
row "cli fill of big.mdb" cli_fill ""
row "cli fill of big_indexed.mdb" cli_fill_ix ""
row "export of big.mdb (shoupin-cli)" export ""
row "export of big.mdb (mdb-export)" mdb_export ""
printf '%-34s %-26s\n' "GetInitials, MB/s (cpu)" "$(column_of initials 3 | summary 0)  (>= 1000)"
printf '%-34s %-26s\n' "plain scan, MB/s (cpu)" "$(column_of scan 3 | summary 0)"
echo
printf '%-34s %-26s %-26s %s\n' "ratio (within a round)" "by wall" "by cpu" "ceiling"
pair() {  # name, numerator, denominator, ceiling
  printf '%-34s %-26s %-26s %s\n' "$1" "$(ratio_of "$2" "$3" 3 | summary 2)" \
    "$(ratio_of "$2" "$3" 4 | summary 2)" "$4"
}
pair "fill indexed / fill" fill_ix fill "<= 3"
pair "cli fill indexed / cli fill" cli_fill_ix cli_fill "<= 3"
printf '%-34s %-26s %-26s %s\n' "fill / copy" "$(ratio_of fill copy 3 | summary 2)" "" "<= 10"
pair "mdb-export / shoupin-cli export" mdb_export export ">= 20"
printf '%-34s %-26s %-26s %s\n' "GetInitials / plain scan" "" \
  "$(ratio_of initials scan 3 | summary 2)" ">= 5"

[ -n "$scale" ] || exit 0
echo
printf '%-14s %10s %12s %12s %10s %12s %10s\n' file rows "fill s" "fill us/row" "fill MB" \
  "export us/row" "export MB"
for file in "$scale"/rows*.mdb; do
  echo "$(basename "$file" .mdb | tr -dc 0-9) $file"
done | sort -n | while read -r rows file; do
  fillWall=$("$build/bench/fill_big" "$file" "$work" | reported | cut -d' ' -f1)
  read -r _ _ fillKb < <(timed "$build/bench/fill_big" "$file" "$work")
  read -r exportWall _ exportKb < <(timed "$cli" export "$file" ypml)
  awk -v f="$(basename "$file")" -v n="$rows" -v fw="$fillWall" -v fk="$fillKb" \
      -v ew="$exportWall" -v ek="$exportKb" 'BEGIN {
    printf "%-14s %10d %12.3f %12.2f %10.1f %12.2f %10.1f\n", f, n, fw, fw / n * 1e6, fk / 1024,
           ew / n * 1e6, ek / 1024 }'
done
