#!/usr/bin/env bash
# Starts PostgreSQL and MariaDB (local_servers.sh), fills tables there with shoupin-cli
# (directly, and through PostgreSQL's ODBC driver as SQL Server would be reached) and reads every
# row back with psql and mariadb. Exit 77 (skipped) when the server programs are not installed
# (scripts/setup installs them).
#
#   servers.sh SHOUPIN_CLI
set -uo pipefail
cli=$1
source "$(dirname "$0")/local_servers.sh"

if ! servers_available; then
  echo "skipped: PostgreSQL or MariaDB is not installed (scripts/setup installs both)"
  exit 77
fi
start_servers_folder

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
expect() {  # name expected actual
  if [ "$2" == "$3" ]; then echo "ok: $1"; else fail "$1"$'\n'"  expected: $2"$'\n'"  actual:   $3"; fi
}
expect_in() {  # name needle haystack
  case "$3" in *"$2"*) echo "ok: $1" ;; *) fail "$1: \"$2\" not in: $3" ;; esac
}

# --- PostgreSQL ---------------------------------------------------------------------------
start_postgres 药房 || exit 1

pg <<'SQL'
create table 药品 (编号 serial primary key, 名称 text, 首拼 varchar(4));
insert into 药品 (名称, 首拼) values ('阿莫西林胶囊', null), ('维生素C', 'old'), ('板蓝根颗粒', ''),
  ('感冒灵😀颗粒', null);  -- a character GBK lacks gives '?', as on an Access file
create table 空源 (编号 int primary key, 名称 varchar(20), 首拼 varchar(10));
insert into 空源 values (1, '甘草', null), (2, null, null), (3, '人参', null);
create table 唯一 (编号 int primary key, 名称 text, 首拼 text unique);
insert into 唯一 values (1, '甘草', null), (2, '干草', null), (3, '人参', null);
create table 触发 (编号 int primary key, 名称 text, 首拼 text);
insert into 触发 values (1, '甘草', null), (2, '当归', null), (3, '人参', null);
create function 不许当归() returns trigger language plpgsql as $$
begin
  if new.首拼 = 'DG' then raise exception '当归的首拼码不许改'; end if;
  return new;
end $$;
create trigger 不许 before update on 触发 for each row execute function 不许当归();
create table 无键 (名称 text, 首拼 text);
insert into 无键 values ('甘草', null);
create table "Drug List" ("Code" text not null, "Name" text, "VEK" text);
create unique index drug_code on "Drug List" ("Code");
insert into "Drug List" values ('b', '黄连', null), ('a', '甘草', null);
SQL

url="postgresql://shoupin@/药房?host=$dir"
fill() { printf '\n' | "$cli" fill "$@" --password-stdin 2>&1; }

out=$(fill "$url" --table 药品 --source 名称 --dest 首拼)
expect "postgresql: the run completes" "完成首拼码自动生成！" "$(echo "$out" | grep -F -x "完成首拼码自动生成！")"
expect "postgresql: every record, cut to varchar(4)" "1:AMXL 2:WSSC 3:BLGK 4:GML?" \
  "$(pg -c "select string_agg(编号 || ':' || 首拼, ' ' order by 编号) from 药品")"

out=$(fill "$url" --table 空源 --source 名称 --dest 首拼); code=$?
expect "postgresql: a NULL source fails its record" "1" "$code"
expect_in "postgresql: ... named with the hints" "第2行:字段错误" "$out"
expect "postgresql: ... the records before it saved, none after" "1:GC 2:- 3:-" \
  "$(pg -c "select string_agg(编号 || ':' || coalesce(首拼, '-'), ' ' order by 编号) from 空源")"
out=$(fill "$url" --table 空源 --source 名称 --dest 首拼 --keep-going)
expect "postgresql: --keep-going goes past it" "1:GC 2:- 3:RC" \
  "$(pg -c "select string_agg(编号 || ':' || coalesce(首拼, '-'), ' ' order by 编号) from 空源")"

out=$(fill "$url" --table 唯一 --source 名称 --dest 首拼); code=$?
expect "postgresql: a duplicate destination stops the run" "1" "$code"
expect_in "postgresql: ... at its record" "第2行:字段错误" "$out"
expect_in "postgresql: ... with the server's words" "unique" "$out"
expect "postgresql: ... the record before it saved" "1:GC 2:- 3:-" \
  "$(pg -c "select string_agg(编号 || ':' || coalesce(首拼, '-'), ' ' order by 编号) from 唯一")"

out=$(fill "$url" --table 触发 --source 名称 --dest 首拼); code=$?
expect "postgresql: a trigger's refusal stops the run" "1" "$code"
expect_in "postgresql: ... with the trigger's text" "当归的首拼码不许改" "$out"
expect "postgresql: ... the record before it saved" "1:GC 2:- 3:-" \
  "$(pg -c "select string_agg(编号 || ':' || coalesce(首拼, '-'), ' ' order by 编号) from 触发")"

# Keys of awkward text travel to the server unchanged, a key of two columns too; a destination
# of the user's own type as well.
pg <<'SQL'
create table 组合 (柜 text, 号 int, 名称 text, 首拼 varchar(10), primary key (柜, 号));
insert into 组合 values ('a"b', 1, '甘草', null), (E'c\\d', 1, '黄连', null),
  ('NULL', 2, '当归', null), ('{x, y}', 3, '人参', null), ('', 4, '白术', 'old');
create domain 码 as varchar(10);
create table 自定 (编号 int primary key, 名称 text, 首拼 码);
insert into 自定 values (1, '甘草', null), (2, '黄连', null);
SQL
out=$(fill "$url" --table 组合 --source 名称 --dest 首拼)
expect "postgresql: a key of two columns with quotes, backslashes, braces" \
  ':4:BS NULL:2:DG a"b:1:GC c\d:1:HL {x, y}:3:RC' \
  "$(pg -c "select string_agg(柜 || ':' || 号 || ':' || coalesce(首拼, '-'), ' ' order by 柜) from 组合")"
out=$(fill "$url" --table 自定 --source 名称 --dest 首拼)
expect "postgresql: a destination of a domain" "1:GC 2:HL" \
  "$(pg -c "select string_agg(编号 || ':' || coalesce(首拼, '-'), ' ' order by 编号) from 自定")"

# A user who may read the table but not change it, and one whose changes a row policy checks.
pg <<'SQL'
create table 只读 (编号 int primary key, 名称 text, 首拼 text);
insert into 只读 values (1, '甘草', null), (2, '当归', null), (3, '人参', null);
create role reader login;
grant select on 只读, 触发 to reader;
grant update (名称) on 只读 to reader;
create table 策略 (编号 int primary key, 名称 text, 首拼 text);
insert into 策略 values (1, '甘草', null), (2, '当归', null), (3, '人参', null);
alter table 策略 enable row level security;
create role clerk login;
grant select, update on 策略 to clerk;
create policy 可读 on 策略 for select to clerk using (true);
create policy 不许当归 on 策略 for update to clerk using (true) with check (首拼 <> 'DG');
SQL
codes() { pg -c "select string_agg(编号 || ':' || coalesce(首拼, '-'), ' ' order by 编号) from $1"; }

out=$(fill "postgresql://reader@/药房?host=$dir" --table 只读 --source 名称 --dest 首拼); code=$?
expect "postgresql: a user without the right to update stops the run" "1" "$code"
expect_in "postgresql: ... at the first record" "第1行:字段错误" "$out"
expect_in "postgresql: ... with the server's words" "permission denied" "$out"
expect_in "postgresql: ... nothing counted" "filled 0, unchanged 0, skipped 0" "$out"
expect "postgresql: ... nothing changed" "1:- 2:- 3:-" "$(codes 只读)"

out=$(fill "postgresql://clerk@/药房?host=$dir" --table 策略 --source 名称 --dest 首拼); code=$?
expect "postgresql: a row policy's refusal stops the run" "1" "$code"
expect_in "postgresql: ... at its record" "第2行:字段错误" "$out"
expect_in "postgresql: ... with the server's words" "row-level security" "$out"
expect_in "postgresql: ... the record before it counted" "filled 1, unchanged 0, skipped 0" "$out"
expect "postgresql: ... and saved, none after" "1:GC 2:- 3:-" "$(codes 策略)"

# The connection dies in the middle of the run: its server process ends while record 2 is
# being changed. Record 1's change was in the same transaction and is lost with it.
pg <<'SQL'
create table 断线 (编号 int primary key, 名称 text, 首拼 text);
insert into 断线 values (1, '甘草', null), (2, '当归', null), (3, '人参', null);
create function 断开() returns trigger language plpgsql as $$
begin
  if new.名称 = '当归' then perform pg_terminate_backend(pg_backend_pid()); end if;
  return new;
end $$;
create trigger 断开 before update on 断线 for each row execute function 断开();
SQL
for options in "" "--keep-going"; do
  out=$(fill "$url" --table 断线 --source 名称 --dest 首拼 $options); code=$?
  expect "postgresql: a lost connection stops the run ${options}" "1" "$code"
  expect_in "postgresql: ... at the first record not saved ${options}" "第1行:字段错误" "$out"
  expect_in "postgresql: ... saying why ${options}" "terminat" "$out"
  expect_in "postgresql: ... nothing counted ${options}" "filled 0, unchanged 0, skipped 0" "$out"
  expect "postgresql: ... nothing saved ${options}" "1:- 2:- 3:-" "$(codes 断线)"
done

# The same deep in a longer run: its first change takes longer than the time between commits,
# so that commits come before the connection ends at the last record. The records saved are
# the first ones, counted as filled, and the run names the one after them.
pg <<'SQL'
create table 半途 (编号 int primary key, 名称 text, 首拼 text);
insert into 半途 select i, '甘草', null from generate_series(1, 1500) i;
create function 慢后断() returns trigger language plpgsql as $$
begin
  if new.编号 = 1 then perform pg_sleep(0.3); end if;
  if new.编号 = 1500 then perform pg_terminate_backend(pg_backend_pid()); end if;
  return new;
end $$;
create trigger 慢后断 before update on 半途 for each row when (new.首拼 is not null)
  execute function 慢后断();
SQL
for options in "" "--keep-going"; do
  pg -c "update 半途 set 首拼 = null"
  out=$(fill "$url" --table 半途 --source 名称 --dest 首拼 $options); code=$?
  saved=$(pg -c "select count(*) from 半途 where 首拼 = 'GC'")
  expect "postgresql: a connection lost late stops the run ${options}" "1" "$code"
  expect "postgresql: ... some records saved before ${options}" "true" \
    "$([ "$saved" -gt 0 ] && [ "$saved" -lt 1500 ] && echo true)"
  expect "postgresql: ... the first ones ${options}" "$saved" \
    "$(pg -c "select coalesce(max(编号), 0) from 半途 where 首拼 = 'GC'")"
  expect_in "postgresql: ... named as the first not saved ${options}" "第$((saved + 1))行:字段错误" "$out"
  expect_in "postgresql: ... counted ${options}" "filled $saved, unchanged 0, skipped 0" "$out"
done

# The connection dies while a run that goes on past failing records reads its next page, past
# the first thousand: a row policy ends the session's reads, but not those of its UPDATEs, once
# record 1000 has been changed (each change goes alone, in its record's turn). The run stops at
# the first record not saved instead of skipping it.
pg <<'SQL'
create table 读断 (编号 int primary key, 名称 text, 首拼 text);
insert into 读断 select i, '甘草', null from generate_series(1, 1500) i;
create function 记下() returns trigger language plpgsql as $$
begin
  if new.编号 = 1 then perform pg_sleep(0.3); end if;
  if new.编号 = 1000 then perform set_config('shoupin.cut', 'on', false); end if;
  return new;
end $$;
create trigger 记下 before update on 读断 for each row when (new.首拼 is not null)
  execute function 记下();
create function 改着() returns trigger language plpgsql as $$
begin
  perform set_config('shoupin.updating', tg_argv[0], false);
  return null;
end $$;
create trigger 改前 before update on 读断 for each statement execute function 改着('on');
create trigger 改后 after update on 读断 for each statement execute function 改着('off');
create function 读时断开() returns boolean language plpgsql as $$
begin
  if current_setting('shoupin.cut', true) = 'on'
     and current_setting('shoupin.updating', true) is distinct from 'on' then
    perform pg_terminate_backend(pg_backend_pid());
  end if;
  return true;
end $$;
alter table 读断 enable row level security;
grant select, update on 读断 to clerk;
create policy 读 on 读断 for select to clerk using (读时断开());
create policy 改 on 读断 for update to clerk using (true);
SQL
out=$(fill "postgresql://clerk@/药房?host=$dir" --table 读断 --source 名称 --dest 首拼 --keep-going)
code=$?
saved=$(pg -c "select count(*) from 读断 where 首拼 = 'GC'")
expect "postgresql: a connection lost reading the next records stops the run --keep-going" "1" "$code"
expect "postgresql: ... some records saved before" "true" \
  "$([ "$saved" -gt 0 ] && [ "$saved" -le 1000 ] && echo true)"
expect "postgresql: ... the first ones" "$saved" \
  "$(pg -c "select coalesce(max(编号), 0) from 读断 where 首拼 = 'GC'")"
expect_in "postgresql: ... named as the first not saved" "第$((saved + 1))行:字段错误" "$out"
expect_in "postgresql: ... saying why" "could not be committed: no reason given" "$out"
expect_in "postgresql: ... counted" "filled $saved, unchanged 0, skipped 0" "$out"

# Records made again after a refusal can be refused in their turn (here record 1 from its third
# change on; a sequence counts across rollbacks): they are lost, and with --keep-going the run
# must not go on as if they were saved.
pg <<'SQL'
create table 重试 (编号 int primary key, 名称 text, 首拼 text);
insert into 重试 values (1, '甘草', null), (2, '当归', null), (3, '人参', null), (4, '黄连', null);
create sequence 尝试;
create function 第三次不许() returns trigger language plpgsql as $$
begin
  if new.编号 = 1 and nextval('尝试') > 2 then raise exception '第三次不许'; end if;
  if new.编号 = 3 then raise exception '不许改'; end if;
  return new;
end $$;
create trigger 第三次不许 before update on 重试 for each row execute function 第三次不许();
SQL
out=$(fill "$url" --table 重试 --source 名称 --dest 首拼 --keep-going); code=$?
expect "postgresql: changes lost after a refusal stop a run that goes on" "1" "$code"
expect_in "postgresql: ... at the first record not saved" "第1行:字段错误" "$out"
expect_in "postgresql: ... nothing counted" "filled 0, unchanged 0, skipped 0" "$out"
expect "postgresql: ... and nothing after them saved" "1:- 2:- 3:- 4:-" "$(codes 重试)"

out=$(fill "postgresql://shoupin:sekrit@/药房?host=$dir" --table 无键 --source 名称 --dest 首拼); code=$?
expect "postgresql: a table without a key is refused" "1" "$code"
expect_in "postgresql: ... with the first hint" "必须要有一字段作为索引无重复数据" "$out"
case "$out" in *sekrit*) fail "postgresql: the password shows in: $out" ;; *) echo "ok: postgresql: the password is never shown" ;; esac

out=$(fill "$url" --table "[drug list] where code = 'B'" --source name --dest vek)
expect "postgresql: quoted mixed-case names, a unique index, a where condition" "b:HL a:-" \
  "$(pg -c "select string_agg(\"Code\" || ':' || coalesce(\"VEK\", '-'), ' ' order by \"Name\" desc) from \"Drug List\"")"

expect "postgresql: tables" "$(printf '药品\n空源\n唯一\n触发\n只读\n策略\n断线\n半途\n读断\n重试\n组合\n自定\n无键\nDrug List' | sort)" \
  "$(printf '\n' | "$cli" tables --password-stdin "$url" | sort)"
expect "postgresql: columns" $'编号\tLONG\t0\tnot null\tindexed\t-\n名称\tMEMO\t0\tnullable\t-\t-\n首拼\tTEXT\t4\tnullable\t-\t-' \
  "$(printf '\n' | "$cli" columns --password-stdin "$url" 药品)"
expect "postgresql: export" '{"编号":1,"名称":"阿莫西林胶囊","首拼":"AMXL"}' \
  "$(printf '\n' | "$cli" export --password-stdin "$url" 药品 | head -1)"

# The ODBC path, as SQL Server is reached through FreeTDS, here against PostgreSQL's driver.
cat >"$dir/odbcinst.ini" <<INI
[PostgreSQL Unicode]
Driver=/usr/lib/x86_64-linux-gnu/odbc/psqlodbcw.so
INI
cat >"$dir/odbc.ini" <<INI
[Shoupin]
Driver=PostgreSQL Unicode
Servername=$dir
Database=药房
INI
pg -c "update 药品 set 首拼 = null"
out=$(ODBCSYSINI=$dir ODBCINI=$dir/odbc.ini fill "odbc://shoupin@Shoupin" --table 药品 --source 名称 --dest 首拼)
expect "odbc: the run completes" "完成首拼码自动生成！" "$(echo "$out" | grep -F -x "完成首拼码自动生成！")"
expect "odbc: every record, cut to varchar(4)" "1:AMXL 2:WSSC 3:BLGK 4:GML?" \
  "$(pg -c "select string_agg(编号 || ':' || coalesce(首拼, '-'), ' ' order by 编号) from 药品")"

# --- MariaDB ------------------------------------------------------------------------------
start_mariadb 医院 || exit 1
my <<'SQL'
create table 药品 (编号 int primary key, 名称 varchar(20), 首拼 varchar(4)) character set gbk;
insert into 药品 values (1, '阿莫西林胶囊', null), (2, '膠囊', null), (3, null, null);
create table 唯一 (编号 int primary key, 名称 text, 首拼 varchar(10) unique) character set utf8mb4;
insert into 唯一 values (1, '甘草', null), (2, '干草', null), (3, '人参', null);
create table 触发 (编号 int primary key, 名称 text, 首拼 text) character set utf8mb4;
insert into 触发 values (1, '甘草', null), (2, '当归', null), (3, '人参', null);
delimiter //
create trigger 不许 before update on 触发 for each row
  if new.首拼 = 'DG' then signal sqlstate '45000' set message_text = '当归的首拼码不许改'; end if//
SQL

url="mysql://root@localhost/医院?socket=$my_sock"
out=$(fill "$url" --table 药品 --source 名称 --dest 首拼 --keep-going)
# 膠 is outside GB2312's table of initials: it stays as it is, as on an Access file.
expect "mariadb: a GBK table, converted by the server" "1:AMXL 2:膠N 3:-" \
  "$(my -e "select group_concat(编号, ':', coalesce(首拼, '-') order by 编号 separator ' ') from 药品")"
expect_in "mariadb: ... its NULL source skipped" "filled 2, unchanged 0, skipped 1" "$out"

out=$(fill "$url" --table 唯一 --source 名称 --dest 首拼); code=$?
expect "mariadb: a duplicate destination stops the run" "1" "$code"
expect_in "mariadb: ... with the server's words" "Duplicate entry" "$out"
expect "mariadb: ... the record before it saved" "1:GC 2:- 3:-" \
  "$(my -e "select group_concat(编号, ':', coalesce(首拼, '-') order by 编号 separator ' ') from 唯一")"

out=$(fill "$url" --table 触发 --source 名称 --dest 首拼); code=$?
expect "mariadb: a trigger's refusal stops the run" "1" "$code"
expect_in "mariadb: ... with the trigger's text" "当归的首拼码不许改" "$out"
expect "mariadb: ... the record before it saved" "1:GC 2:- 3:-" \
  "$(my -e "select group_concat(编号, ':', coalesce(首拼, '-') order by 编号 separator ' ') from 触发")"

my <<'SQL'
create table 只读 (编号 int primary key, 名称 text, 首拼 text) character set utf8mb4;
insert into 只读 values (1, '甘草', null), (2, '当归', null);
create user reader@localhost;
grant select on 只读 to reader@localhost;
SQL
out=$(fill "mysql://reader@localhost/医院?socket=$my_sock" --table 只读 --source 名称 --dest 首拼); code=$?
expect "mariadb: a user without the right to update stops the run" "1" "$code"
expect_in "mariadb: ... at the first record" "第1行:字段错误" "$out"
expect_in "mariadb: ... with the server's words" "UPDATE command denied" "$out"
expect_in "mariadb: ... nothing counted" "filled 0, unchanged 0, skipped 0" "$out"
expect "mariadb: ... nothing changed" "1:- 2:-" \
  "$(my -e "select group_concat(编号, ':', coalesce(首拼, '-') order by 编号 separator ' ') from 只读")"

if [ "$failures" -gt 0 ]; then
  echo "$failures checks failed"
  exit 1
fi
echo "all checks passed"
