#!/usr/bin/env bash
# The whole fill of big2010.accdb (200,000 rows, a General-sorted index on the destination vek)
# by shoupin-cli, as a user runs it: `fill --table ypml --source name --dest vek --no-backup` on
# a fresh copy each run. Prints each run's wall time, peak memory (maximum resident set, from
# /usr/bin/time) and the file's growth, then the median and range of the times; then checks the
# last copy with our `check` and with mdbtools and mdb-reader (tests/jet/oracle/compare.js).
# Usage: bench/fill_big2010.sh [FILE] [RUNS] [WORK_DIR]
#   FILE defaults to ../shared/fixtures/generated/big2010.accdb beside the checkout, RUNS to 5,
#   WORK_DIR to a temporary folder, removed at the end unless given. SHOUPIN_CLI names the
#   binary (default build/cli/shoupin-cli).
set -euo pipefail
# shellcheck source=cli_bench_args.sh source-path=SCRIPTDIR
source "$(dirname "$0")/cli_bench_args.sh" big2010.accdb "$@"
runs="${2:-5}"
work="${3:-}"
if [ -z "$work" ]; then
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
fi
copy="$work/fill_big2010.accdb"
before=$(stat -c %s "$file")

times=()
for run in $(seq "$runs"); do
  cp "$file" "$copy" && chmod u+w "$copy"
  /usr/bin/time -f '%e %M' -o "$work/time" \
    "$cli" fill "$copy" --table ypml --source name --dest vek --no-backup > "$work/out" 2>&1 ||
    { cat "$work/out" >&2; exit 1; }
  read -r seconds kb < "$work/time"
  after=$(stat -c %s "$copy")
  awk -v run="$run" -v s="$seconds" -v kb="$kb" -v a="$before" -v b="$after" 'BEGIN {
    printf "run %d: %s s, peak %.1f MB, file %d -> %d bytes (+%.1f%%)\n", run, s, kb / 1024, a, b,
           100 * (b - a) / a }'
  times+=("$seconds")
done
sorted=($(printf '%s\n' "${times[@]}" | sort -g))
echo "median ${sorted[$(( ${#sorted[@]} / 2 ))]} s (${sorted[0]}-${sorted[-1]}) of $runs runs"

"$cli" check "$copy"
node "$root/tests/jet/oracle/compare.js" "$cli" "$copy" --moved-rows
