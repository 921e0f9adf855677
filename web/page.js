// The page: the chosen tables, their list and preview, and conversions in
// a worker, whose results are offered as downloads: one table's file, a
// .zip of several, or one SQLite database.
const companion = /\.(mb|px|val|tv|fam|set|[xy][0-9a-z]{2})$/i;
const extensions = {csv: '.csv', tsv: '.tsv', jsonl: '.jsonl', sql: '.sql', sqlite: '.sqlite'};
const types = {csv: 'text/csv', tsv: 'text/tab-separated-values', jsonl: 'application/jsonl', sql: 'application/sql',
               sqlite: 'application/vnd.sqlite3'};

// The worker and the requests it has not answered yet, by their numbers.
const state = {files: [], listed: [], worker: null, waiting: new Map(), asked: 0, url: null};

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

// The tables among the files: .DB in any case; memo files are found beside
// them by name, other companion files passed over.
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
        cell(row, facts ? String(facts.records) : '');
        cell(row, facts ? String(facts.code_page) : '');
        cell(row, facts ? (facts.protected ? 'protected' : 'no') : '');
        cell(row, facts ? facts.memo_file : (memo_found(entry.table) ? 'found' : ''));
        cell(row, entry.message || (facts && facts.damage ? damage_text(facts) : ''));
    }
}

// Where a damaged table's chain breaks, and what keeping what it holds keeps.
function damage_text(facts)
{
    const damage = facts.damage;
    return damage.kind + ' after ' + damage.records_before + ' of ' + facts.records + ' records; keeping what a ' +
           'damaged table still holds keeps ' + damage.salvage_keeps + ', ' + damage.salvage_loses + ' lost';
}

async function show_preview(table)
{
    say('Reading ' + table + '…');
    try {
        const answer = await ask({kind: 'preview', files: state.files, table});
        const preview = element('preview');
        preview.replaceChildren();
        const caption = preview.createCaption();
        caption.textContent = table + ': its first ' + answer.records.length + ' records';
        const entry = state.listed.find(listed => listed.table === table);
        const names = entry && entry.facts ? entry.facts.fields.map(field => field.name)
                                           : Object.keys(answer.records[0] || {});
        const head = preview.createTHead().insertRow();
        for (const name of names) {
            const th = document.createElement('th');
            th.scope = 'col';
            th.textContent = name;
            head.append(th);
        }
        const body = preview.createTBody();
        for (const record of answer.records) {
            const row = body.insertRow();
            for (const value of Object.values(record))
                cell(row, value === null ? '' : typeof value === 'object' ? JSON.stringify(value) : String(value));
        }
        say(answer.message || table + ' read.');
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
    say('Reading ' + tables.length + ' tables…');
    try {
        state.listed = await ask({kind: 'list', files: state.files, tables});
        show_list();
        element('convert').disabled = tables.length === 0;
        say(tables.length + ' tables.');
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

function offer(name, blob)
{
    if (state.url)
        URL.revokeObjectURL(state.url);
    state.url = URL.createObjectURL(blob);
    const link = element('download');
    link.href = state.url;
    link.download = name;
    link.textContent = 'Download ' + name;
    link.hidden = false;
}

async function convert()
{
    const chosen = options();
    const tables = state.listed.filter(entry => entry.facts).map(entry => entry.table);
    element('download').hidden = true;
    element('messages').replaceChildren();
    element('convert').disabled = true;
    element('cancel').disabled = false;
    element('progress').value = 0;
    say('Converting…');
    try {
        const {results, database, archive} = await ask({kind: 'convert', files: state.files, tables, options: chosen});
        const extension = extensions[chosen.format];
        for (const result of results) {
            const entry = state.listed.find(listed => listed.table === result.table);
            if (entry)
                entry.message = result.message;
            if (result.message) {
                const item = document.createElement('li');
                item.textContent = result.message;
                element('messages').append(item);
            }
        }
        show_list();
        const kept = results.filter(result => result.status === 0);
        if (database) {
            const name = results.length === 1 ? results[0].name : 'tables';
            offer(name + extension, new Blob([database], {type: types.sqlite}));
        } else if (kept.length === 1) {
            offer(kept[0].name + extension, new Blob([kept[0].output], {type: types[chosen.format]}));
        } else if (archive) {
            offer('tables.zip', archive);
        }
        const failed = results.filter(result => result.status !== 0).length;
        const salvaged = results.filter(result => result.salvaged).length;
        const lossy = salvaged ? ' ' + salvaged + ' of ' + results.length + ' tables kept with losses.' : '';
        say((failed ? failed + ' of ' + results.length + ' tables failed.' : 'Done.') + lossy);
    } catch (error) {
        say(error.message === 'cancelled' ? 'Cancelled.' : error.message);
    } finally {
        element('convert').disabled = state.files.length === 0;
        element('cancel').disabled = true;
    }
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
element('cancel').addEventListener('click', cancel);
document.addEventListener('dragover', event => event.preventDefault());
document.addEventListener('drop', async event => {
    event.preventDefault();
    choose(await dropped_files(event.dataTransfer.items));
});
