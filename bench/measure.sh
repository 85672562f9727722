# shellcheck shell=bash
# Sourced by the bench scripts that time whole commands and summarise rounds of them.

# `timed COMMAND...` runs it, its output thrown away, and prints "wall cpu peak_kb": wall and
# CPU (user + system) seconds from bash's clock, to the millisecond (/usr/bin/time counts in
# 10 ms steps, a fifth of an export of big.mdb), the peak memory from /usr/bin/time, whose own
# few hundred microseconds the times include. Needs `work`, a scratch folder.
timed() {
  local TIMEFORMAT='%3R %3U %3S'
  { time /usr/bin/time -f '%M' -o "$work/peak" "$@" > /dev/null 2>&1; } 2> "$work/time"
  awk -v peak="$(tail -n 1 "$work/peak")" '{ printf "%s %.3f %s\n", $1, $2 + $3, peak }' \
    "$work/time"
}

# `summary DIGITS`: "median (min–max)" of the values on standard input, one a line.
summary() {
  sort -g | awk -v digits="$1" '
    { v[NR] = $1 }
    END { m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
          f = "%." digits "f"; printf f " (" f "–" f ")", m, v[1], v[NR] }'
}
