// The grid as the player and the editor both draw it: cells in the terminal view's notation and
// colours, beat rows, and the rows kept in view in the grid's box, whose heading row stays on
// top while the rest scrolls under it.

// A cell's three fields, as source spells them ("C-4 01 0C30"), each in the colour of its kind
// as the terminal view draws it; a field of dots says nothing and is dimmed.
export function cellOf(cell) {
  const td = document.createElement('td');
  cell.split(' ').forEach((field, index) => {
    const span = document.createElement('span');
    span.className = ['note', 'instrument', 'command'][index] + (/^\.+$/.test(field) ? ' empty' : '');
    span.textContent = field;
    if (index > 0) td.append(' ');
    td.append(span);
  });
  return td;
}

// The beat rows, every `beatRows` rows (0: none), marked.
export function markBeats(grid, beatRows) {
  for (const tr of grid.querySelectorAll('tr[data-line]')) {
    const line = Number(tr.dataset.line);
    tr.classList.toggle('beat', beatRows > 0 && line % beatRows === 0);
  }
}

// A pattern's rows ({number, cells}) under a heading of its channels, numbered from 1.
export function drawPattern(grid, rows, channels) {
  grid.replaceChildren();
  delete grid.dataset.editShape;
  const head = document.createElement('tr');
  head.innerHTML = '<th></th>' + Array.from({ length: channels }, (_, c) => `<th>${c + 1}</th>`).join('');
  grid.append(head);
  rows.forEach((row, line) => {
    const tr = document.createElement('tr');
    tr.dataset.line = String(line);
    const number = document.createElement('th');
    number.textContent = row.number;
    tr.append(number);
    for (let c = 0; c < channels; ++c) tr.append(cellOf(row.cells[c]));
    grid.append(tr);
  });
}

// What the terminal view shows for a log in place of the grid.
export function drawLogGrid(grid, { title, game, author }) {
  grid.replaceChildren();
  delete grid.dataset.editShape;
  const row = document.createElement('tr');
  const cell = document.createElement('td');
  cell.className = 'log-note';
  cell.textContent = ['a register log: no patterns to show', title, game, author].filter(Boolean).join('  ·  ');
  row.append(cell);
  grid.append(row);
}

// How much of the box's top the heading row covers.
function headingHeight(box) {
  const first = box.querySelector('tr');
  return first && first.querySelector('th') && !first.dataset.line ? first.offsetHeight : 0;
}

// A row's top and bottom in the box's scrolled content.
function spanOf(box, row) {
  const top = row.getBoundingClientRect().top - box.getBoundingClientRect().top - box.clientTop + box.scrollTop;
  return { top, bottom: top + row.offsetHeight };
}

// `row` in the middle of what the heading leaves in view, as the terminal holds the playing
// line; with `keep` (the editor's cursor row), no further than keeps that one in view as well.
export function centreRow(box, row, keep = null) {
  const heading = headingHeight(box);
  const at = spanOf(box, row);
  let top = (at.top + at.bottom) / 2 - (box.clientHeight + heading) / 2;
  if (keep) {
    const kept = spanOf(box, keep);
    top = Math.min(Math.max(top, kept.bottom - box.clientHeight), kept.top - heading);
  }
  box.scrollTop = Math.max(0, top);
}

// The box scrolled no more than brings `row` into view.
export function showRow(box, row) {
  const heading = headingHeight(box);
  const at = spanOf(box, row);
  if (at.top < box.scrollTop + heading) box.scrollTop = Math.max(0, at.top - heading);
  else if (at.bottom > box.scrollTop + box.clientHeight) box.scrollTop = at.bottom - box.clientHeight;
}
