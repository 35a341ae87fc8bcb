// The player-only view, in Debian's chromium, headless: ?play shows no editor; files dropped or
// picked there make a playlist that says which of how many plays, steps with Next and Previous
// file (and n and p, as fmtune play), passes over a file that cannot be played, goes on to the
// next file when one ends, keeps its order in the browser across a reload, and never replaces
// the document the editor keeps.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fmtune, openPageIn, root, useBrowser } from './support.js';

const work = mkdtempSync(join(tmpdir(), 'fmtune-playlist-'));
let address;
let browser;

useBrowser((started) => ({ address, browser } = started), () => {
  rmSync(work, { recursive: true, force: true });
});

const example = (name) => join(root, 'examples', name);
const place = (page) => page.textContent('#tune-place');
const playing = (page) => page.evaluate(() => fmtunePage.tune.name);
// Waits for the file `name` to have been taken, as the `where`th of the list (its load is the
// file's own reading: it comes after the list shows it).
const playsAt = (page, name, where) => page.waitForFunction(([n, w]) => fmtunePage.tune?.name === n &&
  document.getElementById('tune-place').textContent === w, [name, where], { timeout: 20000 });
const listed = (page) => page.$$eval('#playlist .entry', (entries) => entries.map((e) => e.textContent));

test('?play: a playlist of the files dropped, which of how many, next and previous, kept in order', async () => {
  const { page, context, problems } = await openPageIn(browser, `${address}?play`);
  const kept = await page.evaluate(() => localStorage.getItem('fmtune.document'));
  assert.ok(await page.isHidden('#edit'));
  assert.ok(await page.isVisible('#playlist-empty'));
  const broken = join(work, 'broken.bin');
  execFileSync(fmtune, ['image', '-o', join(work, 'whole.bin')]);
  writeFileSync(broken, readFileSync(join(work, 'whole.bin')).subarray(0, 3000));
  await page.setInputFiles('#file', [example('clockwork.tune'), broken, example('harbour.tune'), example('lanterns.tune')]);
  await page.waitForFunction(() => document.querySelectorAll('#playlist .entry').length === 4);
  await playsAt(page, 'clockwork.tune', '1/4');
  // The file that cannot be played is said and passed over.
  await page.click('#playlist-next');
  await playsAt(page, 'harbour.tune', '3/4');
  assert.match(await page.textContent('#error'), /^broken\.bin: /);
  await page.keyboard.press('n');
  await playsAt(page, 'lanterns.tune', '4/4');
  // On past the last is the end of the list; back goes back.
  await page.click('#playlist-next');
  assert.equal(await place(page), '4/4');
  await page.keyboard.press('p');
  await playsAt(page, 'harbour.tune', '3/4');
  // The order as the listener sets it, kept across a reload with where the list stood.
  await page.click('#playlist li:nth-child(4) button[aria-label="earlier in the list"]');
  await page.waitForFunction(() => document.querySelector('#playlist li:nth-child(4) .entry').textContent === 'harbour.tune');
  assert.deepEqual(await listed(page), ['clockwork.tune', 'broken.bin', 'lanterns.tune', 'harbour.tune']);
  assert.equal(await place(page), '4/4');
  await page.reload();
  await page.waitForSelector('body[data-ready="true"]');
  await page.waitForFunction(() => document.querySelectorAll('#playlist .entry').length === 4);
  assert.deepEqual(await listed(page), ['clockwork.tune', 'broken.bin', 'lanterns.tune', 'harbour.tune']);
  await playsAt(page, 'harbour.tune', '4/4');
  // No editor here: F2 and a cell keep the keys with the player, and the kept document is as it was.
  await page.keyboard.press('F2');
  await page.click('#grid td >> nth=3');
  assert.equal(await page.evaluate(() => fmtunePage.editor.editing), false);
  assert.equal(await page.evaluate(() => localStorage.getItem('fmtune.document')), kept);
  // Out of the view, the editor is back and the address has no ?play.
  await page.click('#view-toggle');
  assert.ok(await page.isVisible('#edit'));
  assert.equal(await page.evaluate(() => location.search), '');
  assert.deepEqual(problems, []);
  await context.close();
});

test('a file of the playlist that ends goes on to the next, and Stop ends the list', async () => {
  const short = (title) => `tune\n  title "${title}"\n  rate 131\ninstrument 01 "Lead"\n  op 1 ..S. 1 0 0 15 4 0 8 0\n` +
    'order 0\npattern 0\n00 | C-4 01 ....\n';
  for (const name of ['one', 'two']) writeFileSync(join(work, `${name}.tune`), short(name));
  const { page, context, problems } = await openPageIn(browser, `${address}?play`);
  await page.setInputFiles('#file', [join(work, 'one.tune'), join(work, 'two.tune'), example('harbour.tune'), join(work, 'one.tune')]);
  await page.waitForFunction(() => document.querySelectorAll('#playlist .entry').length === 4);
  await page.click('#play');
  for (const [name, at] of [['two.tune', '2/4'], ['harbour.tune', '3/4']]) {
    await page.waitForFunction((n) => fmtunePage.tune.name === n && fmtunePage.playing, name, { timeout: 20000 });
    await playsAt(page, name, at);
  }
  await page.waitForFunction(() => fmtunePage.position.ticks > 10, null, { timeout: 20000 });
  await page.click('#stop');
  await page.waitForFunction(() => !fmtunePage.playing, null, { timeout: 20000 });
  // Ended by Stop, the list stays where it was: had the end gone on to the next file, it would
  // be the one that plays now, a few reports into the play.
  const reports = await page.evaluate(() => fmtunePage.reports.state);
  await page.click('#play');
  await page.waitForFunction((n) => fmtunePage.reports.state > n + 4, reports, { timeout: 20000 });
  assert.equal(await playing(page), 'harbour.tune');
  assert.equal(await place(page), '3/4');
  assert.deepEqual(problems, []);
  await context.close();
});
