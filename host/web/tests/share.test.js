// Links that carry the tune, in Debian's chromium, headless: every example's link opens to its
// source byte for byte, a log's and an image's to the same bytes, a cut or forged link is refused
// in one line while the page goes on, and opening a link leaves the document the browser keeps
// alone until the musician keeps the link's tune.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { deflateRawSync } from 'node:zlib';
import { fmtune, openPageIn, root, useBrowser } from './support.js';

const work = mkdtempSync(join(tmpdir(), 'fmtune-share-'));
let address;
let browser;

useBrowser((started) => ({ address, browser } = started), () => {
  rmSync(work, { recursive: true, force: true });
});

// The link the page makes for what it holds, and what it says of it.
async function copyLink(page) {
  await page.click('#link');
  await page.waitForFunction(() => document.getElementById('link-note').textContent !== '');
  return {
    url: await page.inputValue('#link-text'),
    note: await page.textContent('#link-note'),
    long: (await page.getAttribute('#link-box', 'data-long')) === 'true',
    downloadShown: await page.isVisible('#link-download'),
  };
}

// A page opened at `url` in a context of its own, its first tune taken.
async function openAt(url, context = null) {
  const own = context ?? (await browser.newContext());
  const page = await own.newPage();
  const problems = [];
  page.on('pageerror', (error) => problems.push(error.message));
  page.on('console', (message) => message.type() === 'error' && problems.push(message.text()));
  await page.goto(url);
  await page.waitForSelector('body[data-ready="true"]', { timeout: 20000 });
  return { page, context: own, problems };
}

// The line the command line prints after its "fmtune COMMAND: ".
function nativeError(args) {
  const run = spawnSync(fmtune, args, { encoding: 'utf8' });
  assert.notEqual(run.status, 0, `fmtune ${args.join(' ')} should fail`);
  return run.stderr.trim().replace(/^fmtune \w+: /, '');
}

const escaped = (text) => text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');

const fragmentOf = (name, bytes) =>
  'fm1.' + deflateRawSync(Buffer.concat([Buffer.from(name), Buffer.alloc(1), bytes])).toString('base64url');

test('every example\'s link opens to its source byte for byte, and says how long it is', async () => {
  const sources = readdirSync(join(root, 'examples')).filter((name) => name.endsWith('.tune'))
    .map((name) => ({ name, path: join(root, 'examples', name) }));
  sources.push({ name: 'short.tune', path: join(work, 'short.tune') });
  const short = 'tune\n  title "Short"\n  rate 131\ninstrument 01 "Lead"\n  op 1 ..S. 1 0 0 15 4 0 8 0\n' +
    'order 0\npattern 0\n00 | C-4 01 ....\n';
  writeFileSync(sources.at(-1).path, short);
  const { page, context, problems } = await openPageIn(browser, address);
  await context.grantPermissions(['clipboard-read', 'clipboard-write']);
  for (const { name, path } of sources) {
    await page.setInputFiles('#file', path);
    await page.waitForFunction((n) => fmtunePage.editor.view?.name === n, name);
    const link = await copyLink(page);
    assert.ok(link.url.startsWith(`${address}#fm1.`), link.url);
    assert.equal(await page.evaluate(() => navigator.clipboard.readText()), link.url, 'the link is on the clipboard');
    assert.ok(link.note.includes(`${link.url.length.toLocaleString('en')} characters`), link.note);
    assert.equal(link.long, link.url.length > 2000, name);
    assert.equal(link.downloadShown, link.long, 'a long link offers the file instead');
    const opened = await openAt(link.url);
    const text = await opened.page.evaluate(() => fmtunePage.engine.editText());
    assert.equal(Buffer.compare(Buffer.from(text), readFileSync(path)), 0, `${name} through its link`);
    assert.equal(await opened.page.evaluate(() => fmtunePage.editor.view.name), name);
    assert.equal(await opened.page.textContent('#error'), '');
    assert.ok(await opened.page.isVisible('#from-link'));
    assert.deepEqual(opened.problems, []);
    await opened.context.close();
  }
  assert.ok(sources.length >= 4);
  assert.deepEqual(problems, []);
  await context.close();
});

test('a log\'s link and an image\'s open to the same bytes', async () => {
  const vgm = join(work, 'tune.vgm');
  const image = join(work, 'tune.bin');
  execFileSync(fmtune, ['export', '-o', vgm]);
  execFileSync(fmtune, ['image', '-o', image]);
  const { page, context } = await openPageIn(browser, address);
  for (const [name, file, kind] of [['tune.vgm', vgm, 'log'], ['tune.bin', image, 'tune']]) {
    await page.setInputFiles('#file', file);
    await page.waitForFunction((n) => document.getElementById('tune-name').textContent === n ||
      fmtunePage.tune.name === n, name);
    const link = await copyLink(page);
    const opened = await openAt(link.url);
    const held = await opened.page.evaluate(() => ({ kind: fmtunePage.tune.kind, name: fmtunePage.tune.name,
      image: Array.from(fmtunePage.tune.image) }));
    assert.equal(held.kind, kind);
    if (kind === 'log') assert.deepEqual(Buffer.from(held.image), readFileSync(file));
    else assert.equal(await opened.page.evaluate(() => fmtunePage.engine.editText()),
      execFileSync(fmtune, ['dump', file], { encoding: 'utf8' }));
    await opened.context.close();
  }
  await context.close();
});

// Each refused in one line, with the page going on with the tune it had.
test('a cut, damaged or forged link is refused in one line and the page goes on', async () => {
  const source = readFileSync(join(root, 'examples', 'harbour.tune'));
  const good = fragmentOf('harbour.tune', source);
  const image = join(work, 'whole.bin');
  execFileSync(fmtune, ['image', '-o', image]);
  const cut = join(work, 'forged.bin');
  writeFileSync(cut, readFileSync(image).subarray(0, 3000));
  const cases = [
    { what: 'cut in half', fragment: good.slice(0, good.length / 2), expected: /^the link is damaged or cut short/ },
    { what: 'a character foreign to base64url', fragment: good.slice(0, 40) + '*' + good.slice(41), expected: /^the link is damaged: it holds characters/ },
    { what: 'a later layout', fragment: 'fm2.' + good.slice(4), expected: /^the link was made by a later fmtune/ },
    { what: 'no name', fragment: 'fm1.' + deflateRawSync(Buffer.alloc(400, 65)).toString('base64url'), expected: /^the link is damaged: it names no file$/ },
    { what: 'source that inflates past its limit', fragment: fragmentOf('bomb.tune', Buffer.alloc(5 << 20, 32)),
      expected: /^bomb\.tune: too large: more than 4194304 bytes, where tune source holds at most 4194304$/ },
    { what: 'an image that inflates past its limit', fragment: fragmentOf('big.bin', Buffer.concat([readFileSync(image), Buffer.alloc(70 << 10)])),
      expected: /^big\.bin: too large: more than 65536 bytes, where a tune image holds at most 65536$/ },
    { what: 'bytes that are no tune', fragment: fragmentOf('forged.bin', readFileSync(image).subarray(0, 3000)),
      expected: new RegExp(`^${escaped(nativeError(['check', cut]).replaceAll(join(work, '/'), ''))}$`) },
  ];
  const { page, context, problems } = await openPageIn(browser, address);
  const kept = await page.evaluate(() => localStorage.getItem('fmtune.document'));
  for (const c of cases) {
    await page.evaluate((f) => {
      document.getElementById('error').textContent = '';
      location.hash = f;
    }, c.fragment);
    await page.waitForFunction(() => document.getElementById('error').textContent !== '', null, { timeout: 20000 });
    const line = await page.textContent('#error');
    assert.match(line, c.expected, c.what);
    assert.ok(!line.includes('\n'), `${c.what}: one line`);
    assert.equal(await page.evaluate(() => fmtunePage.tune.name), 'built-in tune', c.what);
  }
  // Opened afresh at a forged link, the page starts with its own tune and says why.
  const opened = await openAt(`${address}#${cases[0].fragment}`);
  assert.match(await opened.page.textContent('#error'), cases[0].expected);
  assert.equal(await opened.page.evaluate(() => fmtunePage.tune.name), 'built-in tune');
  assert.ok(!(await opened.page.isDisabled('#play')));
  await opened.context.close();
  assert.equal(await page.evaluate(() => localStorage.getItem('fmtune.document')), kept);
  assert.deepEqual(problems, []);
  await context.close();
});

test('a link\'s tune leaves the kept document alone until it is kept, edits and all', async () => {
  const { page, context, problems } = await openPageIn(browser, address);
  // The document kept in this browser: lanterns, with a change not downloaded.
  await page.setInputFiles('#file', join(root, 'examples', 'lanterns.tune'));
  await page.waitForFunction(() => fmtunePage.editor.view?.name === 'lanterns.tune');
  await page.click('#edit');
  await page.keyboard.press('z');
  await page.keyboard.press('Escape');
  const kept = await page.evaluate(() => localStorage.getItem('fmtune.document'));
  assert.equal(JSON.parse(kept).unsaved, true);
  const link = `${address}#${fragmentOf('harbour.tune', readFileSync(join(root, 'examples', 'harbour.tune')))}`;
  // In the same browser: the link opens, is edited, and the kept document stays as it was.
  const opened = await openAt(link, context);
  assert.equal(await opened.page.evaluate(() => fmtunePage.editor.view.name), 'harbour.tune');
  await opened.page.click('#edit');
  await opened.page.keyboard.press('x');
  await opened.page.keyboard.press('Escape');
  assert.equal(await opened.page.evaluate(() => localStorage.getItem('fmtune.document')), kept);
  // Keeping it asks first, since the kept one has changes not downloaded; then it is kept, as
  // edited, and the address no longer holds the link.
  const asked = [];
  opened.page.on('dialog', (dialog) => {
    asked.push(dialog.message());
    dialog.accept();
  });
  await opened.page.click('#keep-link');
  assert.equal(asked.length, 1);
  assert.match(asked[0], /^lanterns\.tune, kept in this browser, has changes not downloaded/);
  const now = JSON.parse(await opened.page.evaluate(() => localStorage.getItem('fmtune.document')));
  assert.equal(now.name, 'harbour.tune');
  assert.equal(now.text, await opened.page.evaluate(() => fmtunePage.engine.editText()));
  assert.notEqual(now.text, readFileSync(join(root, 'examples', 'harbour.tune'), 'utf8'), 'the edit is kept too');
  assert.equal(await opened.page.evaluate(() => location.hash), '');
  assert.ok(!(await opened.page.isVisible('#from-link')));
  await opened.page.reload();
  await opened.page.waitForSelector('body[data-ready="true"]');
  assert.equal(await opened.page.evaluate(() => fmtunePage.editor.view.name), 'harbour.tune');
  assert.deepEqual(opened.problems, []);
  assert.deepEqual(problems, []);
  await context.close();
});
