// Reads and fills every Access file of a directory and says, per file, whether the engine got it
// right: every table read as mdbtools and mdb-reader read it (oracle/compare.js, with its named
// deviations), and every text-to-text column pair of a table filled on a copy, the copy then
// accepted by `check`, mdbtools and mdb-reader, the destination holding the code of every filled
// record and every other value unchanged. A refusal is no fault when its reason is a rule; its
// kind is counted. Anything else is "wrong", and the exit status is 1 unless the file is listed
// with its fault in the expected-failures file.
// Usage: node run_corpus.mjs CLI DIR [--expected-failures FILE] [--work DIR]
import { spawnSync } from "child_process";
import crypto from "crypto";
import fs from "fs";
import os from "os";
import path from "path";
import { fileURLToPath } from "url";

const [cli, dir, ...rest] = process.argv.slice(2);
const option = (name) => (rest.includes(name) ? rest[rest.indexOf(name) + 1] : undefined);
const compareJs = path.join(path.dirname(fileURLToPath(import.meta.url)),
                            "../jet/oracle/compare.js");
const work = fs.mkdtempSync(path.join(option("--work") ?? os.tmpdir(), "corpus-"));

const DESTINATIONS_PER_TABLE = 3;  // keeps a run of the whole corpus within minutes
const RUNS_PER_PAIR = 8;           // a run stopped by a NULL source resumes after it this often
const COMMAND_SECONDS = 600;

// The expected-failures file: "FILE<TAB>fault" lines; # starts a comment.
const expectedFailures = new Map(
    (option("--expected-failures") ? fs.readFileSync(option("--expected-failures"), "utf8") : "")
        .split("\n").filter((line) => line.trim() && !line.startsWith("#"))
        .map((line) => line.split("\t")).map(([file, ...fault]) => [file, fault.join(" ")]));

function run(program, args, input, env) {
    const result = spawnSync(program, args, { encoding: "utf8", maxBuffer: 1 << 30, input,
                                              env: env && { ...process.env, ...env },
                                              timeout: COMMAND_SECONDS * 1000,
                                              stdio: [input === undefined ? "ignore" : "pipe",
                                                      "pipe", "pipe"] });
    const crashed = result.signal !== null || result.error !== undefined;
    return { status: result.status, out: result.stdout ?? "", err: (result.stderr ?? "").trim(),
             crashed, how: result.signal ?? result.error?.message };
}
const lines = (text) => text.split("\n").filter((line) => line.length > 0);
const firstLine = (text) => lines(text)[0] ?? "";
const sha256 = (file) => crypto.createHash("sha256").update(fs.readFileSync(file)).digest("hex");
const bracketed = (name) => `[${name}]`;
const shellQuote = (arg) => (/^[\w./=-]+$/.test(arg) ? arg : `'${arg.replace(/'/g, "'\\''")}'`);
const commandLine = (program, args) => [program, ...args].map(shellQuote).join(" ");

// A refusal's kind: its message without the names and numbers of this file.
const kindOf = (message) => firstLine(message.replace(/^.*?\.(mdb|accdb|MDB|ACCDB): /, "")
                                             .replace(/^table [^:]*: /, ""))
    .replace(/"[^"]*"|'[^']*'|\[[^\]]*\]/g, "…").replace(/\d+/g, "N").slice(0, 120);

class Wrong extends Error {}
function must(result, what) {
    if (result.crashed) throw new Wrong(`${what}: crashed (${result.how})`);
    return result;
}

// Jet 3 text is code page 936 for us and mdbtools, windows-1252 for mdb-reader (see compare.js).
function formatOf(file) {
    const header = Buffer.alloc(0x15);
    const fd = fs.openSync(file, "r");
    fs.readSync(fd, header, 0, header.length, 0);
    fs.closeSync(fd);
    return header[0x14] === 0 ? "jet3" : "jet4";
}

function openArgs(file) {
    const readerArgs = formatOf(file) === "jet3"
        ? ["--codepage", "936", "--mdb-reader-codepage", "1252"] : [];
    for (const password of [[], ["--password", "password"]]) {
        const tables = must(run(cli, ["tables", file, ...password]), "tables");
        if (tables.status === 0) return { password, readerArgs, tables: lines(tables.out) };
        if (!/password/.test(tables.err)) return { refused: tables.err };
    }
    return { refused: "the database is protected by a password we do not know" };
}

function columnsOf(file, table, password) {
    const result = must(run(cli, ["columns", file, table, ...password]), "columns");
    if (result.status !== 0) throw new Wrong(`columns of ${table}: ${result.err}`);
    return lines(result.out).map((line) => {
        const [name, type, size] = line.split("\t");
        return { name, type, size: Number(size) };
    });
}

function exportOf(file, table, password) {
    const result = must(run(cli, ["export", file, table, ...password]), `export of ${table}`);
    if (result.status !== 0) throw new Wrong(`export of ${table}: ${result.err}`);
    return lines(result.out).map((line) => JSON.parse(line));
}

// Returns "mdb-reader fails" when mdb-reader threw on the file and the comparison was made with
// mdbtools alone (compare.js's mdb-reader-fails).
function compareReaders(file, opened, table) {
    let args = [compareJs, cli, file, "--moved-rows", ...opened.readerArgs, ...opened.password,
                ...(opened.staleRowCounts ? ["--stale-row-counts"] : []),
                ...(table === undefined ? [] : ["--table", table])];
    let result = must(run("node", args), "compare.js");
    let note = "";
    if (result.status !== 0 && /node_modules\/mdb-reader\//.test(result.err)) {
        args = [...args, "--no-mdb-reader"];
        result = must(run("node", args), "compare.js");
        note = "mdb-reader fails";
    }
    if (result.status !== 0) {
        throw new Wrong(`${lines(result.err).slice(1, 7).map((l) => l.trim()).join("; ")}` +
                        ` [${commandLine("node", args)}]`);
    }
    return note;
}

// The faults `check` reports, one a line, and its notes of what is odd but harmless.
function checkFaults(file, password) {
    const result = must(run(cli, ["check", file, ...password]), "check");
    const found = lines(result.out + "\n" + result.err).map((l) => l.replace(/^[^:]*: /, ""))
        .filter((l) => l !== "no faults found");
    const notes = found.filter((l) => l.startsWith("note: "));
    const faults = result.status === 0 ? [] : found.filter((l) => !notes.includes(l));
    return Object.assign(faults, { notes });
}

// The row count of a table's definition, as mdbtools reads it (Jet 3 names in code page 936).
function definitionCount(file, table) {
    // mdbtools reads its arguments (a Chinese table name) in the locale's encoding.
    const env = {
        LC_ALL: "C.UTF-8",
        ...(formatOf(file) === "jet3" ? { MDB_JET3_CHARSET: "CP936" } : {}),
    };
    return must(run("mdb-count", [file, table], undefined, env), "mdb-count").out.trim();
}

// Our own code of each text, as `shoupin-cli initials` gives it, one output line a line of its
// standard input; texts with line breaks one by one, as they would split that output.
function codesOf(texts) {
    const codes = new Map();
    const plain = [...new Set(texts)].filter((t) => !t.includes("\n"));
    const out = must(run(cli, ["initials"], plain.map((t) => t + "\n").join("")), "initials").out;
    out.split("\n").slice(0, plain.length).forEach((code, i) => codes.set(plain[i], code));
    for (const text of texts) {
        if (!codes.has(text)) {
            codes.set(text, must(run(cli, ["initials", "--", text]), "initials").out.replace(/\n$/, ""));
        }
    }
    return codes;
}

// The code cut to the destination's size: characters, or in Jet 3 code-page-936 bytes.
function cut(code, column, format) {
    if (column.type === "MEMO") return code;
    if (format !== "jet3" || /^[\x00-\x7f]*$/.test(code)) return code.slice(0, column.size);
    let kept = "";
    let bytes = 0;
    for (const ch of code) {
        bytes += ch.charCodeAt(0) < 0x80 ? 1 : 2;
        if (bytes > column.size) break;
        kept += ch;
    }
    return kept;
}

// Runs the fill on a copy, resuming after records whose NULL source stopped it, and returns
// which records it filled and how it ended.
function fillCopy(copy, table, source, dest, password, records) {
    const filled = new Set();
    let from = 1;
    let command = "";
    for (let runs = 0; runs < RUNS_PER_PAIR; ++runs) {
        if (from > records) return { filled, from, end: "completed", command };
        const args = ["fill", copy, "--table", bracketed(table), "--source", source.name, "--dest",
                      dest.name, "--from", String(from), "--no-backup", ...password];
        command = commandLine(cli, args);
        const result = must(run(cli, args), command);
        // Standard error holds the progress lines, then the reason.
        const reason = lines(result.err).filter((l) => !/^\d+% \d+\/\d+$/.test(l)).join("; ");
        if (result.status === 0) return { filled, from, end: "completed", command };
        const stopped = /第(-?\d+)行/.exec(result.out);
        if (result.status !== 1 || !stopped) {
            return { filled, end: "refused", reason: reason || firstLine(result.out), command,
                     opened: runs > 0 || result.status !== 2 };
        }
        const at = Number(stopped[1]);
        for (let record = from; record < at; ++record) filled.add(record);
        if (!/ is NULL$/.test(reason)) {
            return { filled, end: "refused", reason, command, opened: true };
        }
        from = at + 1;
        filled.nullStops = (filled.nullStops ?? 0) + 1;
    }
    return { filled, end: "refused", reason: "NULL sources stopped the run too often", command,
             opened: true };
}

function checkFill(file, opened, table, columns, before, source, dest, faultsBefore, readOk) {
    const copy = path.join(work, `copy${path.extname(file)}`);
    fs.copyFileSync(file, copy);
    fs.chmodSync(copy, 0o644);
    const originalSha = sha256(copy);
    const outcome = fillCopy(copy, table, source, dest, opened.password, before.length);
    const where = `${table}.${source.name} -> ${dest.name}`;
    if (outcome.end === "completed") {
        for (let record = outcome.from; record <= before.length; ++record) outcome.filled.add(record);
    }
    const changed = sha256(copy) !== originalSha;
    if (outcome.end === "refused" && !outcome.opened) {
        if (changed) {
            throw new Wrong(`${where}: refused (${outcome.reason}) but the file changed` +
                            ` [${outcome.command}]`);
        }
        return outcome;
    }
    const damaged = faultsBefore.filter((f) => f.startsWith(`table ${table}:`));
    if (changed && damaged.length > 0) {
        throw new Wrong(`${where}: the fill wrote into a table check finds damaged (${damaged[0]})` +
                        ` [${outcome.command}]`);
    }
    const faultsAfter = checkFaults(copy, opened.password);
    const newFaults = [...faultsAfter, ...faultsAfter.notes]
        .filter((f) => !faultsBefore.includes(f) && !faultsBefore.notes.includes(f));
    if (newFaults.length > 0) {
        throw new Wrong(`${where}: check after the fill: ${newFaults.slice(0, 3).join("; ")}` +
                        ` [${outcome.command}]`);
    }
    // A fill adds and removes no rows: the definition's count stays, stale or not (compare.js
    // compares the count with the rows where it is not stale).
    if (opened.staleRowCounts && definitionCount(copy, table) !== definitionCount(file, table)) {
        throw new Wrong(`${where}: the table definition's row count changed from ` +
                        `${definitionCount(file, table)} to ${definitionCount(copy, table)}` +
                        ` [${outcome.command}]`);
    }
    const after = exportOf(copy, table, opened.password);
    if (after.length !== before.length) {
        throw new Wrong(`${where}: ${before.length} rows before the fill, ${after.length} after`);
    }
    const format = formatOf(file);
    const codes = codesOf(["", ...before.map((row) => row[source.name])
        .filter((v) => typeof v === "string")]);
    before.forEach((row, i) => {
        for (const column of columns) {
            const was = row[column.name];
            let expected = was;
            if (column.name === dest.name && outcome.filled.has(i + 1)) {
                const text = row[source.name] ?? (source.type === "MEMO" ? "" : null);
                expected = text === null ? null : cut(codes.get(text), dest, format);
            }
            if (JSON.stringify(after[i][column.name]) !== JSON.stringify(expected)) {
                throw new Wrong(`${where}: record ${i + 1} ${column.name}: ${JSON.stringify(after[i][column.name])}` +
                                `, expected ${JSON.stringify(expected)} [${outcome.command}]`);
            }
        }
    });
    try {
        // A table the readers already disagree on says nothing new after the fill.
        if (readOk) compareReaders(copy, opened, table);
    } catch (e) {
        throw new Wrong(`${where}: the readers disagree after the fill: ${e.message} (fill: ${outcome.command})`);
    }
    return outcome;
}

// Each text destination (at most DESTINATIONS_PER_TABLE) with the first other text column.
function pairsOf(columns) {
    const texts = columns.filter((c) => c.type === "TEXT" || c.type === "MEMO");
    return texts.slice(0, DESTINATIONS_PER_TABLE + 1).map((dest) => {
        const source = texts.find((c) => c !== dest);
        return source ? { source, dest } : undefined;
    }).filter(Boolean).slice(-DESTINATIONS_PER_TABLE);
}

function runFile(file) {
    const report = { read: "ok", notes: new Set(), fills: 0, refused: new Map(), wrong: [] };
    const opened = openArgs(file);
    if (opened.refused) {
        report.read = `refused (${kindOf(opened.refused)})`;
        report.readRefusal = kindOf(opened.refused);
        return report;
    }
    const tables = [];
    for (const table of opened.tables) {
        try {
            tables.push({ table, columns: columnsOf(file, table, opened.password),
                          before: exportOf(file, table, opened.password) });
        } catch (e) {
            if (!(e instanceof Wrong)) throw e;
            report.wrong.push(`read ${table}: ${e.message}`);
        }
    }
    const faultsBefore = checkFaults(file, opened.password);
    opened.staleRowCounts = faultsBefore.notes.some((n) => / rows are live /.test(n));
    if (opened.staleRowCounts) report.notes.add("stale row count");
    // The tables the readers disagree on, found one by one when the whole file disagrees.
    const disagreeing = new Set();
    try {
        if (report.wrong.length === 0) report.notes.add(compareReaders(file, opened));
    } catch (e) {
        if (!(e instanceof Wrong)) throw e;
        for (const { table } of tables) {
            try {
                compareReaders(file, opened, table);
            } catch (e) {
                if (!(e instanceof Wrong)) throw e;
                disagreeing.add(table);
                report.wrong.push(`read ${table}: ${e.message}`);
            }
        }
        if (disagreeing.size === 0) report.wrong.push(`read: ${e.message}`);
    }
    if (report.wrong.length > 0) report.read = "wrong";
    if (faultsBefore.length > 0) {
        report.wrong.push(`check of the original: ${faultsBefore.slice(0, 3).join("; ")}` +
                          ` [${commandLine(cli, ["check", file, ...opened.password])}]`);
    }
    for (const { table, columns, before } of tables) {
        if (before.length === 0) continue;
        for (const { source, dest } of pairsOf(columns)) {
            try {
                const outcome = checkFill(file, opened, table, columns, before, source, dest,
                                          faultsBefore, !disagreeing.has(table));
                if (outcome.end === "completed") {
                    ++report.fills;
                } else {
                    const kind = kindOf(outcome.reason);
                    report.refused.set(kind, (report.refused.get(kind) ?? 0) + 1);
                }
            } catch (e) {
                if (!(e instanceof Wrong)) throw e;
                report.wrong.push(`fill ${e.message}`);
            }
        }
    }
    report.notes.delete("");
    return report;
}

const files = fs.readdirSync(dir).filter((f) => /\.(mdb|accdb)$/i.test(f)).sort();
const totals = { files: files.length, readOk: 0, readRefused: new Map(), fills: 0,
                 refused: new Map(), wrongFiles: 0, expectedWrong: 0 };
const add = (map, key, n) => map.set(key, (map.get(key) ?? 0) + n);
let failed = false;
for (const name of files) {
    const report = runFile(path.join(dir, name));
    const refusedText = [...report.refused].map(([kind, n]) => `${n} ${kind}`).join("; ");
    const fills = `fills ${report.fills} ok` + (refusedText ? `, refused: ${refusedText}` : "");
    const listed = expectedFailures.get(name);
    const verdict = report.wrong.length === 0 ? "" : listed ? ` WRONG (expected: ${listed})` : " WRONG";
    const notes = report.notes.size ? ` (${[...report.notes].join(", ")})` : "";
    console.log(`${name}: read ${report.read}${notes}; ${fills}${verdict}`);
    for (const wrong of report.wrong) console.log(`    wrong: ${wrong}`);
    if (report.read === "ok") ++totals.readOk;
    if (report.readRefusal) add(totals.readRefused, report.readRefusal, 1);
    totals.fills += report.fills;
    for (const [kind, n] of report.refused) add(totals.refused, kind, n);
    if (report.wrong.length > 0) {
        ++totals.wrongFiles;
        if (listed) ++totals.expectedWrong; else failed = true;
    } else if (listed) {
        console.log(`    ${name} is listed as failing (${listed}) but passes: take it off the list`);
        failed = true;
    }
}
console.log(`\n${totals.files} files: read ok ${totals.readOk}, fills ok ${totals.fills}, ` +
            `wrong ${totals.wrongFiles} files (${totals.expectedWrong} of them listed)`);
for (const [kind, n] of totals.readRefused) console.log(`  read refused ${n}: ${kind}`);
for (const [kind, n] of [...totals.refused].sort((a, b) => b[1] - a[1])) {
    console.log(`  fill refused ${n}: ${kind}`);
}
fs.rmSync(work, { recursive: true, force: true });
process.exit(failed ? 1 : 0);
