// Exports a table with mdb-reader (the independent JavaScript reader) as plain rows:
// { columnName: value } with values as mdb-reader gives them.
"use strict";
const fs = require("fs");
const path = require("path");

function loadMdbReader() {
    const repoTools = path.resolve(__dirname, "../../../tools/node_modules/mdb-reader");
    return require(repoTools).default;
}

function mdbReaderTable(file, table, password) {
    const MDBReader = loadMdbReader();
    const reader = new MDBReader(fs.readFileSync(file), password ? { password } : {});
    const found = reader.getTable(table);
    return { tableNames: reader.getTableNames(), rows: found.getData() };
}

function mdbReaderTableNames(file, password) {
    const MDBReader = loadMdbReader();
    return new MDBReader(fs.readFileSync(file), password ? { password } : {}).getTableNames();
}

module.exports = { mdbReaderTable, mdbReaderTableNames };

if (require.main === module) {
    const [file, table, password] = process.argv.slice(2);
    for (const row of mdbReaderTable(file, table, password).rows) {
        console.log(JSON.stringify(row, (key, value) =>
            typeof value === "bigint" ? value.toString() : value));
    }
}
