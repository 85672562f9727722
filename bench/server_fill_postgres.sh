#!/usr/bin/env bash
# shoupin-cli fill against a local PostgreSQL (started in a temporary folder): ROWS records
# (default 200,000), beside the same rule written as an SQL function applied by one
# "UPDATE ypml SET vek = left(initials(name), 10)", in the same run, ROUNDS times each
# (default 3) with the column emptied before each. Prints records/s of each round, their
# median, and shoupin-cli's peak memory.
#
#   bench/server_fill_postgres.sh build/cli/shoupin-cli [ROWS] [ROUNDS]
set -euo pipefail
cli=$1
rows=${2:-200000}
rounds=${3:-3}
source "$(dirname "$0")/../tests/servers/local_servers.sh"
servers_available || { echo "PostgreSQL is not installed (scripts/setup installs it)"; exit 1; }
start_servers_folder
start_postgres bench

pg <<SQL
create table ypml (id int primary key, name text, vek varchar(10));
insert into ypml
  select i, (array['阿莫西林胶囊', '维生素C片', '板蓝根颗粒', '复方甘草片', '感冒灵颗粒',
                   '六味地黄丸', '布洛芬缓释胶囊', '头孢克肟分散片'])[1 + i % 8] || i, null
  from generate_series(1, $rows) i;
-- The same rule as GetInitials: over the GBK bytes, a pair of bytes of 0xA0 or above becomes
-- the letter of the range of its area/position code (or nothing), any other byte stays.
create function initials(t text) returns text language plpgsql immutable strict as \$\$
declare
  b bytea := convert_to(t, 'GBK');
  n int := length(b);
  i int := 0;
  out bytea := ''::bytea;
  code int;
  letter text;
begin
  while i < n loop
    if i + 1 < n and get_byte(b, i) >= 160 and get_byte(b, i + 1) >= 160 then
      code := (get_byte(b, i) - 160) * 100 + get_byte(b, i + 1) - 160;
      letter := case
        when code between 1601 and 1636 then 'A' when code between 1637 and 1832 then 'B'
        when code between 1833 and 2077 then 'C' when code between 2078 and 2273 then 'D'
        when code between 2274 and 2301 then 'E' when code between 2302 and 2432 then 'F'
        when code between 2433 and 2593 then 'G' when code between 2594 and 2786 then 'H'
        when code between 2787 and 3105 then 'J' when code between 3106 and 3211 then 'K'
        when code between 3212 and 3471 then 'L' when code between 3472 and 3634 then 'M'
        when code between 3635 and 3721 then 'N' when code between 3722 and 3729 then 'O'
        when code between 3730 and 3857 then 'P' when code between 3858 and 4026 then 'Q'
        when code between 4027 and 4085 then 'R' when code between 4086 and 4389 then 'S'
        when code between 4390 and 4557 then 'T' when code between 4558 and 4683 then 'W'
        when code between 4684 and 4924 then 'X' when code between 4925 and 5248 then 'Y'
        when code between 5249 and 5589 then 'Z' end;
      if letter is not null then out := out || convert_to(letter, 'GBK'); end if;
      i := i + 2;
    else
      out := out || substring(b from i + 1 for 1);
      i := i + 1;
    end if;
  end loop;
  return convert_from(out, 'GBK');
end \$\$;
vacuum analyze ypml;
SQL

url="postgresql://shoupin@/bench?host=$dir"
# Wall time and peak resident memory of the whole fill, by the kernel's own count.
fill_once() {
  python3 - "$cli" "$url" <<'PY'
import resource, subprocess, sys, time
start = time.monotonic()
subprocess.run([sys.argv[1], "fill", sys.argv[2], "--table", "ypml", "--source", "name",
                "--dest", "vek", "--password-stdin"], input=b"\n", check=True,
               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
print(time.monotonic() - start, resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)
PY
}
update_ms() {
  pg -c '\timing on' -c "update ypml set vek = left(initials(name), 10)" |
    sed -n 's/^Time: \([0-9.]*\) ms.*/\1/p'
}

results=()
for _ in $(seq "$rounds"); do
  pg -c "update ypml set vek = null" -c "vacuum ypml" >/dev/null
  read -r seconds peak_kb < <(fill_once)
  filled=$(pg -c "select count(*) from ypml where vek is not null")
  same=$(pg -c "select count(*) from ypml where vek = left(initials(name), 10)")
  pg -c "update ypml set vek = null" -c "vacuum ypml" >/dev/null
  results+=("$seconds $peak_kb $(update_ms) $filled $same")
done

python3 - "$rows" "${results[@]}" <<'PY'
import statistics, sys
rows = int(sys.argv[1])
fill, sql = [], []
for n, result in enumerate(sys.argv[2:], 1):
    seconds, peak_kb, sql_ms, filled, same = result.split()
    fill.append(rows / float(seconds))
    sql.append(rows / (float(sql_ms) / 1000))
    print(f"round {n}: shoupin-cli {float(seconds):6.2f} s {fill[-1]:8.0f} records/s, "
          f"peak memory {int(peak_kb) / 1024:.1f} MB, filled {filled} ({same} as the SQL "
          f"function gives); UPDATE ... initials() {float(sql_ms) / 1000:6.2f} s "
          f"{sql[-1]:8.0f} records/s")
for name, rates in (("shoupin-cli fill", fill), ("UPDATE ... initials()", sql)):
    print(f"{name:22} median {statistics.median(rates):8.0f} records/s "
          f"(min {min(rates):.0f}, max {max(rates):.0f}) over {rows} rows")
PY
