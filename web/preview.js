// The preview's cells: each value as a person reads it, as the download
// has it; pictures as pictures, other binary values by their size, long
// texts cut and shown whole on hover or focus.
import {size_text} from './words.js';

const cut_at = 80;
const binary_types = new Set(['BYTES', 'BLOB', 'GRAPHIC', 'OLE', 'FMTMEMO']);
const timely_types = new Set(['DATE', 'TIME', 'TIMESTAMP']);
const pictures = [
    [[0x42, 0x4D], 'image/bmp'],
    [[0x89, 0x50, 0x4E, 0x47], 'image/png'],
    [[0xFF, 0xD8, 0xFF], 'image/jpeg'],
    [[0x47, 0x49, 0x46, 0x38], 'image/gif'],
];

function first_bytes(base64)
{
    try {
        return [...atob(base64.slice(0, 8))].map(c => c.charCodeAt(0));
    } catch {
        return [];
    }
}

// A binary value's kind of picture, by its first bytes, or null.
export function picture_type(base64)
{
    const bytes = first_bytes(base64);
    const found = pictures.find(([magic]) => magic.every((byte, i) => bytes[i] === byte));
    return found ? found[1] : null;
}

function binary_size(base64)
{
    const padding = base64.endsWith('==') ? 2 : base64.endsWith('=') ? 1 : 0;
    return base64.length / 4 * 3 - padding;
}

export function fill_head(th, field)
{
    th.scope = 'col';
    th.textContent = field.name;
    const type = document.createElement('small');
    type.textContent = field.type;
    th.append(document.createElement('br'), type);
}

export function fill_cell(td, value, field)
{
    if (value === null || value === undefined)
        return;
    const type = field ? field.type : '';
    if (binary_types.has(type) && typeof value === 'string') {
        const picture = picture_type(value);
        if (!picture) {
            td.textContent = 'binary, ' + size_text(binary_size(value));
            return;
        }
        const image = document.createElement('img');
        image.src = `data:${picture};base64,${value}`;
        image.alt = 'picture, ' + size_text(binary_size(value));
        image.className = 'thumb';
        td.append(image);
        return;
    }
    const text = typeof value === 'object' ? JSON.stringify(value) : String(value);
    if (timely_types.has(type))
        td.classList.add('nowrap');
    if ([...text].length <= cut_at) {
        td.textContent = text;
        return;
    }
    // Cut with "…"; whole on hover, or on focus for the keyboard.
    const short = document.createElement('span');
    short.className = 'short';
    short.textContent = [...text].slice(0, cut_at).join('') + '…';
    const whole = document.createElement('span');
    whole.className = 'whole';
    whole.textContent = text;
    td.classList.add('cut');
    td.tabIndex = 0;
    td.title = text;
    td.append(short, whole);
}
