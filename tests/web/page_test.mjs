// The page in headless Chromium, against the native build on the same
// tables: node tests/web/page_test.mjs PAGE_DIR MAKE_TABLES NATIVE_EXPORT WORK_DIR
// (puppeteer-core from web/node_modules, Debian's chromium). The page is
// served on 127.0.0.1; a request anywhere else fails the test.
import {execFileSync} from 'node:child_process';
import {createServer} from 'node:http';
import {createRequire} from 'node:module';
import fs from 'node:fs';
import path from 'node:path';
import {fileURLToPath} from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const require = createRequire(path.join(here, '../../web/package.json'));
const puppeteer = require('puppeteer-core');

const [page_dir, make_tables, native_export, work] = process.argv.slice(2);
const tables_dir = path.join(work, 'tables');
const downloads = path.join(work, 'downloads');
fs.rmSync(work, {recursive: true, force: true});
fs.mkdirSync(tables_dir, {recursive: true});
fs.mkdirSync(downloads);
execFileSync(make_tables, [tables_dir]);

let failures = 0;
function check(ok, what)
{
    if (!ok) {
        failures++;
        console.error('FAILED: ' + what);
    } else {
        console.log('ok: ' + what);
    }
}

function native(args)
{
    try {
        return execFileSync(native_export, args, {cwd: tables_dir, stdio: ['ignore', 'pipe', 'pipe']});
    } catch (error) {
        return error.stdout;
    }
}

const types = {'.html': 'text/html', '.js': 'text/javascript', '.mjs': 'text/javascript', '.css': 'text/css',
               '.wasm': 'application/wasm'};
const server = createServer((request, response) => {
    const file = path.join(page_dir, decodeURIComponent(new URL(request.url, 'http://x').pathname));
    if (!file.startsWith(page_dir) || !fs.existsSync(file) || fs.statSync(file).isDirectory()) {
        const index = path.join(page_dir, 'index.html');
        if (request.url !== '/' || !fs.existsSync(index)) {
            response.writeHead(404);
            response.end();
            return;
        }
        response.writeHead(200, {'Content-Type': types['.html']});
        response.end(fs.readFileSync(index));
        return;
    }
    response.writeHead(200, {'Content-Type': types[path.extname(file)] || 'application/octet-stream'});
    response.end(fs.readFileSync(file));
});
await new Promise(resolve => server.listen(0, '127.0.0.1', resolve));
const origin = 'http://127.0.0.1:' + server.address().port;

const browser = await puppeteer.launch({
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    headless: true,
    args: ['--no-sandbox', '--disable-gpu', '--disable-dev-shm-usage', '--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1'],
});
try {
    const page = await browser.newPage();
    // Requests of the page and of its workers; any host but this one is unreachable too.
    const foreign = [];
    const watch = url => {
        if (!url.startsWith(origin) && !/^(blob|data):/.test(url))
            foreign.push(url);
    };
    page.on('request', request => watch(request.url()));
    page.on('workercreated', async worker => {
        await worker.client.send('Network.enable').catch(() => {});
        worker.client.on('Network.requestWillBeSent', event => watch(event.request.url));
    });
    const errors = [];
    page.on('pageerror', error => errors.push(String(error)));
    page.on('console', message => console.log('page: ' + message.text()));
    page.on('requestfailed', request => console.log('request failed: ' + request.url()));
    page.on('response', response => response.status() >= 400 && console.log(response.status() + ' ' + response.url()));
    const client = await page.createCDPSession();
    await client.send('Browser.setDownloadBehavior', {behavior: 'allow', downloadPath: downloads});
    await page.goto(origin + '/', {waitUntil: 'load'});

    const names = fs.readdirSync(tables_dir).filter(name => name !== 'big' && name !== 'notes').sort();
    const input = await page.$('#tables');
    await input.uploadFile(...names.map(name => path.join(tables_dir, name)));
    // Waits for what the page shows; on a timeout, says what its status was.
    async function shown(test, argument)
    {
        await page.waitForFunction(test, {timeout: 120000}, argument).catch(async error => {
            console.error('the page says: ' + await page.$eval('#status', p => p.textContent));
            throw error;
        });
    }
    await shown(() => document.querySelectorAll('#table-list tbody tr').length === 4);
    await shown(() => document.querySelectorAll('#preview tbody tr').length > 0);

    // The list, against --list -f jsonl of the native build.
    const rows = await page.$$eval('#table-list tbody tr', trs => trs.map(tr => [...tr.cells].map(td => td.textContent)));
    for (const row of rows) {
        const facts = JSON.parse(native(['--list', '-f', 'jsonl', row[0]]).toString());
        check(row[1] === facts.version && row[2] === String(facts.records) && row[3] === String(facts.code_page) &&
              row[4] === (facts.protected ? 'protected' : 'no') && row[5] === facts.memo_file,
              'the list of ' + row[0] + ': ' + row.join(' | '));
    }

    const damage = rows.find(row => row[0] === 'BROKEN.DB')[6];
    check(damage === 'damaged block chain after 60 of 100 records; keeping what a damaged table still holds keeps 60, 40 lost',
          'the list says where the damaged table breaks: ' + damage);

    // The preview: the first records of the first table (BROKEN.DB), field names as heads.
    const heads = await page.$$eval('#preview thead th', ths => ths.map(th => th.textContent));
    check(heads.join(',') === 'Name,Count,Value', 'the preview\'s heads ' + heads.join(','));
    const preview_rows = await page.$$eval('#preview tbody tr', trs => trs.length);
    check(preview_rows === 60, 'the preview holds the 60 records before the damage: ' + preview_rows);

    // A table of more than 100 records: the preview stops there, and its own stop is no message.
    await page.evaluate(() => [...document.querySelectorAll('#table-list tbody tr button')]
                                  .find(button => button.textContent === 'plain.db').click());
    await shown(() => document.querySelectorAll('#preview tbody tr').length === 100);
    const preview_said = await page.$eval('#status', p => p.textContent);
    check(preview_said === 'plain.db read.', 'the preview of a long table says no error: ' + preview_said);

    // Each form, downloaded and compared with the native build's output.
    async function download(format, expected_name)
    {
        for (const name of fs.readdirSync(downloads))
            fs.rmSync(path.join(downloads, name));
        await page.select('#format', format);
        await page.click('#convert');
        await shown(() => !document.getElementById('download').hidden);
        await page.click('#download');
        const file = path.join(downloads, expected_name);
        for (let wait = 0; wait < 600 && !fs.existsSync(file); ++wait)
            await new Promise(resolve => setTimeout(resolve, 100));
        check(fs.existsSync(file), format + ' downloaded as ' + expected_name);
        return fs.existsSync(file) ? fs.readFileSync(file) : Buffer.alloc(0);
    }

    // Several tables in a text form: a .zip of the tables that converted,
    // each byte for byte; the damaged one named in its message.
    const zipped = await download('csv', 'tables.zip');
    fs.writeFileSync(path.join(work, 'tables.zip'), zipped);
    const members = JSON.parse(execFileSync('python3', ['-c',
        'import json, sys, zipfile; z = zipfile.ZipFile(sys.argv[1]); ' +
        'print(json.dumps({n: z.read(n).hex() for n in z.namelist()}))', path.join(work, 'tables.zip')]).toString());
    check(Object.keys(members).sort().join(',') === 'EVERY.csv,SECRET.csv,plain.csv',
          'the .zip holds the tables that converted: ' + Object.keys(members).sort().join(','));
    for (const [name, hex] of Object.entries(members)) {
        const table = name === 'plain.csv' ? 'plain.db' : name.replace('.csv', '.DB');
        check(Buffer.from(hex, 'hex').equals(native([table])), name + ' in the .zip byte for byte as the native build');
    }
    const messages = await page.$$eval('#messages li', items => items.map(item => item.textContent));
    const broken = 'dbscribe-export: BROKEN.DB: damaged block chain after 60 of 100 records';
    check(messages.join('\n') === broken, 'the damaged table\'s message as dbscribe-export words it: ' + messages.join(' / '));
    const beside = await page.$$eval('#table-list tbody tr', trs => trs.map(tr => tr.cells[6].textContent));
    check(beside.join('|') === broken + '|||', 'the message beside its table: ' + beside.join('|'));

    // Several tables into one SQLite database: the damaged one left out, as --sqlite leaves it.
    const all = await download('sqlite', 'tables.sqlite');
    fs.writeFileSync(path.join(work, 'all-page.sqlite'), all);
    native(['--sqlite', path.join(work, 'all-native.sqlite'), ...names.filter(name => !name.endsWith('.MB'))]);
    const tables_in = file => execFileSync('sqlite3', [file, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name"]).toString();
    check(tables_in(path.join(work, 'all-page.sqlite')) === tables_in(path.join(work, 'all-native.sqlite')),
          'the database holds the tables --sqlite writes: ' + tables_in(path.join(work, 'all-page.sqlite')).trim().split('\n').join(','));
    for (const table of ['EVERY', 'SECRET', 'plain']) {
        const rows = file => execFileSync('sqlite3', [file, '.mode quote', 'SELECT * FROM "' + table + '"']).toString();
        check(rows(path.join(work, 'all-page.sqlite')) === rows(path.join(work, 'all-native.sqlite')),
              table + ' in the database value for value as --sqlite writes it');
    }

    // Keeping what a damaged table holds: it joins the .zip as --salvage writes it, and its message says what was lost.
    await page.click('#salvage');
    const salvaged = await download('csv', 'tables.zip');
    fs.writeFileSync(path.join(work, 'salvaged.zip'), salvaged);
    const salvaged_members = JSON.parse(execFileSync('python3', ['-c',
        'import json, sys, zipfile; z = zipfile.ZipFile(sys.argv[1]); ' +
        'print(json.dumps({n: z.read(n).hex() for n in z.namelist()}))', path.join(work, 'salvaged.zip')]).toString());
    check(Buffer.from(salvaged_members['BROKEN.csv'] || '', 'hex').equals(native(['--salvage', 'BROKEN.DB'])),
          'the damaged table in the .zip byte for byte as --salvage writes it');
    const salvage_messages = await page.$$eval('#messages li', items => items.map(item => item.textContent));
    check(salvage_messages.join('\n') === 'dbscribe-export: BROKEN.DB: damaged block chain after 60 of 100 records; ' +
          'salvaged 60 records (60 before the damage, 0 from the end of the chain), 40 lost',
          'the salvage\'s message: ' + salvage_messages.join(' / '));
    check(await page.$eval('#status', p => p.textContent) === 'Done. 1 of 4 tables kept with losses.',
          'the status counts the table kept with losses');
    await page.click('#salvage');

    // One table alone: its file byte for byte.
    await input.uploadFile(path.join(tables_dir, 'EVERY.DB'), path.join(tables_dir, 'EVERY.MB'));
    await shown(() => document.querySelector('#table-list tbody tr button')?.textContent === 'EVERY.DB');
    for (const format of ['csv', 'tsv', 'jsonl', 'sql']) {
        const bytes = await download(format, 'EVERY.' + format);
        check(bytes.equals(native(['-f', format, 'EVERY.DB'])), format + ' byte for byte as the native build writes it');
    }
    const database = await download('sqlite', 'EVERY.sqlite');
    fs.writeFileSync(path.join(work, 'page.sqlite'), database);
    native(['--sqlite', path.join(work, 'native.sqlite'), 'EVERY.DB']);
    const dump = file => execFileSync('sqlite3', [file, '.mode quote', 'SELECT * FROM "EVERY"']).toString();
    check(dump(path.join(work, 'page.sqlite')) === dump(path.join(work, 'native.sqlite')),
          'the SQLite database value for value as the native build writes it');

    // Memo texts of up to 1,037 CR LF pairs go into the page's SQLite whole, as --sqlite writes them.
    await input.uploadFile(path.join(tables_dir, 'notes', 'NOTES.DB'), path.join(tables_dir, 'notes', 'NOTES.MB'));
    await shown(() => document.querySelector('#table-list tbody tr button')?.textContent === 'NOTES.DB');
    const notes = await download('sqlite', 'NOTES.sqlite');
    fs.writeFileSync(path.join(work, 'notes-page.sqlite'), notes);
    native(['--sqlite', path.join(work, 'notes-native.sqlite'), 'notes/NOTES.DB']);
    const notes_rows = file => execFileSync('sqlite3', [file, '.mode quote', 'SELECT * FROM "NOTES"']).toString();
    const crs = file => execFileSync('sqlite3', [file, "SELECT count(*), sum(length(Notes) - length(replace(Notes, char(13), ''))) FROM NOTES"]).toString();
    check(notes_rows(path.join(work, 'notes-page.sqlite')) === notes_rows(path.join(work, 'notes-native.sqlite')) &&
          crs(path.join(work, 'notes-page.sqlite')) === '20|2887\n',
          'the memo texts of many CRs in the page\'s database as --sqlite writes them: ' + crs(path.join(work, 'notes-page.sqlite')));

    // A large table: the progress bar counts its records, and Cancel stops the conversion at once.
    await input.uploadFile(path.join(tables_dir, 'big', 'LARGE.DB'));
    await shown(() => document.querySelector('#table-list tbody tr button')?.textContent === 'LARGE.DB');
    await page.select('#format', 'jsonl');
    await page.click('#convert');
    await shown(() => document.getElementById('progress').value > 0);
    const progress = await page.$eval('#progress', bar => [bar.value, bar.max]);
    check(progress[1] === 2000000 && progress[0] < progress[1], 'the progress bar counts records: ' + progress.join(' of '));
    await page.click('#cancel');
    await shown(() => document.getElementById('status').textContent === 'Cancelled.');
    check(await page.$eval('#download', link => link.hidden), 'nothing offered after Cancel');
    check(!await page.$eval('#convert', button => button.disabled), 'Convert offered again after Cancel');

    await page.screenshot({path: path.join(work, 'page.png'), fullPage: true});
    check(foreign.length === 0, 'no request to another origin' + (foreign.length ? ': ' + foreign.join(' ') : ''));
    check(errors.length === 0, 'no error on the page' + (errors.length ? ': ' + errors.join(' ') : ''));
} finally {
    await browser.close();
    server.close();
}
if (failures > 0) {
    console.error(failures + ' checks failed');
    process.exit(1);
}
