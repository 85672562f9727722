// Compares `shoupin-cli export` of every table of FILE with mdb-reader and with mdbtools'
// mdb-json, value for value, and the exported row count with the table definition's count
// (mdb-count). Known deviations of the other readers are handled by name:
//   mdbtools-empty-as-null   mdbtools exports "" as NULL
//   mdbtools-non-bmp         mdbtools exports a character outside the BMP as "??"
//   mdbtools-binary          mdbtools prints binary and OLE bytes raw or leaves them out, and
//                            leaves out columns of types it does not know: not compared
//   mdbtools-nan             mdbtools writes NaN and infinities as bare nan / inf (no JSON)
//   moved-rows               both list moved rows at their data slot instead of their home
//                            slot, so rows are compared as sorted lists (--moved-rows)
//   jet3-windows-1252        mdb-reader decodes Jet 3 text as windows-1252, so Jet 3 files are
//                            read with --codepage 1252 here (--codepage), or, for Chinese
//                            Jet 3 files, ours is compared with mdb-reader as read with 1252
//                            and with mdbtools (MDB_JET3_CHARSET) as read with the code page
//                            (--mdb-reader-codepage 1252)
//   mdbtools-unmappable      mdbtools exports a byte its code page lacks as "?", ours as U+FFFD
//                            (a U+FFFD stored in a Jet 4 file it exports as it is)
//   mdbtools-guid            mdbtools exports a GUID as base64 of its text, the last dash missing
//   mdbtools-early-dates     mdbtools shows dates before 1900 (and some it cannot show, such as
//                            9999-01-01) as "1900-01-00...": not compared
//   mdb-reader-negative-dates  mdb-reader reads days before 1899-12-30 linearly (see dateCanon)
//   mdbtools-extended-date   mdbtools cannot decode extended date/time: not compared
//   mdb-reader-complex       mdb-reader decodes complex columns as attachment lists; ours
//                            gives their ids: not compared
//   mdbtools-bigint          mdbtools 1.0 leaves BIGINT (large number) columns out: not compared
//   calculated-raw           mdbtools and mdb-reader read a calculated column (Access 2010+)
//                            as the bytes it stores, header and all: not compared
//   mdb-reader-fails         mdb-reader throws on some files (attachment columns of
//                            complexDataTestV2010): compared with mdbtools only (--no-mdb-reader)
//   stale-row-counts         a file whose table definitions count other than their live rows,
//                            which Access corrects when it compacts: the counts are not
//                            compared (--stale-row-counts; the corpus runner compares them
//                            before and after its fills)
// Usage: node compare.js CLI FILE [--password P] [--codepage N] [--mdb-reader-codepage N]
//                        [--moved-rows] [--no-mdb-reader] [--stale-row-counts] [--table T]
// --table compares that table only (the corpus runner's check of a filled copy).
// A FILE that does not exist (the local-only fixtures) is a skip: exit code 77; so is a
// comparison with mdb-reader on a machine where `bash scripts/setup` has not installed it.
import { execFileSync } from "child_process";
import fs from "fs";

const [cli, file, ...rest] = process.argv.slice(2);
const option = (name) => {
    const at = rest.indexOf(name);
    return at >= 0 ? rest[at + 1] : undefined;
};
const password = option("--password");
const codePage = option("--codepage");
const movedRows = rest.includes("--moved-rows");
const useMdbReader = !rest.includes("--no-mdb-reader");
const mdbReaderCodePage = option("--mdb-reader-codepage");
const onlyTable = option("--table");
const staleRowCounts = rest.includes("--stale-row-counts");

if (!fs.existsSync(file)) {
    console.log(`skipped: ${file} is absent (local-only fixture, never copied into the repository)`);
    process.exit(77);
}
if (useMdbReader &&
    !fs.existsSync(new URL("../../../tools/node_modules/mdb-reader/", import.meta.url))) {
    console.log("skipped: mdb-reader is not installed in tools/node_modules " +
                "(bash scripts/setup installs it)");
    process.exit(77);
}
const { mdbReaderTable, mdbReaderTableNames } =
    useMdbReader ? await import("./mdb_reader_export.js") : {};

const run = (program, args, env) =>
    execFileSync(program, args, {
        encoding: "utf8",
        stdio: ["ignore", "pipe", "pipe"],
        maxBuffer: 1 << 30,
        env: { ...process.env, ...env },
    });
const ourArgs = (command, ...args) => {
    const all = [command, file, ...args];
    if (password) all.push("--password", password);
    if (codePage) all.push("--codepage", codePage);
    return all;
};
const withCodePage = (args, page) => [...args.filter((a, i) => a !== "--codepage" &&
                                                      args[i - 1] !== "--codepage"),
                                      "--codepage", page];
const lines = (text) => text.split("\n").filter((line) => line.length > 0);

const failures = [];
const fail = (message) => failures.push(message);

function decimalCanon(text) {
    let s = String(text);
    if (s.includes(".")) s = s.replace(/0+$/, "").replace(/\.$/, "");
    if (s === "-0") s = "0";
    return s;
}

// mdb-reader turns the stored days into a Date linearly, so that -1.25 becomes 1899-12-28
// 18:00; Access (and ours) read the whole days and the time of day apart: 1899-12-29 06:00
// (mdb-reader-negative-dates). Undo it, then format as ours does.
function dateCanon(value) {
    if (!(value instanceof Date)) return value;
    const days = (value.getTime() - Date.UTC(1899, 11, 30)) / 86400000;
    let whole = Math.trunc(days);
    let seconds = Math.round(Math.abs(days - whole) * 86400);
    if (seconds >= 86400) {
        seconds -= 86400;
        whole += 1;
    }
    const date = new Date(Date.UTC(1899, 11, 30) + whole * 86400000 + seconds * 1000);
    const year = String(date.getUTCFullYear()).padStart(4, "0");
    return year + date.toISOString().slice(date.toISOString().indexOf("-"), 19);
}

// mdb-reader: "2021.06.14 22:45:12.345678900"; ours "2021-06-14T22:45:12.3456789".
function extendedDateCanon(text) {
    const match = /^(\d{4})\.(\d{2})\.(\d{2}) (\d{2}:\d{2}:\d{2})\.(\d{7})\d*$/.exec(text);
    if (!match) return text;
    const fraction = match[5] === "0000000" ? "" : "." + match[5];
    return `${match[1]}-${match[2]}-${match[3]}T${match[4]}${fraction}`;
}

const nonBmpAsQuestionMarks = (text) => text.replace(/[\u{10000}-\u{10FFFF}]/gu, "??");

// Whether another reader's value equals ours for a column of `type`.
function sameValue(type, ours, theirs, reader) {
    if (type === "DATETIME2" && reader === "mdbtools") return true;  // mdbtools-extended-date
    if (type === "BIGINT" && reader === "mdbtools" && theirs === undefined) return true;  // mdbtools-bigint
    if (["BINARY", "OLEOBJECT", "UNKNOWN"].includes(type) && reader === "mdbtools") {
        return true;  // mdbtools-binary
    }
    if ((type === "SINGLE" || type === "DOUBLE") && typeof ours === "string") {
        // NaN and infinities: ours "NaN", "Infinity", "-Infinity" (mdbtools-nan)
        const named = { nan: "NaN", "-nan": "NaN", inf: "Infinity", "-inf": "-Infinity" };
        return ours === (named[theirs] ?? String(Number(theirs)));
    }
    if (ours === null || theirs === null || theirs === undefined) {
        if (reader === "mdbtools" && ours === "" && (theirs === null || theirs === undefined)) {
            return true;  // mdbtools-empty-as-null
        }
        if (type === "YESNO" && reader === "mdbtools" && ours === false) return theirs !== true;
        return ours === null && (theirs === null || theirs === undefined);
    }
    switch (type) {
        case "TEXT":
        case "MEMO":
        case "HYPERLINK":
            if (reader === "mdbtools") {
                // A U+FFFD stored as such (Jet 4) mdbtools shows as it is.
                const mine = nonBmpAsQuestionMarks(ours);
                return mine === theirs || mine.replace(/\uFFFD/g, "?") === theirs;
            }
            return ours === theirs;
        case "YESNO":
            return ours === (theirs === true || theirs === 1);
        case "SINGLE":
            if (reader === "mdbtools") return Math.abs(ours - theirs) <= 1e-6 * Math.abs(ours);
            return Math.fround(ours) === Math.fround(Number(theirs));
        case "DOUBLE":
            if (reader === "mdbtools") return Math.abs(ours - theirs) <= 1e-14 * Math.abs(ours);
            return ours === Number(theirs);
        case "CURRENCY":
        case "NUMERIC":
            if (reader === "mdbtools") return Number(ours) === Number(theirs);
            return decimalCanon(ours) === decimalCanon(theirs);
        case "DATETIME":
            if (reader === "mdbtools" && (ours < "1900" || String(theirs).startsWith("1900-01-00"))) {
                return true;  // mdbtools-early-dates
            }
            return ours === dateCanon(theirs);
        case "DATETIME2":
            return ours === extendedDateCanon(theirs);
        case "GUID":
            if (reader === "mdbtools" && theirs.$binary) {  // mdbtools-guid
                const text = Buffer.from(theirs.$binary, "base64").toString("latin1");
                return ours.replace(/-/g, "") === text.replace(/-/g, "");
            }
            return String(ours).toUpperCase() === ("{" + String(theirs).replace(/[{}]/g, "") + "}").toUpperCase();
        case "BINARY":
        case "OLEOBJECT":
            return ours === Buffer.from(theirs).toString("base64");
        case "COMPLEX":
            if (reader === "mdb-reader") return true;  // mdb-reader-complex
            return String(ours) === String(theirs);
        default:
            return String(ours) === String(theirs);
    }
}

function canonRow(columns, row) {
    return JSON.stringify(columns.map((c) => {
        const v = row[c.name];
        if (v === undefined || v === null || v === "") return null;  // mdbtools-empty-as-null
        if (["COMPLEX", "BINARY", "OLEOBJECT", "UNKNOWN", "DATETIME2", "GUID"].includes(c.type) ||
            c.calculated) {
            return "*";
        }
        if (v instanceof Date) return dateCanon(v);
        if (typeof v === "bigint") return v.toString();
        if (c.type === "YESNO") return v === true || v === 1;
        if (c.type === "CURRENCY" || c.type === "NUMERIC") return Number(v);
        if (typeof v === "string" && c.type !== "DATETIME") return nonBmpAsQuestionMarks(v);
        return v;
    }));
}

function compareRows(table, columns, ours, theirs, reader) {
    if (ours.length !== theirs.length) {
        fail(`${table}: ${ours.length} rows, ${reader} gives ${theirs.length}`);
        return;
    }
    if (movedRows) {
        // moved-rows: both sides sorted by a canonical form before the value comparison
        const key = (row) => canonRow(columns, row);
        ours = [...ours].sort((a, b) => (key(a) < key(b) ? -1 : key(a) > key(b) ? 1 : 0));
        theirs = [...theirs].sort((a, b) => (key(a) < key(b) ? -1 : key(a) > key(b) ? 1 : 0));
    }
    ours.forEach((row, i) => {
        for (const column of columns) {
            if (column.calculated) continue;  // calculated-raw
            const mine = row[column.name];
            const other = theirs[i][column.name];
            if (!sameValue(column.type, mine, other, reader)) {
                fail(`${table} row ${i} ${column.name} (${column.type}): ours ${JSON.stringify(mine)},` +
                     ` ${reader} ${JSON.stringify(other, (k, v) => typeof v === "bigint" ? String(v) : v)}`);
                return;
            }
        }
    });
}

const tables = lines(run(cli, ourArgs("tables")));
const theirNames = useMdbReader ? mdbReaderTableNames(file, password) : tables;
const ourNamesForMdbReader = !mdbReaderCodePage ? tables :
    lines(run(cli, withCodePage(ourArgs("tables"), mdbReaderCodePage)));
if (JSON.stringify([...ourNamesForMdbReader].sort()) !== JSON.stringify([...theirNames].sort())) {
    fail(`tables: ours ${JSON.stringify(tables)}, mdb-reader ${JSON.stringify(theirNames)}`);
}
// mdbtools reads its arguments (a Chinese table name) in the locale's encoding.
const mdbtoolsEnv = {
    LC_ALL: "C.UTF-8",
    ...(codePage ? { MDB_JET3_CHARSET: `CP${codePage}` } : {}),
};
for (const table of tables) {
    if (onlyTable !== undefined && table !== onlyTable) continue;
    const columns = lines(run(cli, ourArgs("columns", table))).map((line) => {
        const [name, type, , , , calculated] = line.split("\t");
        return { name, type, calculated: calculated === "calculated" };
    });
    const ours = lines(run(cli, ourArgs("export", table))).map((line) => JSON.parse(line));
    const definitionCount = Number(run("mdb-count", [file, table], mdbtoolsEnv).trim());
    if (ours.length !== definitionCount && !staleRowCounts) {
        fail(`${table}: ${ours.length} rows exported, the table definition counts ${definitionCount}`);
    }
    if (useMdbReader) {
        let [mdbReaderColumns, oursForMdbReader, mdbReaderName] = [columns, ours, table];
        if (mdbReaderCodePage) {
            // Names are code-page text too: the table and its columns as read with 1252.
            const names = lines(run(cli, withCodePage(ourArgs("tables"), mdbReaderCodePage)));
            const name = names[tables.indexOf(table)];
            mdbReaderName = name;
            mdbReaderColumns = lines(run(cli, withCodePage(ourArgs("columns", name),
                                                           mdbReaderCodePage)))
                .map((line) => ({ name: line.split("\t")[0], type: line.split("\t")[1] }));
            oursForMdbReader =
                lines(run(cli, withCodePage(ourArgs("export", name), mdbReaderCodePage)))
                    .map((line) => JSON.parse(line));
        }
        const theirs = mdbReaderTable(file, mdbReaderName, password);
        compareRows(table, mdbReaderColumns, oursForMdbReader, theirs.rows, "mdb-reader");
    }
    {
        const mdbJson = lines(run("mdb-json", ["-D", "%Y-%m-%dT%H:%M:%S", "-T",
                                               "%Y-%m-%dT%H:%M:%S", file, table], mdbtoolsEnv))
            .map((line) => JSON.parse(line.replace(/":(-?(?:nan|inf))(?=[,}])/g, '":"$1"')));
        compareRows(table, columns, ours, mdbJson, "mdbtools");
    }
}
if (failures.length > 0) {
    console.error(`${file}:\n  ` + failures.slice(0, 20).join("\n  "));
    process.exit(1);
}
console.log(`${file}: ${tables.length} tables agree`);
