// The page's worker: runs dbscribe-export on the chosen files, mounted
// read-only (WORKERFS, never copied), a fresh module for each run. What a
// run writes leaves the module in pieces, through a device of its own.
import createExport from './dbscribe-export.mjs';
import {Zip, ZipPassThrough} from './vendor/fflate.js';

let compiled = null;  // the module's code, compiled once for every run

// The records that a preview shows.
const preview_records = 100;

class Enough extends Error {}

async function compiledModule()
{
    if (compiled === null)
        compiled = await WebAssembly.compileStreaming(fetch('dbscribe-export.wasm'));
    return compiled;
}

// The chosen files are read through a chunk of each at a time: every read
// of a File costs a trip through the browser, whatever its length.
const chunk_size = 8 << 20;

function read_in_chunks(WORKERFS)
{
    const reader = new FileReaderSync();
    const chunks = new WeakMap();  // File: {start, bytes}
    WORKERFS.stream_ops.read = (stream, buffer, offset, length, position) => {
        const file = stream.node.contents;
        if (position >= file.size)
            return 0;
        let chunk = chunks.get(file);
        if (!chunk || position < chunk.start || position + length > chunk.start + chunk.bytes.length) {
            const end = Math.min(file.size, position + Math.max(length, chunk_size));
            chunk = {start: position, bytes: new Uint8Array(reader.readAsArrayBuffer(file.slice(position, end)))};
            chunks.set(file, chunk);
        }
        const from = position - chunk.start;
        const n = Math.min(length, chunk.bytes.length - from);
        buffer.set(chunk.bytes.subarray(from, from + n), offset);
        return n;
    };
}

// Runs dbscribe-export with args on files (mounted at /in, its working
// directory, so that messages name the tables as they are named), what it
// writes to /out going to take(bytes) in pieces and its standard output to
// console(byte), its standard error to the returned messages, its progress
// lines to progress(done, all). Gives {status, errors}; a take or console
// that throws Enough ends the run early, with status 0 and the messages of
// before: the failed write that ends it is the page's, not the table's.
// With read_back, the file of that path the run wrote comes back as file.
async function run(files, args, take, progress, console_byte, read_back = null)
{
    const code = await compiledModule();
    let errors = '';
    let line = '';
    let errors_at_stop = null;
    const stopping = give => (...values) => {
        if (errors_at_stop !== null)
            throw new Enough();
        try {
            return give(...values);
        } catch (error) {
            if (error instanceof Enough)
                errors_at_stop = errors;
            throw error;
        }
    };
    take = stopping(take);
    const console_take = console_byte ? stopping(console_byte) : null;
    const module = await createExport({
        instantiateWasm(imports, receive) {
            WebAssembly.instantiate(code, imports).then(instance => receive(instance));
            return {};
        },
        // The progress line is written only to a terminal.
        terminalDescriptors: progress ? [2] : [],
        stdout(byte) {
            if (console_take)
                console_take(byte);
        },
        stderr(byte) {
            if (byte === 13 || byte === 10) {
                const counted = /: (\d+) of (\d+) records/.exec(line);
                if (byte === 13 && counted && progress)
                    progress(Number(counted[1]), Number(counted[2]));
                else if (line.trim() !== '')
                    errors += line + '\n';
                line = '';
            } else {
                line += String.fromCharCode(byte);
            }
        },
    });
    const FS = module.FS;
    read_in_chunks(module.WORKERFS);
    FS.mkdir('/in');
    FS.mount(module.WORKERFS, {files}, '/in');
    const device = FS.makedev(64, 0);
    FS.registerDevice(device, {
        open() {},
        close() {},
        read() { return 0; },
        write(stream, buffer, offset, length) {
            const start = buffer.byteOffset + offset;
            take(new Uint8Array(buffer.buffer.slice(start, start + length)));
            return length;
        },
    });
    FS.mkdev('/out', device);
    FS.chdir('/in');
    let status;
    try {
        status = module.callMain(args);
    } catch (error) {
        if (!(error instanceof Enough))
            throw error;
        status = 0;
    }
    if (errors_at_stop !== null) {
        status = 0;
        errors = errors_at_stop;
    }
    const file = read_back && FS.analyzePath(read_back).exists ? FS.readFile(read_back) : null;
    return {status, errors: new TextDecoder().decode(Uint8Array.from(errors, c => c.charCodeAt(0))), file};
}

// The facts of each table, from --list -f jsonl, one run a table so that
// each message stays with its table.
async function list(files, tables)
{
    const listed = [];
    for (const table of tables) {
        const bytes = [];
        const result = await run(files, ['--list', '-f', 'jsonl', table], () => {}, null, byte => bytes.push(byte));
        const text = new TextDecoder().decode(Uint8Array.from(bytes)).trim();
        listed.push({table, facts: text ? JSON.parse(text) : null, message: result.errors.trim()});
    }
    return listed;
}

// The first records of a table, as JSON objects: from its standard
// output, which keeps the complete records of a damaged table.
// A number as the export wrote it, 40.000000 as such, where the browser
// gives a reviver the source text; else the number.
function as_written(key, value, context)
{
    return typeof value === 'number' && context && typeof context.source === 'string' ? context.source : value;
}

async function preview(files, table, codepage)
{
    const bytes = [];
    let lines = 0;
    const args = codepage ? ['-q', '--codepage', codepage, '-f', 'jsonl', table] : ['-q', '-f', 'jsonl', table];
    const result = await run(files, args, () => {}, null, byte => {
        bytes.push(byte);
        if (byte === 10 && ++lines >= preview_records)
            throw new Enough();
    });
    const text = new TextDecoder().decode(Uint8Array.from(bytes));
    const records = text.split('\n').filter(line => line !== '').map(line => JSON.parse(line, as_written));
    return {records, message: result.errors.trim()};
}

function base_name(table)
{
    return table.replace(/\.[^.]*$/, '');
}

const workbook_path = '/tmp/tables.xlsx';

// The arguments of a conversion in a text form, or in SQL for SQLite; the
// other tables go into the same database, and its references to them are kept.
function conversion_args(options, table, tables)
{
    const args = ['-f', options.format === 'sqlite' ? 'sql' : options.format];
    if (options.format === 'sqlite')
        args.push('--dialect', 'sqlite');
    if (!options.header && (options.format === 'csv' || options.format === 'tsv'))
        args.push('--no-header');
    if (options.delimiter !== ',' && options.format === 'csv')
        args.push('--delimiter', options.delimiter);
    if (options.bom && (options.format === 'csv' || options.format === 'tsv'))
        args.push('--bom');
    if (options.codepage)
        args.push('--codepage', options.codepage);
    if (options.salvage)
        args.push('--salvage');
    if (options.format === 'sql' || options.format === 'sqlite')
        for (const other of tables.filter(other => other !== table))
            args.push('--also', other);
    // A workbook is written whole at its end, seeking back into it: into a file of the run's own.
    args.push('-o', options.format === 'xlsx' ? workbook_path : '/out', table);
    return args;
}

// Whether every message of a run says what --salvage kept and lost: its
// output is then complete as far as the table goes, though its status is 1.
const salvage_lines = [
    /: (damaged block chain|the table ends) after \d+ of \d+ records; salvaged /,
    /: memo file missing or damaged; \d+ memo values? lost, written as (NULL|null)$/,
];
function only_salvaged(errors)
{
    const lines = errors.split('\n').filter(line => line !== '');
    return lines.length > 0 && lines.every(line => salvage_lines.some(pattern => pattern.test(line)));
}

async function convert(files, tables, options)
{
    const database = options.format === 'sqlite' ? await open_database() : null;
    const results = [];
    let done_before = 0;
    const all = options.records;
    for (const table of tables) {
        const pieces = [];
        const loader = database ? database.loader() : null;
        const result = await run(files, conversion_args(options, table, tables),
                                 loader ? piece => loader.take(piece) : piece => pieces.push(piece),
                                 done => postMessage({kind: 'progress', done: done_before + done, all}), null,
                                 options.format === 'xlsx' ? workbook_path : null);
        if (result.file)
            pieces.push(result.file);
        done_before += options.counts[table] || 0;
        postMessage({kind: 'progress', done: done_before, all});
        const salvaged = options.salvage && result.status === 1 && only_salvaged(result.errors);
        const entry = {table, name: base_name(table), status: salvaged ? 0 : result.status, salvaged,
                       message: result.errors.trim(), output: loader ? null : new Blob(pieces), parts: pieces};
        if (loader) {
            const refused = loader.end(entry.status === 0);
            if (refused) {
                entry.message = (entry.message ? entry.message + '\n' : '') + table + ': ' + refused;
                entry.status = 1;
            }
        }
        results.push(entry);
    }
    let answer = {results};
    const kept = results.filter(result => result.status === 0);
    if (database)
        answer = {results, database: database.close()};
    else if (kept.length > 1 && options.format === 'xlsx')
        answer = {results, workbook: await one_workbook(files, kept.map(result => result.table), options)};
    else if (kept.length > 1)
        answer = {results, archive: zipped(results, options.format)};
    // The pieces stay here: a Blob crosses to the page without a copy, they would not.
    for (const result of results)
        result.parts = null;
    return answer;
}

// The tables that converted, each a sheet of one workbook: a run of its own,
// once each table's own run has told how it went.
async function one_workbook(files, tables, options)
{
    const args = conversion_args(options, tables[0], []);
    args.splice(args.length - 1, 1, ...tables);
    const result = await run(files, args, () => {}, null, null, workbook_path);
    return result.status === 0 && result.file ? new Blob([result.file]) : null;
}

// One SQLite database for the tables, from SQLite's own WebAssembly build.
// Each table's SQL goes in as it comes, a run of whole statements at a
// time, so that no table's text is held whole; a table that fails or that
// SQLite refuses is rolled back.
async function open_database()
{
    const {default: sqlite3InitModule} = await import('./vendor/sqlite3.mjs');
    const sqlite3 = await sqlite3InitModule({print() {}, printErr() {}});
    const db = new sqlite3.oo1.DB(':memory:', 'c');
    // Rolls back what a table left open, if anything (without one, ROLLBACK only fails).
    const roll_back = () => sqlite3.capi.sqlite3_exec(db.pointer, 'ROLLBACK', 0, 0, 0);
    return {
        loader() {
            const decoder = new TextDecoder();
            let text = '';
            let refused = null;
            const load = last => {
                // Up to the last statement end that closes a whole statement (a ;
                // and a line end may stand inside a text, too).
                let end = last ? text.length : text.lastIndexOf(';\n') + 2;
                while (end > 1 && !last && !sqlite3.capi.sqlite3_complete(text.slice(0, end)))
                    end = text.lastIndexOf(';\n', end - 3) + 2;
                if (end <= 1 || refused)
                    return;
                // sqlite3_exec runs the statements in SQLite itself, with no call out to
                // JavaScript for each (the oo1 wrapper's exec makes one).
                if (sqlite3.capi.sqlite3_exec(db.pointer, text.slice(0, end), 0, 0, 0) !== 0)
                    refused = sqlite3.capi.sqlite3_errmsg(db.pointer);
                text = text.slice(end);
            };
            return {
                take(piece) {
                    text += decoder.decode(piece, {stream: true});
                    if (text.length > (1 << 20))
                        load(false);
                },
                end(converted) {
                    text += decoder.decode();
                    if (converted)
                        load(true);
                    if (!converted || refused)
                        roll_back();
                    return refused;
                },
            };
        },
        close() {
            const bytes = sqlite3.capi.sqlite3_js_db_export(db.pointer);
            db.close();
            return new Blob([bytes], {type: 'application/vnd.sqlite3'});
        },
    };
}

// The outputs of the tables that converted, stored in a .zip as they are:
// a table's pieces go into the archive's pieces and are let go (its own
// file stays, offered beside it).
function zipped(results, format)
{
    const pieces = [];
    const zip = new Zip((error, piece) => {
        if (error)
            throw error;
        pieces.push(piece);
    });
    for (const result of results) {
        if (result.status !== 0)
            continue;
        const entry = new ZipPassThrough(result.name + '.' + format);
        zip.add(entry);
        const parts = result.parts;
        for (let i = 0; i < parts.length; ++i)
            entry.push(parts[i], i === parts.length - 1);
        if (parts.length === 0)
            entry.push(new Uint8Array(0), true);
        result.parts = null;
    }
    zip.end();
    return new Blob(pieces, {type: 'application/zip'});
}

onmessage = async event => {
    const request = event.data;
    try {
        let answer;
        if (request.kind === 'list')
            answer = await list(request.files, request.tables);
        else if (request.kind === 'preview')
            answer = await preview(request.files, request.table, request.codepage);
        else
            answer = await convert(request.files, request.tables, request.options);
        postMessage({id: request.id, kind: request.kind, answer});
    } catch (error) {
        postMessage({id: request.id, kind: 'failed', message: String(error && error.message || error)});
    }
};
