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
    const listed = {};
    for (const row of rows) {
        const facts = JSON.parse(native(['--list', '-f', 'jsonl', row[0]]).toString());
        listed[row[0]] = facts;
        const code_page = facts.code_page_stated ? String(facts.code_page) : facts.code_page + ' (none stated)';
        check(row[1] === facts.version && row[2] === facts.records.toLocaleString('en-US') && row[3] === code_page &&
              row[4] === (facts.protected ? 'protected' : 'no') && row[5] === facts.memo_file,
              'the list of ' + row[0] + ': ' + row.join(' | '));
    }
    check(rows.find(row => row[0] === 'plain.db')[3] === '437 (none stated)', 'a 3.x table\'s code page is none stated');

    // A damaged table's advice names the box that keeps what it still holds.
    const damage = rows.find(row => row[0] === 'BROKEN.DB')[6];
    const advice = 'damaged after 60 of 100 records: tick “Keep what a damaged table still holds” to get 60 records (40 lost)';
    check(damage === advice, 'the list says where the damaged table breaks and what helps: ' + damage);

    // The preview: the first records of the first table (BROKEN.DB), field names as heads.
    const heads = await page.$$eval('#preview thead th', ths => ths.map(th => th.firstChild.textContent + ' ' +
                                                                            th.querySelector('small').textContent));
    check(heads.join(',') === 'Name ALPHA,Count SHORT,Value NUMERIC', 'the preview\'s heads, with their types: ' + heads.join(','));
    const caption = await page.$eval('#preview caption', c => c.textContent);
    check(caption === 'BROKEN.DB: its first 60 records', 'the preview\'s caption: ' + caption);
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
    // A line a table, the damaged one left out and saying why; the count at the end as --list counts.
    const lines = await page.$$eval('#messages li', items => items.map(item => [...item.children].map(c => c.textContent)));
    const every_line = lines.find(line => line[0].startsWith('EVERY.DB: '));
    check(every_line && /^EVERY\.DB: 3 records, \d+ bytes$/.test(every_line[0]) && every_line[1] === 'Download EVERY.csv',
          'a table\'s line with its records, size and own download: ' + JSON.stringify(every_line));
    const broken_line = lines.find(line => line[0] === 'BROKEN.DB');
    check(broken_line && broken_line[1] === 'left out: ' + advice, 'the damaged table left out, and why: ' +
          JSON.stringify(broken_line));
    const beside = await page.$$eval('#table-list tbody tr', trs => trs.map(tr => tr.cells[6].textContent));
    check(beside.join('|') === advice + '|||', 'the message beside its table: ' + beside.join('|'));
    const whole = ['EVERY.DB', 'SECRET.DB', 'plain.db'].reduce((sum, name) => sum + listed[name].records, 0);
    const done = await page.$eval('#status', p => p.textContent);
    check(done === 'Done: 4 tables, ' + whole.toLocaleString('en-US') + ' records: 3 whole, 1 damaged, left out.',
          'the count of what was done: ' + done);

    // Several tables into one workbook, a sheet each; the damaged one left out.
    fs.writeFileSync(path.join(work, 'tables-page.xlsx'), await download('xlsx', 'tables.xlsx'));
    native(['-f', 'xlsx', '-o', path.join(work, 'tables-native.xlsx'), 'EVERY.DB', 'SECRET.DB', 'plain.db']);
    const sheet_cells = file => execFileSync('/usr/bin/python3', ['-c',
        'import json, sys, openpyxl\n' +
        'book = openpyxl.load_workbook(sys.argv[1])\n' +
        'print(json.dumps([[s.title, [[str(c.value) for c in row] for row in s.iter_rows()]] for s in book.worksheets]))',
        file]).toString();
    const page_sheets = sheet_cells(path.join(work, 'tables-page.xlsx'));
    check(page_sheets === sheet_cells(path.join(work, 'tables-native.xlsx')) &&
          JSON.parse(page_sheets).map(sheet => sheet[0]).join(',') === 'EVERY,SECRET,plain',
          'several tables download as one workbook, a sheet each: ' + JSON.parse(page_sheets).map(sheet => sheet[0]).join(','));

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
    const salvage_lines = await page.$$eval('#messages li', items => items.map(item => [...item.children].map(c => c.textContent)));
    const salvaged_line = salvage_lines.find(line => line[0].startsWith('BROKEN.DB: '));
    check(salvaged_line && /^BROKEN\.DB: 60 records, [\d,]+ (bytes|KB)$/.test(salvaged_line[0]) &&
          salvaged_line[1] === 'damaged block chain after 60 of 100 records; salvaged 60 records (60 before the damage, 0 ' +
          'from the end of the chain), 40 lost',
          'the salvage\'s message on its own line: ' + JSON.stringify(salvaged_line));
    const salvage_done = await page.$eval('#status', p => p.textContent);
    check(salvage_done === 'Done: 4 tables, ' + (whole + 60).toLocaleString('en-US') + ' records: 3 whole, 1 with losses ' +
          '(40 records lost).', 'the status counts the table kept with losses: ' + salvage_done);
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

    // The workbook, cell by cell and format by format as openpyxl reads it, as the native build writes it.
    const workbook_cells = file => execFileSync('/usr/bin/python3', ['-c',
        'import json, sys, openpyxl\n' +
        'book = openpyxl.load_workbook(sys.argv[1])\n' +
        'print(json.dumps([[s.title, s.freeze_panes, [[str(c.value), c.number_format] for row in s.iter_rows() for c in row]]' +
        ' for s in book.worksheets]))', file]).toString();
    fs.writeFileSync(path.join(work, 'page.xlsx'), await download('xlsx', 'EVERY.xlsx'));
    native(['-f', 'xlsx', '-o', path.join(work, 'native.xlsx'), 'EVERY.DB']);
    check(workbook_cells(path.join(work, 'page.xlsx')) === workbook_cells(path.join(work, 'native.xlsx')),
          'the workbook cell for cell as the native build writes it');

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

    // The whole schema: the list tells the indexes and checks, and the page's SQLite
    // database holds the indexes and references that --sqlite makes.
    const shop = ['OWNERS.DB', 'OWNERS.VAL', 'PETS.DB', 'PETS.X02', 'PETS.X03', 'PETS.XG0', 'PETS.XG1', 'PETS.VAL'];
    await input.uploadFile(...shop.map(name => path.join(tables_dir, 'shop', 'data', name)));
    await shown(() => [...document.querySelectorAll('#table-list tbody tr button')].map(b => b.textContent).join() ===
                      'OWNERS.DB,PETS.DB');
    const schema = await page.$$eval('#table-list tbody tr', trs => trs.map(tr =>
        [...tr.cells[7].children].map(line => line.textContent).join('; ')));
    const pets_schema = 'index Owner on Owner; index Name on Name (descending); ' +
        'index NameFlag on Name, Flag (no two records alike, ignoring case); ' +
        'index Names on Name (no two records alike, ignoring case); Owner: one of OWNERS.DB; ' +
        'Name: required, typed as *!; Price: from 0 to 1000, 10 unless given; Flag: true unless given; ' +
        'Owner refers to OWNERS.DB';
    check(schema[0] === '' && schema[1] === pets_schema, 'the list tells each table\'s indexes and checks: ' +
          schema.join(' | '));
    const shop_page = path.join(work, 'shop-page.sqlite');
    const shop_native = path.join(work, 'shop-native.sqlite');
    fs.writeFileSync(shop_page, await download('sqlite', 'tables.sqlite'));
    native(['--sqlite', shop_native, 'shop/data/OWNERS.DB', 'shop/data/PETS.DB']);
    const catalog = file => execFileSync('sqlite3', [file, "SELECT name, \"unique\" FROM pragma_index_list('PETS') ORDER BY name",
        "SELECT \"table\", \"from\", \"to\", on_update FROM pragma_foreign_key_list('PETS')",
        "SELECT name, dflt_value FROM pragma_table_info('PETS')"]).toString();
    check(catalog(shop_page) === catalog(shop_native) && catalog(shop_page).includes('OWNERS|Owner|ID|RESTRICT'),
          'the page\'s database holds the indexes, references and defaults that --sqlite makes: ' + catalog(shop_page));
    const shop_lines = await page.$$eval('#messages li', items => items.map(item => item.textContent));
    const pets_line = shop_lines.find(line => line.startsWith('PETS.DB')) || '';
    check(pets_line.includes('its index PETS_Names lets values repeat in the database, as more than one record ' +
                             'holds \'rex\'') && pets_line.includes('the database does not check Name, Price as Paradox did'),
          'what the database cannot hold of the schema, in words: ' + pets_line);

    // The code page box: one the program does not know is refused beside it; another reads the preview again.
    await input.uploadFile(path.join(tables_dir, 'notes', 'OLD.DB'), path.join(tables_dir, 'notes', 'R101.DB'),
                           path.join(tables_dir, 'notes', 'PICS.DB'), path.join(tables_dir, 'notes', 'PICS.MB'));
    await shown(() => document.querySelector('#preview caption')?.textContent === 'OLD.DB: its 2 records');
    const first_value = () => page.$eval('#preview tbody td', td => td.textContent);
    check(await first_value() === '\u00a2', 'a 3.x table read in code page 437: ' + await first_value());
    await page.type('#codepage', '999');
    const problem = await page.$eval('#codepage-problem', span => span.textContent);
    check(problem === '999 is not a code page this page knows (such as 437, 850 or 1252)',
          'an unknown code page refused beside its box: ' + problem);
    await page.click('#convert');
    check(await page.$eval('#download', link => link.hidden), 'no conversion with an unknown code page');
    await page.$eval('#codepage', box => { box.value = '850'; box.dispatchEvent(new Event('input')); box.dispatchEvent(new Event('change')); });
    await shown(() => document.querySelector('#preview tbody td')?.textContent === '\u00f8');
    check(await page.$eval('#codepage-problem', span => span.textContent) === '', 'code page 850 taken');
    await page.$eval('#codepage', box => { box.value = ''; box.dispatchEvent(new Event('change')); });
    // Each value as a person reads it.
    await page.evaluate(() => [...document.querySelectorAll('#table-list tbody tr button')]
                                  .find(button => button.textContent === 'PICS.DB').click());
    await shown(() => document.querySelector('#preview caption')?.textContent === 'PICS.DB: its one record');
    const cells = await page.$$eval('#preview tbody td', tds => tds.map(td => ({
        text: td.textContent, picture: td.querySelector('img')?.src.slice(0, 22) || '', nowrap: td.classList.contains('nowrap'),
        short: td.querySelector('.short')?.textContent || '', focusable: td.tabIndex === 0})));
    check(cells[0].text === '40.000000', 'a BCD with its places: ' + cells[0].text);
    check(cells[1].picture === 'data:image/png;base64,', 'a GRAPHIC that is a picture shows as one: ' + cells[1].picture);
    check(cells[2].text === 'binary, 12 KB', 'another binary value by its size: ' + cells[2].text);
    check(cells[3].text === 'line one\r\nline two' && await page.$eval('#preview tbody td:nth-child(4)',
          td => getComputedStyle(td).whiteSpace) === 'pre-wrap', 'memo lines kept');
    check(cells[4].short === 'x'.repeat(80) + '…' && cells[4].focusable, 'a long text cut, whole on focus: ' + cells[4].short);
    check(cells[5].text === '2000-01-01' && cells[5].nowrap, 'a date that does not wrap');

    // A table of 101 records: the preview shows 100 and says no error.
    await page.evaluate(() => [...document.querySelectorAll('#table-list tbody tr button')]
                                  .find(button => button.textContent === 'R101.DB').click());
    await shown(() => document.querySelector('#preview caption')?.textContent === 'R101.DB: its first 100 records');
    const r101 = await page.$eval('#status', p => p.textContent);
    check(r101 === 'R101.DB read.', 'the preview of 101 records says no error: ' + r101);

    // The page at a phone's width and a wide screen's, and in the system's dark mode, kept with the test's output.
    await page.emulateMediaFeatures([{name: 'prefers-color-scheme', value: 'dark'}]);
    await page.screenshot({path: path.join(work, 'page-dark.png'), fullPage: true});
    const dark = await page.evaluate(() => getComputedStyle(document.body).backgroundColor);
    check(dark === 'rgb(23, 25, 28)', 'dark mode follows the system: ' + dark);
    await page.emulateMediaFeatures([{name: 'prefers-color-scheme', value: 'light'}]);
    for (const width of [360, 1280]) {
        await page.setViewport({width, height: 900});
        await page.screenshot({path: path.join(work, 'page-' + width + '.png'), fullPage: true});
        const wide = await page.evaluate(() => document.documentElement.scrollWidth);
        check(wide <= width, 'nothing wider than the window at ' + width + ' px: ' + wide);
    }
    await page.setViewport({width: 1280, height: 900});

    // A large table: the progress bar counts its records, and Cancel stops the conversion at once.
    await input.uploadFile(path.join(tables_dir, 'big', 'LARGE.DB'));
    await shown(() => document.querySelector('#table-list tbody tr button')?.textContent === 'LARGE.DB');
    await shown(() => document.querySelector('#preview caption')?.textContent === 'LARGE.DB: its first 100 records');
    const large_said = await page.$eval('#status', p => p.textContent);
    check(large_said === 'LARGE.DB read.', 'the preview of 2,000,000 records says no error: ' + large_said);
    await page.select('#format', 'jsonl');
    await page.click('#convert');
    await shown(() => document.getElementById('progress').value > 0);
    const progress = await page.$eval('#progress', bar => [bar.value, bar.max]);
    check(progress[1] === 2000000 && progress[0] < progress[1], 'the progress bar counts records: ' + progress.join(' of '));
    const count = await page.$eval('#progress-count', span => span.textContent);
    check(/^[\d,]+ of 2,000,000 records$/.test(count), 'the progress counts in words: ' + count);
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
