// The page: the chosen tables, their list and preview, and conversions in
// a worker, whose results are offered as downloads: one table's file, a
// .zip of several, or one SQLite database.
import {fill_cell, fill_head} from './preview.js';
import {final_count, put_lines, show_results} from './results.js';
import {code_page_problem, counted, damage_text, number, schema_lines, table_messages} from './words.js';

const companion = /\.(mb|px|val|tv|fam|set|[xy][0-9a-z]{2})$/i;
const extensions = {csv: '.csv', tsv: '.tsv', jsonl: '.jsonl', sql: '.sql', sqlite: '.sqlite', xlsx: '.xlsx'};
const types = {csv: 'text/csv', tsv: 'text/tab-separated-values', jsonl: 'application/jsonl', sql: 'application/sql',
               sqlite: 'application/vnd.sqlite3',
               xlsx: 'application/vnd.openxmlformats-officedocument.spreadsheetml.sheet'};

// The worker and the requests it has not answered yet, by their numbers.
const state = {files: [], listed: [], worker: null, waiting: new Map(), asked: 0, urls: [], previewed: null};

function element(id)
{
    return document.getElementById(id);
}

function say(text)
{
    element('status').textContent = text;
}

// The worker, made again after a cancel, which ends it and every request
// it has at once.
function ask(request)
{
    if (state.worker === null) {
        state.worker = new Worker('worker.js', {type: 'module'});
        state.worker.onmessage = event => {
            const message = event.data;
            if (message.kind === 'progress') {
                element('progress').max = Math.max(message.all, 1);
                element('progress').value = message.done;
                element('progress-count').textContent = number(message.done) + ' of ' + counted(message.all, 'record');
                return;
            }
            const waiting = state.waiting.get(message.id);
            state.waiting.delete(message.id);
            if (waiting)
                message.kind === 'failed' ? waiting.reject(new Error(message.message)) : waiting.resolve(message.answer);
        };
    }
    const id = ++state.asked;
    return new Promise((resolve, reject) => {
        state.waiting.set(id, {resolve, reject});
        state.worker.postMessage({...request, id});
    });
}

function cancel()
{
    if (state.worker)
        state.worker.terminate();
    state.worker = null;
    for (const waiting of state.waiting.values())
        waiting.reject(new Error('cancelled'));
    state.waiting.clear();
}

// The tables among the files: .DB in any case; memo, index and checks files
// are found beside them by name.
function tables_of(files)
{
    return files.map(file => file.name).filter(name => /\.db$/i.test(name) && !companion.test(name)).sort();
}

function memo_found(table)
{
    const memo = table.replace(/\.db$/i, '.mb').toLowerCase();
    return state.files.some(file => file.name.toLowerCase() === memo);
}

function cell(row, text)
{
    const td = row.insertCell();
    td.textContent = text;
    return td;
}

function code_page_text(facts)
{
    return facts.code_page_stated ? String(facts.code_page) : facts.code_page + ' (none stated)';
}

// What a table's row says of it: its messages, else where it is damaged.
function table_words(entry)
{
    if (entry.messages && entry.messages.length > 0)
        return entry.messages;
    return entry.facts && entry.facts.damage ? [damage_text(entry.facts)] : [];
}

function show_list()
{
    const body = element('table-list').tBodies[0];
    body.replaceChildren();
    for (const entry of state.listed) {
        const row = body.insertRow();
        const facts = entry.facts;
        const name = cell(row, '');
        const button = document.createElement('button');
        button.type = 'button';
        button.textContent = entry.table;
        button.addEventListener('click', () => show_preview(entry.table));
        name.append(button);
        cell(row, facts ? facts.version : '');
        cell(row, facts ? number(facts.records) : '');
        cell(row, facts ? code_page_text(facts) : '');
        cell(row, facts ? (facts.protected ? 'protected' : 'no') : '');
        cell(row, facts ? facts.memo_file : (memo_found(entry.table) ? 'found' : ''));
        put_lines(row.insertCell(), table_words(entry));
        put_lines(row.insertCell(), facts ? schema_lines(facts) : []);
    }
}

function caption_text(table, shown, facts)
{
    const all = facts ? facts.records : shown;
    if (shown === 0)
        return table + ': no records';
    if (shown < all)
        return table + ': ' + (shown === 1 ? 'its first record' : 'its first ' + number(shown) + ' records');
    return table + ': ' + (shown === 1 ? 'its one record' : 'its ' + number(shown) + ' records');
}

async function show_preview(table)
{
    state.previewed = table;
    say('Reading ' + table + '…');
    try {
        const codepage = code_page_problem(element('codepage').value.trim()) ? '' : element('codepage').value.trim();
        const answer = await ask({kind: 'preview', files: state.files, table, codepage});
        const preview = element('preview');
        preview.replaceChildren();
        const entry = state.listed.find(listed => listed.table === table);
        const facts = entry && entry.facts;
        preview.createCaption().textContent = caption_text(table, answer.records.length, facts);
        const fields = facts ? facts.fields : Object.keys(answer.records[0] || {}).map(name => ({name, type: ''}));
        const head = preview.createTHead().insertRow();
        for (const field of fields) {
            const th = document.createElement('th');
            fill_head(th, field);
            head.append(th);
        }
        const body = preview.createTBody();
        for (const record of answer.records) {
            const row = body.insertRow();
            Object.values(record).forEach((value, i) => fill_cell(row.insertCell(), value, fields[i]));
        }
        const messages = table_messages(answer.message, table);
        say(messages.length > 0 ? table + ': ' + messages.join('\n') : table + ' read.');
    } catch (error) {
        if (error.message !== 'cancelled')
            say(error.message);
    }
}

async function choose(files)
{
    cancel();
    state.files = files.filter(file => !file.webkitRelativePath || file.webkitRelativePath.split('/').length <= 2);
    const tables = tables_of(state.files);
    forget_downloads();
    element('messages').replaceChildren();
    element('progress').value = 0;
    element('progress-count').textContent = '';
    say('Reading ' + counted(tables.length, 'table') + '…');
    try {
        state.listed = await ask({kind: 'list', files: state.files, tables});
        for (const entry of state.listed)
            entry.messages = table_messages(entry.message, entry.table);
        show_list();
        element('convert').disabled = tables.length === 0;
        say(counted(tables.length, 'table') + '.');
        if (tables.length > 0)
            await show_preview(tables[0]);
    } catch (error) {
        if (error.message !== 'cancelled')
            say(error.message);
    }
}

function options()
{
    const counts = {};
    let records = 0;
    for (const entry of state.listed)
        if (entry.facts) {
            counts[entry.table] = entry.facts.records;
            records += entry.facts.records;
        }
    return {format: element('format').value, header: element('header').checked, delimiter: element('delimiter').value,
            bom: element('bom').checked, codepage: element('codepage').value.trim(),
            salvage: element('salvage').checked, counts, records};
}

// A link to a download, its address freed when the next conversion begins.
function download_link(link, name, blob)
{
    const url = URL.createObjectURL(blob);
    state.urls.push(url);
    link.href = url;
    link.download = name;
    link.textContent = 'Download ' + name;
    return link;
}

function forget_downloads()
{
    for (const url of state.urls)
        URL.revokeObjectURL(url);
    state.urls = [];
    element('download').hidden = true;
}

// The tables a conversion takes, and those it leaves out, with why.
function tables_to_convert(salvage)
{
    const taken = [];
    const left_out = [];
    for (const entry of state.listed) {
        if (!entry.facts)
            left_out.push({table: entry.table, damaged: false, why: ['left out: it cannot be read', ...entry.messages]});
        else if (entry.facts.damage && !salvage)
            left_out.push({table: entry.table, damaged: true, why: ['left out: ' + damage_text(entry.facts)]});
        else
            taken.push(entry.table);
    }
    return {taken, left_out};
}

async function convert()
{
    const problem = code_page_problem(element('codepage').value.trim());
    if (problem) {
        forget_downloads();
        show_code_page_problem();
        say(problem + ': nothing converted.');
        return;
    }
    const chosen = options();
    const {taken, left_out} = tables_to_convert(chosen.salvage);
    forget_downloads();
    element('messages').replaceChildren();
    element('convert').disabled = true;
    element('cancel').disabled = false;
    element('progress').value = 0;
    element('progress-count').textContent = '';
    say('Converting…');
    try {
        const {results, database, archive, workbook} = taken.length === 0 ? {results: []} :
            await ask({kind: 'convert', files: state.files, tables: taken, options: chosen});
        const extension = extensions[chosen.format];
        for (const result of results) {
            result.messages = table_messages(result.message, result.table);
            const entry = state.listed.find(listed => listed.table === result.table);
            if (entry)
                entry.messages = result.messages;
        }
        show_list();
        const kept = results.filter(result => result.status === 0);
        const several = !database && kept.length > 1;
        show_results(element('messages'), results, left_out, state.listed, several ? result => download_link(
            document.createElement('a'), result.name + extension, new Blob([result.output], {type: types[chosen.format]})) : null);
        const link = element('download');
        if (database) {
            const name = results.length === 1 ? results[0].name : 'tables';
            download_link(link, name + extension, new Blob([database], {type: types.sqlite})).hidden = false;
        } else if (kept.length === 1) {
            download_link(link, kept[0].name + extension, new Blob([kept[0].output], {type: types[chosen.format]})).hidden =
                false;
        } else if (workbook) {
            download_link(link, 'tables.xlsx', workbook).textContent = 'Download all as one workbook, tables.xlsx';
            link.hidden = false;
        } else if (archive) {
            download_link(link, 'tables.zip', archive).textContent = 'Download all as tables.zip';
            link.hidden = false;
        }
        say('Done: ' + final_count(results, left_out, state.listed) + '.');
    } catch (error) {
        say(error.message === 'cancelled' ? 'Cancelled.' : error.message);
    } finally {
        element('convert').disabled = state.files.length === 0;
        element('cancel').disabled = true;
    }
}

// A code page the program does not know is refused beside its box.
function show_code_page_problem()
{
    const problem = code_page_problem(element('codepage').value.trim());
    element('codepage-problem').textContent = problem;
    element('codepage').setAttribute('aria-invalid', problem ? 'true' : 'false');
    return problem;
}

// The files of a dropped folder, not those of its subfolders.
async function dropped_files(items)
{
    const files = [];
    const entries = [...items].map(item => item.webkitGetAsEntry && item.webkitGetAsEntry()).filter(Boolean);
    for (const entry of entries) {
        if (entry.isFile) {
            files.push(await new Promise((resolve, reject) => entry.file(resolve, reject)));
            continue;
        }
        const reader = entry.createReader();
        for (;;) {
            const batch = await new Promise((resolve, reject) => reader.readEntries(resolve, reject));
            if (batch.length === 0)
                break;
            for (const inner of batch)
                if (inner.isFile)
                    files.push(await new Promise((resolve, reject) => inner.file(resolve, reject)));
        }
    }
    return files;
}

element('tables').addEventListener('change', event => choose([...event.target.files]));
element('folder').addEventListener('change', event => choose([...event.target.files]));
element('convert').addEventListener('click', convert);
element('codepage').addEventListener('input', show_code_page_problem);
// A new code page reads the preview again, at once.
element('codepage').addEventListener('change', () => {
    if (!show_code_page_problem() && state.previewed)
        show_preview(state.previewed);
});
element('cancel').addEventListener('click', cancel);
document.addEventListener('dragover', event => event.preventDefault());
document.addEventListener('drop', async event => {
    event.preventDefault();
    choose(await dropped_files(event.dataTransfer.items));
});
