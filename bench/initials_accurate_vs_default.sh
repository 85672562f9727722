#!/usr/bin/env bash
# shoupin-cli initials on a million lines (the gold list's texts over and over), in the default
# mode and in accurate mode; prints both times and their ratio.
# usage: bench/initials_accurate_vs_default.sh [path/to/shoupin-cli]
set -euo pipefail
cd "$(dirname "$0")/.."
cli=${1:-build/cli/shoupin-cli}
lines=$(mktemp)
trap 'rm -f "$lines"' EXIT
grep -v '^#' tests/encoding/data/gold_initials.tsv | cut -f1 > "$lines.one"
while [ "$(wc -l < "$lines")" -lt 1000000 ]; do cat "$lines.one" >> "$lines"; done
rm -f "$lines.one"
head -n 1000000 "$lines" > "$lines.m" && mv "$lines.m" "$lines"
seconds() {
  local start end
  start=$(date +%s.%N)
  "$@" < "$lines" > /dev/null
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" 'BEGIN { print b - a }'
}
default=$(seconds "$cli" initials)
accurate=$(seconds "$cli" initials --accurate)
printf 'default  %.3f s\naccurate %.3f s\nratio    %.2f\n' "$default" "$accurate" \
  "$(awk -v a="$accurate" -v d="$default" 'BEGIN { print a / d }')"
