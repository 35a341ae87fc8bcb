// The browser player in Debian's chromium, headless, against the page served from this machine's
// loopback: what it plays and renders is what the native tool renders, a bad file is answered as
// the command line answers it, and the files it hands back are whole.
//
// FMTUNE_SITE: the built page (default build-web/site); FMTUNE_BIN: the native tool (default
// build/fmtune); FMTUNE_BACKGROUND_SECONDS: how long the page plays hidden (default 60);
// FMTUNE_MEASURES: where the measured figures are written as JSON.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { gzipSync } from 'node:zlib';
import { fmtune, openPageIn, site, useBrowser } from './support.js';

const backgroundSeconds = Number(process.env.FMTUNE_BACKGROUND_SECONDS ?? 60);
const measuresFile = process.env.FMTUNE_MEASURES ?? join(site, '..', 'web-measures.json');
// The README's picture is remade only when asked (FMTUNE_SCREENSHOT=docs/web-player.png), so a
// test run leaves the checkout as it found it.
const screenshot = resolve(process.env.FMTUNE_SCREENSHOT ?? join(site, '..', 'web-player.png'));

const work = mkdtempSync(join(tmpdir(), 'fmtune-web-'));
const measures = {};
let address;
let browser;

// The header facts and the data chunk of a 16-bit PCM WAV file.
function readWav(bytes) {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const tag = (offset) => String.fromCharCode(...bytes.subarray(offset, offset + 4));
  assert.equal(tag(0), 'RIFF');
  assert.equal(tag(8), 'WAVE');
  assert.equal(view.getUint32(4, true), bytes.length - 8, 'RIFF size');
  let at = 12;
  let format = null;
  while (at + 8 <= bytes.length) {
    const size = view.getUint32(at + 4, true);
    if (tag(at) === 'fmt ') {
      format = {
        encoding: view.getUint16(at + 8, true),
        channels: view.getUint16(at + 10, true),
        rate: view.getUint32(at + 12, true),
        bits: view.getUint16(at + 22, true),
      };
    } else if (tag(at) === 'data') {
      assert.ok(format, 'fmt chunk before data');
      assert.ok(at + 8 + size <= bytes.length, 'data chunk inside the file');
      return { ...format, data: bytes.subarray(at + 8, at + 8 + size), frames: size / 4 };
    }
    at += 8 + size + (size & 1);
  }
  assert.fail('no data chunk');
}

function nativeRender(rate) {
  const output = join(work, `native-${rate}.wav`);
  const started = process.hrtime.bigint();
  execFileSync(fmtune, ['render', '--rate', String(rate), '-o', output]);
  const seconds = Number(process.hrtime.bigint() - started) / 1e9;
  return { wav: readWav(readFileSync(output)), seconds };
}

// The line the command line prints after its "fmtune COMMAND: ".
function nativeError(args) {
  const run = spawnSync(fmtune, args, { encoding: 'utf8' });
  assert.notEqual(run.status, 0, `fmtune ${args.join(' ')} should fail`);
  return run.stderr.trim().replace(/^fmtune \w+: /, '');
}

const openPage = (viewport) => openPageIn(browser, address, viewport);

async function startPlaying(page) {
  const clicked = Date.now();
  await page.click('#play');
  await page.waitForFunction(() => globalThis.fmtunePage.measures.firstSoundMs !== null, null, {
    timeout: 20000,
  });
  return { firstSoundMs: await page.evaluate(() => fmtunePage.measures.firstSoundMs), clicked };
}

const ticksNow = (page) => page.evaluate(() => fmtunePage.position.ticks ?? 0);

useBrowser((started) => ({ address, browser } = started), () => {
  rmSync(work, { recursive: true, force: true });
  measures.wasmBytes = readFileSync(join(site, 'fmtune.wasm')).length;
  measures.jsBytes = Object.fromEntries(readdirSync(site).filter((name) => name.endsWith('.js'))
    .map((name) => [name, readFileSync(join(site, name)).length]));
  measures.htmlBytes = readFileSync(join(site, 'index.html')).length;
  writeFileSync(measuresFile, JSON.stringify(measures, null, 2) + '\n');
  console.log('measured:', JSON.stringify(measures));
});

test('the page renders the built-in tune at 49716 Hz exactly as fmtune render does', async () => {
  const native = nativeRender(49716);
  const { page, context, problems } = await openPage();
  const rendered = await page.evaluate(async () => {
    const done = await fmtunePage.renderWav(49716);
    const bytes = new Uint8Array(done.wav);
    // The whole data chunk's digest, and one per second so that a difference can be found.
    const data = bytes.subarray(44);
    const hex = (buffer) => Array.from(new Uint8Array(buffer), (b) => b.toString(16).padStart(2, '0')).join('');
    const seconds = [];
    for (let at = 0; at < data.length; at += 49716 * 4) {
      seconds.push(hex(await crypto.subtle.digest('SHA-256', data.subarray(at, at + 49716 * 4))));
    }
    const view = new DataView(done.wav);
    return {
      rate: view.getUint32(24, true),
      frames: view.getUint32(40, true) / 4,
      digest: hex(await crypto.subtle.digest('SHA-256', data)),
      seconds,
      renderSeconds: done.seconds,
    };
  });
  assert.equal(rendered.rate, 49716);
  assert.equal(rendered.frames, native.wav.frames, 'frames of the play');
  const digest = (data) => createHash('sha256').update(data).digest('hex');
  if (digest(native.wav.data) !== rendered.digest) {
    const step = 49716 * 4;
    const first = rendered.seconds.findIndex(
      (hash, s) => hash !== digest(native.wav.data.subarray(s * step, (s + 1) * step)));
    assert.fail(`the page's samples differ from fmtune render's from second ${first} on`);
  }
  const audioSeconds = native.wav.frames / 49716;
  measures.renderPageSeconds = rendered.renderSeconds;
  measures.renderNativeSeconds = native.seconds;
  measures.renderPageRealtime = audioSeconds / rendered.renderSeconds;
  measures.renderNativeRealtime = audioSeconds / native.seconds;
  assert.deepEqual(problems, []);
  await context.close();
});

test('Download WAV hands back a whole file of the play at 44100 and 48000 Hz', async () => {
  const native49716 = readWav(readFileSync(join(work, 'native-49716.wav')));
  const { page, context, problems } = await openPage();
  for (const rate of [44100, 48000]) {
    await page.selectOption('#rate', String(rate));
    const download = page.waitForEvent('download', { timeout: 60000 });
    await page.click('#wav');
    // The progress bar shows while the worker renders.
    await page.waitForSelector('#progress:not([hidden])', { timeout: 5000 });
    const file = join(work, `page-${rate}.wav`);
    await (await download).saveAs(file);
    const wav = readWav(readFileSync(file));
    assert.equal((await download).suggestedFilename(), 'fmtune.wav');
    assert.deepEqual([wav.encoding, wav.channels, wav.rate, wav.bits], [1, 2, rate, 16]);
    // Every frame at the file's rate whose time lies within the play's 49716 Hz frames.
    assert.equal(wav.frames, Math.ceil((native49716.frames * rate) / 49716));
    const samples = new Int16Array(wav.data.buffer.slice(wav.data.byteOffset, wav.data.byteOffset + wav.data.length));
    let energy = 0;
    for (const s of samples) energy += s * s;
    assert.ok(Math.sqrt(energy / samples.length) > 300, 'the file holds the music, not silence');
    await page.waitForFunction(() => document.getElementById('progress').hidden, null, { timeout: 5000 });
  }
  assert.deepEqual(problems, []);
  await context.close();
});

// Before Play the page shows what the terminal view shows at the start: the first pattern at its
// first line, in the view's notation, its beat rows marked and each field in its kind's colour;
// a tune's own title and author; the whole name of each channel's instrument once it plays; and
// the beat keys step the marked rows.
test('before Play the page shows the first pattern; the title, whole names, beat rows and colours', async () => {
  const { page, context, problems } = await openPage();
  assert.equal(await page.textContent('#status'), '0:00 / 3:34  order 0/29  pattern 0  line 00');
  assert.equal(await page.locator('#grid tr[data-line]').count(), 64);
  const image = join(work, 'first.bin');
  execFileSync(fmtune, ['image', '-o', image]);
  const dumped = execFileSync(fmtune, ['dump', image], { encoding: 'utf8' }).split('\n');
  const rowOf = (number) => {
    const line = dumped.slice(dumped.indexOf('pattern 0')).find((l) => l.startsWith(`${number} |`));
    return line.split('|').slice(1).map((cell) => cell.trim().replace(/ \+([0-9A-F]{2}) /, ' $1 '));
  };
  const shown = await page.$$eval('#grid tr[data-line="32"] td', (cells) => cells.map((td) => td.textContent));
  assert.deepEqual(shown.slice(0, rowOf('20').length), rowOf('20'));
  assert.equal(await page.textContent('#grid tr[data-line="46"] th'), '2E');
  const beats = () => page.$$eval('#grid tr.beat', (rows) => rows.map((tr) => Number(tr.dataset.line)));
  assert.deepEqual(await beats(), Array.from({ length: 16 }, (_, i) => 4 * i));
  await page.keyboard.press('b');
  assert.deepEqual(await beats(), Array.from({ length: 11 }, (_, i) => 6 * i));
  await page.keyboard.press('B');
  assert.deepEqual(await beats(), Array.from({ length: 16 }, (_, i) => 4 * i));
  // Fields in their kinds' colours; what says nothing dimmed.
  const colour = (selector) => page.$eval(selector, (e) => getComputedStyle(e).color);
  const colours = new Set([await colour('#grid .note:not(.empty)'),
    await colour('#grid .instrument:not(.empty)'), await colour('#grid .command:not(.empty)'),
    await colour('#grid .empty')]);
  assert.equal(colours.size, 4, 'note, instrument, command and an empty field each look their own');

  // A source with a title and an author, and a beat of its own.
  const source = join(work, 'credits.tune');
  writeFileSync(source, 'tune\n  title "Night Ferry"\n  author "A. Writer"\n  beat 3\n  rate 131\n' +
    'instrument 01 "Long drawn-out lead voice"\n  op 1 ..S. 1 0 0 15 4 0 8 0\n' +
    'order 0\npattern 0\n00 | C-4 01 ....\n');
  await page.setInputFiles('#file', source);
  await page.waitForFunction(() => document.getElementById('tune-name').textContent === 'Night Ferry');
  assert.equal(await page.textContent('#tune-author'), 'by A. Writer');
  assert.deepEqual((await beats()).slice(0, 3), [0, 3, 6]);
  await startPlaying(page);
  await page.waitForFunction(() => document.querySelector('.channel .instrument').textContent !== '--');
  assert.equal(await page.textContent('.channel .instrument'), '01 Long drawn-out lead voice');
  const box = await page.$eval('.channel .label', (label) => label.scrollWidth <= label.clientWidth);
  assert.ok(box, 'the whole name fits its channel, over two lines where one is too short');
  assert.deepEqual(problems, []);
  await context.close();
});

test('Download VGM hands back the same log as fmtune export', async () => {
  const nativeFile = join(work, 'native.vgm');
  execFileSync(fmtune, ['export', '-o', nativeFile]);
  const { page, context } = await openPage();
  const download = page.waitForEvent('download');
  await page.click('#vgm');
  const file = join(work, 'page.vgm');
  await (await download).saveAs(file);
  assert.deepEqual(readFileSync(file), readFileSync(nativeFile));
  await context.close();
});

test('a bad file gets the command line reason (a sound file named as one), and the playing tune goes on', async () => {
  const image = join(work, 'tune.bin');
  execFileSync(fmtune, ['image', '-o', image]);
  const bytes = readFileSync(image);
  const truncated = bytes.subarray(0, 3000);
  writeFileSync(join(work, 'broken.bin'), truncated);
  const badSource = 'tune\n    speed 6\n    rate 131\n    slow-timing of\n';
  writeFileSync(join(work, 'typo.tune'), badSource);
  // Larger than any tune image can be: refused by its size before it is read.
  const huge = Buffer.concat([bytes, Buffer.alloc(70 * 1024)]);
  writeFileSync(join(work, 'huge.bin'), huge);
  // Sound files handed over out of habit are named as such, small or past a tune's limit.
  const wavHeader = Buffer.alloc(44);
  wavHeader.write('RIFF', 0);
  wavHeader.writeUInt32LE(36 + 4000, 4);
  wavHeader.write('WAVEfmt ', 8);
  wavHeader.writeUInt32LE(16, 16);
  const wav = Buffer.concat([wavHeader, Buffer.alloc(4000)]);
  writeFileSync(join(work, 'song.wav'), wav);
  const flac = Buffer.concat([Buffer.from('fLaC'), Buffer.alloc(100 * 1024)]);
  writeFileSync(join(work, 'song.flac'), flac);
  const cases = [
    { name: 'song.wav', bytes: wav, expected: nativeError(['check', join(work, 'song.wav')]) },
    { name: 'song.flac', bytes: flac, expected: nativeError(['check', join(work, 'song.flac')]) },
    { name: 'broken.bin', bytes: truncated, expected: nativeError(['check', join(work, 'broken.bin')]) },
    { name: 'huge.bin', bytes: huge, expected: nativeError(['check', join(work, 'huge.bin')]) },
    { name: 'typo.tune', bytes: Buffer.from(badSource), expected: nativeError(['build', join(work, 'typo.tune'), '-o', join(work, 'x.bin')]) },
  ];
  const { page, context } = await openPage();
  await startPlaying(page);
  for (const c of cases) {
    const before = await ticksNow(page);
    await page.setInputFiles('#file', { name: c.name, mimeType: 'application/octet-stream', buffer: c.bytes });
    await page.waitForFunction(() => document.getElementById('error').textContent !== '');
    // The command line names the file by its path; the page by its name.
    assert.equal(await page.textContent('#error'), c.expected.replaceAll(join(work, '/'), ''), c.name);
    assert.equal(await page.textContent('#tune-name'), 'built-in tune');
    await page.waitForFunction((t) => fmtunePage.position.ticks > t + 10, before);
    await page.evaluate(() => { document.getElementById('error').textContent = ''; });
  }
  // A good image replaces the tune and clears the line.
  await page.evaluate(() => { document.getElementById('error').textContent = 'stale'; });
  await page.setInputFiles('#file', { name: 'again.bin', mimeType: 'application/octet-stream', buffer: bytes });
  await page.waitForFunction(() => document.getElementById('tune-name').textContent === 'again.bin');
  assert.equal(await page.textContent('#error'), '');
  await context.close();
});

test('register logs play with meters only, plain or gzip\'d, and a broken one is refused as fmtune refuses it', async () => {
  const vgm = join(work, 'tune.vgm');
  execFileSync(fmtune, ['export', '-o', vgm]);
  const bytes = readFileSync(vgm);
  const cut = join(work, 'cut.vgz');
  writeFileSync(cut, gzipSync(bytes.subarray(0, 3000)));
  writeFileSync(join(work, 'cut.vgm'), bytes.subarray(0, 100));
  const { page, context, problems } = await openPage();
  await startPlaying(page);
  for (const { name, data } of [
    { name: 'tune.vgm', data: bytes },
    { name: 'tune.vgz', data: gzipSync(bytes) },
  ]) {
    await page.setInputFiles('#file', { name, mimeType: 'application/octet-stream', buffer: data });
    await page.waitForFunction((n) => document.getElementById('tune-name').textContent === n, name);
    assert.equal(await page.textContent('#error'), '');
    await page.waitForFunction(() => (fmtunePage.position.playedMs ?? 0) > 500, null, { timeout: 10000 });
    assert.match(await page.textContent('#status'), /^0:0\d \/ 3:3\d \+ loop  register log \(OPL3\)/);
    assert.equal(await page.locator('#orders button').count(), 0);
    assert.ok(await page.isDisabled('#vgm'));
    const peaks = await peaksOver(page, 12);
    assert.ok(peaks.some((p) => p.max > 0), JSON.stringify(peaks));
  }
  for (const name of ['cut.vgm', 'cut.vgz']) {
    const expected = nativeError(['info', join(work, name)]).replaceAll(join(work, '/'), '');
    await page.setInputFiles('#file', { name, mimeType: 'application/octet-stream', buffer: readFileSync(join(work, name)) });
    await page.waitForFunction(() => document.getElementById('error').textContent !== '');
    assert.equal(await page.textContent('#error'), expected, name);
    assert.equal(await page.textContent('#tune-name'), 'tune.vgz');
    await page.evaluate(() => { document.getElementById('error').textContent = ''; });
  }
  // A small .vgz that inflates past a log's limit is refused as it inflates, with the native
  // reason (which also names the compressed offset, which the browser's inflater does not tell).
  const bomb = join(work, 'bomb.vgz');
  writeFileSync(bomb, gzipSync(Buffer.concat([Buffer.from('Vgm '), Buffer.alloc(65 * 1024 * 1024)])));
  const nativeBomb = nativeError(['info', bomb]).replaceAll(join(work, '/'), '');
  assert.match(nativeBomb, / \(offset 0x[0-9a-f]+\)$/);
  await page.setInputFiles('#file', { name: 'bomb.vgz', mimeType: 'application/octet-stream', buffer: readFileSync(bomb) });
  await page.waitForFunction(() => document.getElementById('error').textContent !== '');
  assert.equal(await page.textContent('#error'), nativeBomb.replace(/ \(offset 0x[0-9a-f]+\)$/, ''));
  assert.equal(await page.textContent('#tune-name'), 'tune.vgz');
  await page.evaluate(() => { document.getElementById('error').textContent = ''; });
  // A log's WAV is the log once through, as fmtune render makes it.
  const native = join(work, 'log.wav');
  execFileSync(fmtune, ['render', vgm, '--rate', '49716', '-o', native]);
  const rendered = await page.evaluate(async () => {
    const done = await fmtunePage.renderWav(49716);
    const digest = await crypto.subtle.digest('SHA-256', done.wav);
    return { bytes: done.wav.byteLength, digest: Array.from(new Uint8Array(digest), (b) => b.toString(16).padStart(2, '0')).join('') };
  });
  const file = readFileSync(native);
  assert.equal(rendered.bytes, file.length);
  assert.equal(rendered.digest, createHash('sha256').update(file).digest('hex'), 'the page renders the log as fmtune render does');
  assert.deepEqual(problems, []);
  await context.close();
});

// Peaks the page's meters showed, per channel, over the next `count` reports of the worklet,
// after `skip` more that may still carry what sounded before the last change.
async function peaksOver(page, count, skip = 2) {
  return page.evaluate(([wanted, skipped]) => new Promise((done) => {
    const seen = Array.from({ length: 9 }, () => []);
    const draw = fmtunePage.drawMeters;
    let left = wanted + skipped;
    fmtunePage.drawMeters = function (peaks) {
      draw.call(this, peaks);
      if (left-- > wanted) return;
      peaks.forEach((peak, c) => seen[c].push(peak));
      if (left === 0) {
        fmtunePage.drawMeters = draw;
        done(seen.map((peaks) => ({ reports: peaks.length, max: Math.max(0, ...peaks) })));
      }
    };
  }), [count, skip]);
}

// Resolves once the worklet has sent `count` more reports of where the play stands.
async function reports(page, count) {
  const from = await page.evaluate(() => fmtunePage.reports.state);
  await page.waitForFunction((n) => fmtunePage.reports.state >= n, from + count, { timeout: 20000 });
}

// The playing row stays inside the grid's box (below its heading row) as the play goes down
// a pattern and on to the next: looked at when the page is told of each line given.
test('the grid keeps the playing row in view as the play goes on', async () => {
  const { page, context, problems } = await openPage({ width: 1100, height: 700 });
  await startPlaying(page);
  const seen = [];
  for (const [order, line] of [[0, 0x14], [0, 0x28], [0, 0x3c], [1, 0x08], [1, 0x30]]) {
    const handle = await page.waitForFunction(([o, l]) => {
      const p = fmtunePage.position;
      if (p.order < o || (p.order === o && p.line < l)) return false;
      const box = document.getElementById('grid-box');
      const rect = box.getBoundingClientRect();
      const heading = document.querySelector('#grid tr').getBoundingClientRect();
      const row = document.querySelector('#grid tr.playing');
      const at = row?.getBoundingClientRect();
      return {
        order: p.order, line: p.line, row: row ? Number(row.dataset.line) : null,
        inside: !!row && at.top >= heading.bottom - 1 && at.bottom <= rect.top + box.clientTop + box.clientHeight + 1,
      };
    }, [order, line], { timeout: 30000 });
    seen.push(await handle.jsonValue());
  }
  for (const moment of seen) {
    assert.equal(moment.row, moment.line, JSON.stringify(seen));
    assert.ok(moment.inside, JSON.stringify(seen));
  }
  assert.ok(await page.$eval('#grid-box', (box) => box.scrollTop > 0), 'the box scrolled to keep up');
  assert.deepEqual(problems, []);
  await context.close();
});

// , . move the play 5 seconds, < > 30, as the terminal's keys do (the module's seek, which lands
// on that very frame); the bar beside the status fills as far as the play has come; a seek past
// the end is said, as the terminal says it.
test('seek by time: , . < > move the play 5 and 30 seconds; the progress bar follows; past the end is said', async () => {
  const { page, context, problems } = await openPage();
  await startPlaying(page);
  const played = () => page.evaluate(() => fmtunePage.position.playedMs ?? 0);
  const settled = (from, by) => page.waitForFunction(([f, b]) => !fmtunePage.position.seeking &&
    (fmtunePage.position.playedMs ?? 0) >= f + b, [from, by], { timeout: 30000 });
  // The seek lands where the play stood when the key came plus the seconds: the slack is the
  // play's own time between the two looks.
  const slack = 15000;
  let before = await played();
  await page.keyboard.press('>');
  await settled(before, 30000);
  let after = await played();
  assert.ok(after < before + 30000 + slack, `${before} then ${after}`);
  before = after;
  await page.keyboard.press('.');
  await page.keyboard.press('.');
  await settled(before, 10000);
  after = await played();
  assert.ok(after < before + 10000 + slack, `${before} then ${after}`);
  before = after;
  await page.keyboard.press('<');
  await page.waitForFunction((f) => !fmtunePage.position.seeking && (fmtunePage.position.playedMs ?? 0) < f - 15000,
    before, { timeout: 30000 });
  assert.match(await page.textContent('#status'), /^0:\d\d \/ 3:34/);

  // The bar: the time played against the pass's length, as the status line's time reads.
  const bar = await page.evaluate(() => ({
    value: document.getElementById('play-progress').value,
    playedMs: fmtunePage.position.playedMs,
    passMs: (1000 * fmtunePage.tune.description.lengthTicks) / fmtunePage.tune.description.tickRate,
  }));
  assert.ok(bar.value > 0 && Math.abs(bar.value - bar.playedMs / bar.passMs) < 0.01, JSON.stringify(bar));

  // Past the end: the play goes on where it was, and the notice says why.
  for (let i = 0; i < 8; ++i) await page.keyboard.press('>');
  await page.waitForFunction(() => /^the tune ends before \d+:\d\d$/.test(document.getElementById('notice').textContent),
    null, { timeout: 60000 });
  assert.ok(await page.evaluate(() => fmtunePage.playing));
  assert.deepEqual(problems, []);
  await context.close();
});

// e or F1 shows the effect reference in the grid's place, as the terminal's view does; it
// scrolls in its box and Esc gives the grid back (without ending the play).
test('e and F1 show the effect reference in the grid\'s place; it scrolls; Esc gives the grid back', async () => {
  // A window small enough that the reference is longer than its box.
  const { page, context, problems } = await openPage({ width: 700, height: 420 });
  await startPlaying(page);
  for (const key of ['e', 'F1']) {
    await page.keyboard.press(key);
    assert.equal(await page.isVisible('#panel'), true, key);
    assert.equal(await page.isVisible('#grid'), false, key);
    const rows = await page.$$eval('#panel td.keys', (tds) => tds.map((td) => td.textContent));
    assert.deepEqual(rows.slice(0, 2), ['01PP', '02PP'], key);
    assert.ok(rows.includes('0DPP') && rows.includes('1FPP'), rows.join(' '));
    assert.match(await page.textContent('#panel .style-heading'), /^A cell's command is CCPP/);
    assert.ok(await page.$eval('#grid-box', (box) => box.scrollHeight > box.clientHeight), 'longer than its box');
    await page.keyboard.press('End');
    await page.waitForFunction(() => document.getElementById('grid-box').scrollTop > 0);
    await page.keyboard.press('Home');
    await page.waitForFunction(() => document.getElementById('grid-box').scrollTop === 0);
    await page.keyboard.press('Escape');
    assert.equal(await page.isVisible('#grid'), true, key);
    assert.equal(await page.isVisible('#panel'), false, key);
    assert.ok(await page.evaluate(() => fmtunePage.playing), 'Esc closed the page and left the play on');
  }
  assert.deepEqual(problems, []);
  await context.close();
});

test('muting a channel drops its meter to zero while the others move; solo keeps one', async () => {
  const { page, context, problems } = await openPage();
  await startPlaying(page);
  // Channels 2, 5 and 6 (indices 1, 4, 5) play from the first line of the built-in tune.
  await page.waitForFunction(() => Number(document.querySelector('[data-channel="1"]').dataset.peak) > 0);
  await page.click('[data-channel="1"]');
  let peaks = await peaksOver(page, 16);
  assert.equal(peaks[1].reports, 16, JSON.stringify(peaks));
  assert.equal(peaks[1].max, 0, JSON.stringify(peaks));
  assert.ok(peaks[4].max > 0 && peaks[5].max > 0, JSON.stringify(peaks));
  assert.match(await page.getAttribute('[data-channel="1"]', 'class'), /muted/);

  // The terminal's key for channel 2 brings it back.
  await page.keyboard.press('Digit2');
  peaks = await peaksOver(page, 16);
  assert.ok(peaks[1].max > 0, JSON.stringify(peaks));

  // Shift-click solos channel 5: every other meter falls to zero; the same again brings all back.
  await page.click('[data-channel="4"]', { modifiers: ['Shift'] });
  peaks = await peaksOver(page, 16);
  assert.ok(peaks[4].max > 0, JSON.stringify(peaks));
  assert.deepEqual(peaks.map((p, c) => (c === 4 ? 0 : p.max)), new Array(9).fill(0), JSON.stringify(peaks));
  await page.click('[data-channel="4"]', { modifiers: ['Shift'] });
  assert.equal(await page.evaluate(() => fmtunePage.audible), 0x1ff);
  assert.deepEqual(problems, []);
  await context.close();
});

test('the page plays from the first click, shows the play and keeps playing in the background', async () => {
  const { page, context, problems } = await openPage();
  const { firstSoundMs } = await startPlaying(page);
  measures.firstSoundMs = firstSoundMs;
  measures.contextRate = await page.evaluate(() => fmtunePage.context.sampleRate);
  await page.waitForFunction(() => fmtunePage.position.order >= 1, null, { timeout: 20000 });
  assert.match(await page.textContent('#status'), /order 1\/29 {2}pattern 1 {2}line [0-9A-F]{2}/);
  assert.equal(await page.locator('#grid tr.playing').count(), 1);
  // The grid spells the cells as the source does: pattern 1's first line from fmtune dump.
  const image = join(work, 'grid.bin');
  execFileSync(fmtune, ['image', '-o', image]);
  const dumped = execFileSync(fmtune, ['dump', image], { encoding: 'utf8' }).split('\n');
  const firstLine = dumped[dumped.indexOf('pattern 1') + 2];
  assert.match(firstLine, /^00 \|/);
  const expected = firstLine.split('|').slice(1).map((cell) => cell.trim());
  const shown = await page.$$eval('#grid tr[data-line="0"] td', (cells) => cells.map((td) => td.textContent));
  assert.deepEqual(shown, expected);
  assert.equal(await page.locator('#grid tr[data-line]').count(), 64);
  await page.screenshot({ path: screenshot });
  await page.setViewportSize({ width: 375, height: 812 });
  await page.screenshot({ path: join(site, '..', 'web-player-phone.png') });
  await page.setViewportSize({ width: 1100, height: 900 });

  // Seek by order position.
  await page.click('#orders button[data-order="10"]');
  await page.waitForFunction(() => fmtunePage.position.order === 10 && !fmtunePage.position.seeking, null, {
    timeout: 20000,
  });
  // The arrow keys go through the terminal's key map in the module: three quick presses move
  // three positions, each counted from where the one before it asked to go; one back from there.
  await page.keyboard.press('ArrowRight');
  await page.keyboard.press('ArrowRight');
  await page.keyboard.press('ArrowRight');
  await page.waitForFunction(() => fmtunePage.position.order === 13 && !fmtunePage.position.seeking, null, {
    timeout: 20000,
  });
  await page.keyboard.press('ArrowLeft');
  await page.waitForFunction(() => fmtunePage.position.order === 12 && !fmtunePage.position.seeking, null, {
    timeout: 20000,
  });
  // Pause stops the clock of the play; resume starts it again. Two reports may have been on
  // their way; twenty more (half a second) stand still.
  await page.keyboard.press('Space');
  await reports(page, 2);
  const paused = await ticksNow(page);
  await reports(page, 20);
  assert.equal(await ticksNow(page), paused);
  await page.keyboard.press('Space');
  await page.waitForFunction((t) => fmtunePage.position.ticks > t, paused);

  // In the background for a while. Headless chromium shows every tab, so the page is frozen
  // instead, which is harsher than a hidden tab: its main thread runs nothing at all, timers
  // included, and only the audio thread goes on.
  const cdp = await context.newCDPSession(page);
  const read = () =>
    page.evaluate(() => ({
      time: fmtunePage.context.currentTime,
      wall: performance.now(),
      skipped: fmtunePage.measures.skippedQuanta,
      ticks: fmtunePage.position.ticks,
      stats: fmtunePage.context.playbackStats?.toJSON?.() ?? null,
    }));
  const start = await read();
  await cdp.send('Page.setWebLifecycleState', { state: 'frozen' });
  await new Promise((done) => setTimeout(done, backgroundSeconds * 1000));
  await cdp.send('Page.setWebLifecycleState', { state: 'active' });
  await reports(page, 2);
  const end = await read();
  const wall = (end.wall - start.wall) / 1000;
  const underruns = (key) => (end.stats && start.stats ? end.stats[key] - start.stats[key] : null);
  measures.background = {
    seconds: wall,
    audioSeconds: end.time - start.time,
    skippedQuanta: end.skipped - start.skipped,
    underrunEvents: underruns('underrunEvents'),
    underrunSeconds: underruns('underrunDuration'),
    ticks: end.ticks - start.ticks,
  };
  assert.equal(measures.background.skippedQuanta, 0, JSON.stringify(measures.background));
  if (end.stats) assert.equal(measures.background.underrunEvents, 0, JSON.stringify(measures.background));
  // The play advanced at its tick rate (52 per second) the whole time.
  assert.ok(Math.abs(measures.background.ticks / 52 - wall) < 1.0, JSON.stringify(measures.background));
  assert.deepEqual(problems, []);
  await context.close();
});
