// The page's editor in Debian's chromium, headless: the editor of fmtune edit, in the module.
// The same keys give the page and the terminal the same source, Ctrl-S hands the source back,
// a reload brings the document back from the browser's storage, a note typed while nothing plays
// sounds through the audio worklet (how soon is measured), a bank's instrument is heard and taken
// as the terminal takes it, and an edit during a play is heard where the play stands.
//
// FMTUNE_SITE, FMTUNE_BIN as for page.test.js; FMTUNE_EDIT_MEASURES: where the figures go.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fmtune, openPageIn, root, site, useBrowser } from './support.js';

const measuresFile = process.env.FMTUNE_EDIT_MEASURES ?? join(site, '..', 'web-edit-measures.json');
const work = mkdtempSync(join(tmpdir(), 'fmtune-edit-'));
const measures = {};
let address;
let browser;

const openPage = (viewport) => openPageIn(browser, address, viewport);

// A key script of tests/editing (key_script.h): tokens split by spaces, <name> a named key,
// anything else its characters one by one; '#' lines are comments.
function keyTokens(script) {
  const tokens = [];
  for (const line of script.split('\n')) {
    if (line.startsWith('#')) continue;
    for (const word of line.split(/\s+/).filter(Boolean)) {
      if (word.length > 2 && word.startsWith('<') && word.endsWith('>')) tokens.push(word);
      else tokens.push(...word);
    }
  }
  return tokens;
}

const named = {
  up: ['ArrowUp', 'Up'], down: ['ArrowDown', 'Down'], left: ['ArrowLeft', 'Left'],
  right: ['ArrowRight', 'Right'], pgup: ['PageUp', 'PPage'], pgdn: ['PageDown', 'NPage'],
  home: ['Home', 'Home'], end: ['End', 'End'], ins: ['Insert', 'IC'], del: ['Delete', 'DC'],
  bs: ['Backspace', 'BSpace'], tab: ['Tab', 'Tab'], btab: ['Shift+Tab', 'BTab'],
  enter: ['Enter', 'Enter'], esc: ['Escape', 'Escape'], space: [' ', 'Space'],
  lt: ['<', '<'], gt: ['>', '>'],
};

// A named key as Playwright (0) or tmux (1) calls it.
function keyName(token, which) {
  const name = token.slice(1, -1);
  const modified = /^([CSA])-(.+)$/.exec(name);
  if (modified) {
    const inner = named[modified[2]]?.[which] ?? modified[2];
    const modifier = which === 0 ? { C: 'Control', S: 'Shift', A: 'Alt' }[modified[1]]
      : { C: 'C', S: 'S', A: 'M' }[modified[1]];
    return `${modifier}${which === 0 ? '+' : '-'}${inner}`;
  }
  return named[name]?.[which] ?? name;
}

async function typeInPage(page, script) {
  for (const token of keyTokens(script)) {
    const name = token.length === 1 ? token : keyName(token, 0);
    if (name.length === 1) await page.keyboard.type(name);
    else await page.keyboard.press(name);
  }
}

let panesMade = 0;

// What fmtune edit, in tmux, saves for a script typed into a new tune.
function terminalSource(script) {
  const folder = mkdtempSync(join(work, 'terminal-'));
  const song = join(folder, 'song.tune');
  // A tmux server of its own each time: one still shutting down would take the next session.
  const tmux = ['-L', `fmtune-edit-test-${process.pid}-${++panesMade}`, '-f', '/dev/null'];
  const command = `env TERM=xterm SDL_AUDIODRIVER=dummy ${fmtune} edit ${song}`;
  execFileSync('tmux', [...tmux, 'new-session', '-d', '-x', '120', '-y', '32', command]);
  try {
    // Keys go in once the editor has drawn its screen.
    const screen = () => execFileSync('tmux', [...tmux, 'capture-pane', '-p'], { encoding: 'utf8' });
    for (let i = 0; i < 100 && !screen().includes('fmtune edit'); ++i) execFileSync('sleep', ['0.1']);
    for (const token of keyTokens(script)) {
      if (token.length === 1) execFileSync('tmux', [...tmux, 'send-keys', '-l', token]);
      else execFileSync('tmux', [...tmux, 'send-keys', keyName(token, 1)]);
    }
    for (let i = 0; i < 100 && !existsSync(song); ++i) execFileSync('sleep', ['0.1']);
    return readFileSync(song, 'utf8');
  } finally {
    execFileSync('tmux', [...tmux, 'kill-server']);
  }
}

useBrowser((started) => ({ address, browser } = started), () => {
  rmSync(work, { recursive: true, force: true });
  writeFileSync(measuresFile, JSON.stringify(measures, null, 2) + '\n');
  console.log('measured:', JSON.stringify(measures));
});

test('the same keys give the page and fmtune edit the same source; Ctrl-S hands it back; a reload or a closed tab keeps it, and asks before it is dropped', async () => {
  const script = readFileSync(join(root, 'tests/editing/drum_and_bass.keys'), 'utf8');
  const terminal = terminalSource(script);
  assert.match(terminal, /\npattern 0 rows 4\n00 \| C-2 01 \.\.\.\. \| C-3 02 0240\n/);
  const { page, context, problems } = await openPage();
  await page.click('#new');
  assert.equal(await page.getAttribute('#edit', 'aria-pressed'), 'true');
  const download = page.waitForEvent('download');
  await typeInPage(page, script);
  const file = join(work, 'page.tune');
  await (await download).saveAs(file);
  assert.equal((await download).suggestedFilename(), 'untitled.tune');
  assert.equal(readFileSync(file, 'utf8'), terminal, 'the page saved what the terminal saved');
  execFileSync(fmtune, ['build', file, '-o', join(work, 'page.bin')]);
  // The grid shows what was typed, the cursor where the keys left it.
  assert.deepEqual(await page.$$eval('#grid tr[data-line="3"] td', (tds) => tds.slice(0, 2).map((td) => td.textContent)),
    ['=== .. ....', 'C-3 02 0240']);
  assert.match(await page.textContent('#edit-status'), /^untitled\.tune {2}· {2}builds/);
  assert.equal(await page.textContent('#edit-line'), 'saved untitled.tune');

  // The document is in the browser's storage: a reload, or a tab closed and opened, has it.
  // A click on a cell puts the cursor there.
  await page.click('#grid tr[data-line="1"] td[data-column="0"]');
  await page.keyboard.press('x');
  assert.match(await page.textContent('#grid tr[data-line="1"] td[data-column="0"]'), /^D-/);
  assert.equal(await page.textContent('#edit-line'), '', 'the notice went with the next key');
  const edited = await page.evaluate(() => fmtunePage.engine.editText());
  assert.notEqual(edited, terminal);
  await page.reload();
  await page.waitForSelector('body[data-ready="true"]');
  assert.equal(await page.evaluate(() => fmtunePage.engine.editText()), edited);
  await page.close();
  const again = await context.newPage();
  again.on('pageerror', (error) => problems.push(error.message));
  again.on('console', (message) => message.type() === 'error' && problems.push(`console: ${message.text()}`));
  await again.goto(address);
  await again.waitForSelector('body[data-ready="true"]');
  assert.equal(await again.evaluate(() => fmtunePage.engine.editText()), edited);
  // Its changes were not downloaded before the tab closed: another tune in its place asks first.
  again.once('dialog', (dialog) => dialog.dismiss());
  await again.click('#new');
  assert.equal(await again.evaluate(() => fmtunePage.engine.editText()), edited);
  assert.match(await again.textContent('#edit-status'), /^untitled\.tune \*/);
  // Download source hands back the text kept, under the name it was saved as.
  const button = again.waitForEvent('download');
  await again.click('#source');
  const kept = join(work, 'kept.tune');
  await (await button).saveAs(kept);
  assert.equal((await button).suggestedFilename(), 'untitled.tune');
  assert.equal(readFileSync(kept, 'utf8'), edited);
  await again.click('#new');
  assert.notEqual(await again.evaluate(() => fmtunePage.engine.editText()), edited, 'nothing left to ask about');
  assert.deepEqual(problems, []);
  await context.close();
});

test('keys of every place (blocks, undo, order list, instrument panel, a line as text) give the page and fmtune edit the same source', async () => {
  const script = readFileSync(join(root, 'tests/editing/every_place.keys'), 'utf8');
  const terminal = terminalSource(script);
  const { page, context, problems } = await openPage();
  await page.click('#new');
  const download = page.waitForEvent('download');
  await typeInPage(page, script);
  const file = join(work, 'every.tune');
  await (await download).saveAs(file);
  assert.equal(readFileSync(file, 'utf8'), terminal, 'the page saved what the terminal saved');
  assert.match(terminal, /\npattern 2\n00 \| \.\.\. \.\. \.\.\.\. \| D-4 02 \.\.\.\. \| \.\.\. \.\. 0C20\n/);
  execFileSync(fmtune, ['build', file, '-o', join(work, 'every.bin')]);
  assert.deepEqual(problems, []);
  await context.close();
});

test('a note typed while nothing plays sounds through the worklet at once', async () => {
  const { page, context, problems } = await openPage();
  // A play first makes the audio with a play's larger buffers; the editor's notes want the
  // short way and get a context of their own.
  await page.click('#play');
  await page.waitForFunction(() => fmtunePage.playing && fmtunePage.position.ticks > 0, null, { timeout: 20000 });
  assert.equal(await page.evaluate(() => fmtunePage.latencyHint), 'playback');
  await page.click('#stop');
  await page.waitForFunction(() => !fmtunePage.playing, null, { timeout: 10000 });
  await page.click('#new');
  await page.keyboard.type('>>'); // the snare, which dies away, so that each note is from silence
  const notes = 8;
  for (let i = 0; i < notes; ++i) {
    // Each note once the one before has sounded and died away. The page is asked every 50 ms:
    // asked at every animation frame, it holds the worklet's report behind the frames, and that
    // wait would count in the figure.
    const asked = { timeout: 10000, polling: 50 };
    await page.waitForFunction((n) => fmtunePage.reports.auditionSilent >= n, i, asked);
    await page.keyboard.type('z');
    await page.waitForFunction((n) => fmtunePage.measures.auditionMs.length === n, i + 1, asked);
  }
  const figures = await page.evaluate(() => ({
    keyToReportMs: fmtunePage.measures.auditionMs,
    keyToRenderedMs: fmtunePage.measures.auditionRenderedMs,
    arrivalToRenderedMs: fmtunePage.measures.auditionInWorkletMs,
    keyWorkMs: fmtunePage.measures.editKeyMs,
    baseLatencyMs: fmtunePage.context.baseLatency * 1000,
    outputLatencyMs: (fmtunePage.context.outputLatency ?? 0) * 1000,
    rate: fmtunePage.context.sampleRate,
  }));
  measures.audition = figures;
  assert.equal(await page.evaluate(() => fmtunePage.latencyHint), 'interactive');
  assert.ok(figures.keyToReportMs.every((ms) => ms > 0 && ms < 1000), JSON.stringify(figures));
  // The loud frame was made before its report came back, and after the key.
  assert.ok(figures.keyToRenderedMs.every((ms, i) => ms > -figures.baseLatencyMs && ms <= figures.keyToReportMs[i] + 1),
    JSON.stringify(figures));
  assert.deepEqual(problems, []);
  await context.close();
});

test('a bank picked or dropped opens on the instrument panel: an instrument is chosen, heard and taken as fmtune edit takes it, and undo gives the text back', async () => {
  // A bank of an example's instruments, as fmtune bank writes one.
  const bank = join(work, 'clockwork.op2');
  execFileSync(fmtune, ['bank', 'convert', join(root, 'examples/clockwork.tune'), '-o', bank]);
  const terminal = terminalSource('<F3> <C-b> ' + bank + ' <enter> <down> <down> z <enter> <C-s>');
  assert.ok(terminal.includes(`; from ${bank} 3 (program 2)\ninstrument 01 "Closed hi-hat"\n`), terminal);
  const { page, context, problems } = await openPage();
  await page.click('#new');
  const fresh = await page.evaluate(() => fmtunePage.engine.editText());
  await page.setInputFiles('#bank-file', bank);
  await page.waitForFunction(() => fmtunePage.editor.view?.bank === true, null, { timeout: 10000 });
  assert.match(await page.textContent('#panel'), /OP2 bank, 7 instruments/);
  await page.keyboard.press('ArrowDown');
  await page.keyboard.press('ArrowDown');
  await page.keyboard.type('z');
  await page.waitForFunction(() => fmtunePage.measures.auditionMs.length > 0, null, { timeout: 10000 });
  const download = page.waitForEvent('download');
  await page.keyboard.press('Enter');
  assert.match(await page.textContent('#edit-line'), /took Closed hi-hat as instrument 01 in its place/);
  await page.keyboard.press('Control+s');
  const file = join(work, 'bank.tune');
  await (await download).saveAs(file);
  // fmtune edit names the bank by its path, the page by the file's name.
  assert.equal(readFileSync(file, 'utf8'), terminal.replaceAll(bank, 'clockwork.op2'));
  await page.keyboard.press('Control+z');
  assert.equal(await page.evaluate(() => fmtunePage.engine.editText()), fresh);
  // A bank dropped where tunes are dropped goes to the panel too; Esc closes it, and a second
  // Esc ends editing.
  await page.setInputFiles('#file', bank);
  await page.waitForFunction(() => fmtunePage.editor.view?.bank === true, null, { timeout: 10000 });
  await page.keyboard.press('Escape');
  assert.equal(await page.evaluate(() => fmtunePage.editor.view.bank), false);
  assert.equal(await page.getAttribute('#edit', 'aria-pressed'), 'true');
  assert.deepEqual(problems, []);
  await context.close();
});

test('an edit while the song plays is heard where the play stands; Esc gives the keys back to the player', async () => {
  const { page, context, problems } = await openPage();
  await page.click('#edit');
  await page.keyboard.press('F5');
  await page.waitForFunction(() => fmtunePage.playing && (fmtunePage.position.ticks ?? 0) > 100, null, { timeout: 20000 });
  const before = await page.evaluate(() => fmtunePage.position.ticks);
  // A note into the pattern that plays: the grid follows the play, the play does not start over.
  await page.keyboard.press('Tab');
  await page.keyboard.type('q');
  await page.waitForFunction((t) => fmtunePage.position.ticks > t + 20, before, { timeout: 10000 });
  assert.ok(await page.evaluate(() => fmtunePage.engine.editText().includes('C-5 01')), 'the note is in the text');
  assert.ok(await page.evaluate(() => fmtunePage.editor.view.modified));
  // Esc ends editing; Digit2 is the player's key for channel 2 again.
  await page.keyboard.press('Escape');
  assert.equal(await page.getAttribute('#edit', 'aria-pressed'), 'false');
  await page.keyboard.press('Digit2');
  assert.equal(await page.evaluate(() => fmtunePage.audible), 0x1ff & ~2);
  assert.deepEqual(problems, []);
  await context.close();
});

// The list in two columns, every entry fmtune edit --help lists (whatever width its column has
// there), the keys' column as wide as its widest key, scrolled by the keys of a list in a small
// window, and the grid back as it was.
test("'?' in the page's editor lists the keys fmtune edit lists, in place of the grid; a small window scrolls it", async () => {
  const { page, context, problems } = await openPage({ width: 640, height: 480 });
  await page.click('#edit');
  await page.keyboard.type('?');
  assert.equal(await page.isHidden('#grid'), true);
  const shown = await page.$$eval('#panel table.keys tr', (rows) => rows.map((row) =>
    Array.from(row.children, (cell) => cell.textContent).join(' ').replace(/\s+/g, ' ').trim()));
  const help = execFileSync(fmtune, ['edit', '--help'], { encoding: 'utf8' }).split('\n');
  const listed = help.slice(help.findIndex((line) => line.startsWith('Keys (')) + 1)
    .filter((line) => line.startsWith('  ')).map((line) => line.replace(/\s+/g, ' ').trim());
  assert.ok(listed.length > 20);
  assert.deepEqual(shown.filter(Boolean), listed);
  // No key runs into its words: the column is as wide as the widest, and the words all start
  // at one place.
  const columns = await page.$$eval('#panel td.keys', (cells) => cells.map((td) => ({
    fits: td.scrollWidth <= td.clientWidth, words: Math.round(td.nextElementSibling.getBoundingClientRect().left),
  })));
  assert.ok(columns.every((c) => c.fits), JSON.stringify(columns));
  assert.equal(new Set(columns.map((c) => c.words)).size, 1);
  // The box is smaller than the list: the keys of a list scroll it, the cursor stays put.
  const box = () => page.$eval('#grid-box', (b) => ({ top: b.scrollTop, height: b.clientHeight, whole: b.scrollHeight }));
  const first = await box();
  assert.ok(first.whole > 2 * first.height, JSON.stringify(first));
  const lastShown = () => page.$eval('#grid-box', (b) => {
    const last = b.querySelector('#panel tr:last-child').getBoundingClientRect();
    return last.bottom <= b.getBoundingClientRect().top + b.clientTop + b.clientHeight + 1;
  });
  assert.equal(await lastShown(), false);
  await page.keyboard.press('End');
  assert.equal(await lastShown(), true);
  await page.keyboard.press('Home');
  assert.equal((await box()).top, 0);
  await page.keyboard.press('ArrowDown');
  const line = (await box()).top;
  assert.ok(line > 0 && line < 40, String(line));
  await page.keyboard.press('PageDown');
  assert.ok((await box()).top > line + first.height / 2, JSON.stringify(await box()));
  await page.keyboard.press('PageUp');
  assert.equal((await box()).top, line);
  assert.deepEqual(await page.evaluate(() => fmtunePage.engine.editCursor()), { order: 0, row: 0, pattern: 0 });
  await page.keyboard.type('?');
  assert.equal(await page.isVisible('#grid'), true);
  assert.deepEqual(problems, []);
  await context.close();
});

// Esc goes back to the grid from wherever the keys are, as the terminal's editor has it, and
// ends editing only from the grid; F1 shows the effect reference, Tab turns between it and the
// keys.
test('Esc in the instrument panel, the order list and over the keys or the effects goes back to the grid; Esc in the grid ends editing', async () => {
  const { page, context, problems } = await openPage();
  await page.click('#edit');
  const where = () => page.evaluate(() => ({
    editing: fmtunePage.editor.editing, focus: fmtunePage.editor.view.focus, page: fmtunePage.editor.view.play.page,
    grid: !document.getElementById('grid').hidden, panel: document.getElementById('panel').dataset.shows ?? '',
  }));
  const backInTheGrid = { editing: true, focus: 'grid', page: 'none', grid: true };
  for (const [into, shows] of [['F3', 'instrument'], ['F4', ''], ['?', 'keys'], ['F1', 'effects']]) {
    await page.keyboard.press(into);
    const inside = await where();
    assert.ok(inside.editing, into);
    if (shows !== '') assert.equal(inside.panel, shows, into);
    await page.keyboard.press('Escape');
    const back = await where();
    assert.deepEqual({ ...back, panel: undefined }, { ...backInTheGrid, panel: undefined }, into);
  }
  // F1, then Tab to the keys and back to the effects.
  await page.keyboard.press('F1');
  assert.equal((await where()).panel, 'effects');
  assert.deepEqual((await page.$$eval('#panel td.keys', (tds) => tds.map((td) => td.textContent))).slice(0, 2), ['01PP', '02PP']);
  await page.keyboard.press('Tab');
  assert.equal((await where()).panel, 'keys');
  await page.keyboard.press('Tab');
  assert.equal((await where()).panel, 'effects');
  await page.keyboard.press('Escape');
  assert.deepEqual({ ...(await where()), panel: undefined }, { ...backInTheGrid, panel: undefined });
  await page.keyboard.press('Escape');
  assert.equal((await where()).editing, false);
  assert.deepEqual(problems, []);
  await context.close();
});

// While editing, the cursor's row stays in the grid's box as it moves, and as a play goes on.
test('the editor keeps the cursor row in view as it moves, and while the song plays', async () => {
  const { page, context, problems } = await openPage({ width: 1100, height: 700 });
  await page.click('#edit');
  const inView = (selector) => page.$eval(selector, (row) => {
    const box = document.getElementById('grid-box');
    const rect = box.getBoundingClientRect();
    const heading = document.querySelector('#grid tr').getBoundingClientRect();
    const at = row.getBoundingClientRect();
    return at.top >= heading.bottom - 1 && at.bottom <= rect.top + box.clientTop + box.clientHeight + 1;
  });
  for (let i = 0; i < 3; ++i) await page.keyboard.press('PageDown');
  assert.equal(await page.getAttribute('#grid tr.cursor-row', 'data-line'), '48');
  assert.ok(await inView('#grid tr.cursor-row'));
  await page.keyboard.press('End');
  assert.ok(await inView('#grid tr.cursor-row'));
  await page.keyboard.press('Home');
  assert.ok(await inView('#grid tr.cursor-row'));
  await page.keyboard.press('F5');
  for (const line of [0x10, 0x20, 0x30]) {
    await page.waitForFunction((l) => fmtunePage.playing && fmtunePage.position.line >= l, line, { timeout: 20000 });
    assert.ok(await inView('#grid tr.cursor-row'), `the cursor's row at line ${line}`);
  }
  await page.keyboard.press('F8');
  assert.deepEqual(problems, []);
  await context.close();
});

test('F7 plays the song from the cursor; F6 loops the pattern the grid shows; F8 stops', async () => {
  const { page, context, problems } = await openPage();
  await page.click('#edit');
  // The built-in tune's order position 2, row 10.
  await page.keyboard.press('F4');
  await page.keyboard.press('ArrowRight');
  await page.keyboard.press('ArrowRight');
  await page.keyboard.press('Enter');
  await page.keyboard.press('PageDown');
  await page.keyboard.press('F7');
  await page.waitForFunction(() => fmtunePage.playing && !fmtunePage.position.seeking && fmtunePage.position.ticks > 0,
    null, { timeout: 20000 });
  const from = await page.evaluate(() => fmtunePage.position);
  assert.equal(from.order, 2, JSON.stringify(from));
  assert.ok(from.line >= 0x10 && from.line < 0x14, JSON.stringify(from));
  await page.keyboard.press('F8');
  await page.waitForFunction(() => !fmtunePage.playing, null, { timeout: 10000 });

  // A new tune's pattern of four rows: as a song it ends at its repeat, looped it goes round.
  await page.click('#new');
  await page.keyboard.press('Control+p');
  for (const key of ['Backspace', 'Backspace', '4', 'Enter', 'z']) await page.keyboard.press(key);
  await page.keyboard.press('F6');
  // Every line the page is told of, until the pattern has come round four times.
  const lines = await page.waitForFunction(() => {
    const position = fmtunePage.position;
    if (fmtunePage.playing && position.ticks > 0) (globalThis.linesSeen ??= new Set()).add(position.line);
    return position.repeats >= 4 && [...globalThis.linesSeen].sort();
  }, null, { timeout: 20000 });
  assert.ok(await page.evaluate(() => fmtunePage.playing), 'still playing after four times round');
  assert.deepEqual(await lines.jsonValue(), [0, 1, 2, 3]);
  await page.keyboard.press('F8');
  await page.waitForFunction(() => !fmtunePage.playing, null, { timeout: 10000 });
  assert.deepEqual(problems, []);
  await context.close();
});

test('a new tune builds and plays as it stands, and what Ctrl-S hands back passes fmtune check --strict', async () => {
  const { page, context, problems } = await openPage();
  await page.click('#new');
  assert.match(await page.textContent('#edit-status'), /^untitled\.tune {2}· {2}builds/);
  await page.keyboard.press('F5');
  await page.waitForFunction(() => fmtunePage.playing && fmtunePage.position.ticks > 0, null, { timeout: 20000 });
  await page.keyboard.press('F8');
  await page.waitForFunction(() => !fmtunePage.playing, null, { timeout: 10000 });
  const download = page.waitForEvent('download');
  await page.keyboard.press('Control+s');
  const file = join(work, 'new.tune');
  await (await download).saveAs(file);
  assert.equal(execFileSync(fmtune, ['check', '--strict', file], { encoding: 'utf8' }), 'ok\n');
  assert.deepEqual(problems, []);
  await context.close();
});

// The 16-bit samples of a WAV file's data chunk (44 bytes of header, as both write them).
const samplesOf = (bytes) => new Int16Array(bytes.buffer, bytes.byteOffset + 44, (bytes.length - 44) / 2);

test('F12 then w or v downloads NAME.wav and NAME.vgm as fmtune edit writes them beside the source; f says the page makes no FLAC; F9 with no keyboard says so', async () => {
  const source = join(root, 'examples/clockwork.tune');
  const wav = join(work, 'clockwork.wav');
  const vgm = join(work, 'clockwork.vgm');
  execFileSync(fmtune, ['render', source, '-o', wav]);
  execFileSync(fmtune, ['export', source, '-o', vgm]);
  const { page, context, problems } = await openPage();
  await page.setInputFiles('#file', source);
  await page.waitForFunction(() => fmtunePage.tune?.name === 'clockwork.tune');
  await page.click('#edit');
  const line = () => page.textContent('#edit-line');
  await page.keyboard.press('F9');
  assert.equal(await line(), "F9 turns a MIDI keyboard's recording off and on: no keyboard is open");

  await page.keyboard.press('F12');
  assert.match(await line(), /^download: w clockwork\.wav, v clockwork\.vgm \(any other key: back\)/);
  await page.keyboard.press('f');
  assert.equal(await line(), "the page makes no FLAC (w: clockwork.wav); fmtune edit's F12 and fmtune render write FLAC");

  await page.keyboard.press('F12');
  let download = page.waitForEvent('download');
  await page.keyboard.press('v');
  assert.equal((await download).suggestedFilename(), 'clockwork.vgm');
  await (await download).saveAs(join(work, 'page.vgm'));
  assert.ok(readFileSync(join(work, 'page.vgm')).equals(readFileSync(vgm)), 'the VGM fmtune export writes');
  await page.waitForFunction(() => document.getElementById('edit-line').textContent === 'downloaded clockwork.vgm');

  await page.keyboard.press('F12');
  download = page.waitForEvent('download', { timeout: 120000 });
  await page.keyboard.press('w');
  assert.equal((await download).suggestedFilename(), 'clockwork.wav');
  await (await download).saveAs(join(work, 'page.wav'));
  await page.waitForFunction(() => document.getElementById('edit-line').textContent === 'downloaded clockwork.wav');
  // fmtune render's file at its default rate: the same format (16-bit stereo at 44100 Hz). The
  // samples are the page's resampler's, where the native tool's are libsoxr's: the difference stays
  // far below the music, and the two round the play's last fraction of a frame each their own way.
  const native = readFileSync(wav);
  const made = readFileSync(join(work, 'page.wav'));
  assert.ok(made.subarray(20, 36).equals(native.subarray(20, 36)), "the format of fmtune render's file");
  const a = samplesOf(native);
  const b = samplesOf(made);
  assert.ok(Math.abs(a.length - b.length) <= 2, `${b.length / 2} frames, fmtune render's ${a.length / 2}`);
  let most = 0;
  let difference = 0;
  let energy = 0;
  for (let i = 0; i < Math.min(a.length, b.length); ++i) {
    most = Math.max(most, Math.abs(a[i] - b[i]));
    difference += (a[i] - b[i]) ** 2;
    energy += a[i] ** 2;
  }
  measures.f12WavLargestDifference = most;
  measures.f12WavDifferenceDb = 10 * Math.log10(difference / energy);
  // About -50 dB: the two filters part only near the top of the band.
  assert.ok(measures.f12WavDifferenceDb < -40, `the samples differ by ${measures.f12WavDifferenceDb} dB`);
  assert.deepEqual(problems, []);
  await context.close();
});
