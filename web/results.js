// What a conversion did, as the page tells it: a line for each table, with
// its records, its size, its messages and its own download, and a count of
// it all at the end.
import {counted, number, size_text} from './words.js';

// Lines of text, one a line, into a cell or an item.
export function put_lines(parent, lines)
{
    for (const line of lines) {
        const div = document.createElement('div');
        div.textContent = line;
        parent.append(div);
    }
}

// What a table gave: its records, and those lost.
function records_of(result, listed)
{
    const facts = listed.find(entry => entry.table === result.table).facts;
    if (result.salvaged && facts.damage)
        return {got: facts.damage.salvage_keeps, lost: facts.damage.salvage_loses};
    return {got: facts.records, lost: 0};
}

// "9 tables, 48,211 records: 7 whole, 1 with losses (28 records lost), 1 could not be read".
export function final_count(results, left_out, listed)
{
    let records = 0, lost = 0, whole = 0, lossy = 0;
    let unread = left_out.filter(table => !table.damaged).length;
    const damaged = left_out.length - unread;
    for (const result of results) {
        if (result.status !== 0) {
            ++unread;
            continue;
        }
        const counts = records_of(result, listed);
        records += counts.got;
        lost += counts.lost;
        result.salvaged ? ++lossy : ++whole;
    }
    const parts = [number(whole) + ' whole'];
    if (lossy)
        parts.push(number(lossy) + ' with losses (' + counted(lost, 'record') + ' lost)');
    if (damaged)
        parts.push(number(damaged) + ' damaged, left out');
    if (unread)
        parts.push(number(unread) + ' could not be read');
    return counted(results.length + left_out.length, 'table') + ', ' + counted(records, 'record') + ': ' +
           parts.join(', ');
}

// Each table's line into list; link(result) makes a table's own download, where given.
export function show_results(list, results, left_out, listed, link)
{
    list.replaceChildren();
    for (const result of results) {
        const item = document.createElement('li');
        const head = document.createElement('div');
        if (result.status === 0) {
            const counts = records_of(result, listed);
            head.textContent = result.table + ': ' + counted(counts.got, 'record') +
                               (result.output ? ', ' + size_text(result.output.size) : '');
        } else {
            head.textContent = result.table + ': could not be converted';
        }
        item.append(head);
        put_lines(item, result.messages);
        if (link && result.status === 0 && result.output)
            item.append(link(result));
        list.append(item);
    }
    for (const {table, why} of left_out) {
        const item = document.createElement('li');
        const head = document.createElement('div');
        head.textContent = table;
        item.append(head);
        put_lines(item, why);
        list.append(item);
    }
}
