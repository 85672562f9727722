// Exports a table with mdb-reader (the independent JavaScript reader) as plain rows:
// { columnName: value } with values as mdb-reader gives them.
// An ES module, so that it loads mdb-reader (itself an ES module) on every Node.js release.
import fs from "fs";
import { fileURLToPath } from "url";
import MDBReader from "../../../tools/node_modules/mdb-reader/lib/node/index.js";

function mdbReaderTable(file, table, password) {
    const reader = new MDBReader(fs.readFileSync(file), password ? { password } : {});
    const found = reader.getTable(table);
    return { tableNames: reader.getTableNames(), rows: found.getData() };
}

function mdbReaderTableNames(file, password) {
    return new MDBReader(fs.readFileSync(file), password ? { password } : {}).getTableNames();
}

export { mdbReaderTable, mdbReaderTableNames };

if (process.argv[1] === fileURLToPath(import.meta.url)) {
    const [file, table, password] = process.argv.slice(2);
    for (const row of mdbReaderTable(file, table, password).rows) {
        console.log(JSON.stringify(row, (key, value) =>
            typeof value === "bigint" ? value.toString() : value));
    }
}
