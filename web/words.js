// The page's words: counts in the right number, sizes, and the program's
// messages as a person who holds the tables reads them.
export const keep_box = '“Keep what a damaged table still holds”';

export function number(n)
{
    return n.toLocaleString('en-US');
}

// "1 record", "2,000 records".
export function counted(n, one, many = one + 's')
{
    return number(n) + ' ' + (n === 1 ? one : many);
}

export function size_text(bytes)
{
    if (bytes < 1024)
        return counted(bytes, 'byte');
    if (bytes < 1024 * 1024)
        return number(Math.round(bytes / 1024)) + ' KB';
    return (bytes / (1024 * 1024)).toLocaleString('en-US', {maximumFractionDigits: 1}) + ' MB';
}

// A message of dbscribe-export without its name, nor the table's own
// name where it is about that table.
export function plain_message(line, table)
{
    let text = line.replace(/^dbscribe-export: /, '');
    if (table && text.startsWith(table + ': '))
        text = text.slice(table.length + 2);
    return text;
}

const advice = [
    [/^damaged block chain after (\d+) of (\d+) records$/,
     m => `damaged after ${m[1]} of ${m[2]} records: tick ${keep_box} to get what it still holds`],
    [/^the table ends after (\d+) of (\d+) records$/,
     m => `cut off after ${m[1]} of ${m[2]} records: tick ${keep_box} to get what it still holds`],
    [/^invalid table header$/, () => 'not a Paradox table: its first bytes are not those of one'],
    [/^(.*): memo file missing or damaged at record (\d+) of (\d+)$/,
     m => `its memo file ${m[1]} is missing or damaged (at record ${m[2]} of ${m[3]}): choose it together with ` +
          `the table, or tick ${keep_box} to get the rest without those values`],
    [/^code page (\d+) is not known here$/,
     m => `its code page ${m[1]} is not one this page knows: give another in the code page box`],
    [/^field (\d+) has a type this program does not know/,
     m => `its field ${m[1]} is of a type this page cannot read`],
    [/^index "(.*)" is made without UNIQUE: more than one record holds (.*)$/,
     m => `its index ${m[1]} lets values repeat in the database, as more than one record holds ${m[2]}`],
    [/^SQLite cannot add checks to a table after its rows; those of (.*) are left out$/,
     m => `the database does not check ${m[1]} as Paradox did: SQLite cannot add such checks to a filled table`],
    [/^(.*): written for an earlier state of the table; its (index is|checks are) left out$/,
     m => `${m[1]} is older than the table, so its ${m[2].split(' ')[0]} ${m[2].endsWith('are') ? 'are' : 'is'} ` +
          'left out'],
    [/^(.*): (damaged|not an index of this table, or damaged|version \d+ is not known here|its fields are not this table's); its (index is|checks are) left out$/,
     m => `${m[1]} cannot be read, so its ${m[3].split(' ')[0]} ${m[3].endsWith('are') ? 'are' : 'is'} left out`],
    [/^its reference to (.*) is left out: that table is not one of this run's$/,
     m => `its link to ${m[1]} is left out: choose ${m[1]} too`],
];

// What a message means and what may help, where the page knows it.
export function advised(message)
{
    for (const [pattern, words] of advice) {
        const m = pattern.exec(message);
        if (m)
            return words(m);
    }
    return message;
}

// The messages of a run about one table, one a line, as a person reads them.
export function table_messages(errors, table)
{
    return errors.split('\n').filter(line => line.trim() !== '').map(line => advised(plain_message(line, table)));
}

// Where a damaged table's chain breaks, and what ticking the box keeps.
export function damage_text(facts)
{
    const damage = facts.damage;
    const kind = damage.kind === 'damaged block chain' ? 'damaged' : 'cut off';
    return `${kind} after ${number(damage.records_before)} of ${counted(facts.records, 'record')}: tick ${keep_box} ` +
           `to get ${counted(damage.salvage_keeps, 'record')} (${number(damage.salvage_loses)} lost)`;
}

// The code pages dbscribe-export knows.
const known_pages = [437, 737, 775, 850, 852, 855, 857, 858, 860, 861, 862, 863, 864, 865, 866, 869, 874, 932, 936, 949,
                     950, 1250, 1251, 1252, 1253, 1254, 1255, 1256, 1257, 1258];

// Why the code page box's text cannot be used, or '' where it can (empty too).
export function code_page_problem(text)
{
    if (text === '')
        return '';
    if (!/^\d+$/.test(text) || !known_pages.includes(Number(text)))
        return `${text} is not a code page this page knows (such as 437, 850 or 1252)`;
    return '';
}

function listed(names)
{
    return names.join(', ');
}

// What a table's companion files say, a line each: its indexes, the checks
// of its fields and its references, as a person reads them.
export function schema_lines(facts)
{
    const lines = [];
    for (const index of facts.indexes || []) {
        const words = [index.unique && 'no two records alike', index.case_insensitive && 'ignoring case',
                       index.descending && 'descending'].filter(Boolean);
        lines.push(`index ${index.name} on ${listed(index.fields)}` + (words.length ? ` (${words.join(', ')})` : ''));
    }
    for (const check of facts.checks || []) {
        const words = [check.required && 'required',
                       check.minimum !== null && check.maximum !== null && `from ${check.minimum} to ${check.maximum}`,
                       check.minimum !== null && check.maximum === null && `at least ${check.minimum}`,
                       check.minimum === null && check.maximum !== null && `at most ${check.maximum}`,
                       check.default !== null && `${check.default} unless given`,
                       check.picture !== null && `typed as ${check.picture}`,
                       check.lookup !== null && `one of ${check.lookup}`].filter(Boolean);
        lines.push(`${check.field}: ${words.join(', ')}`);
    }
    for (const reference of facts.references || [])
        lines.push(`${listed(reference.fields)} refers to ${reference.parent}`);
    return lines;
}
