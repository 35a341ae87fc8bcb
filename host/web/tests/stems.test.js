// The stems in one download, in Debian's chromium, headless: the zip holds the mix and a WAV
// file for each channel heard, each equal byte for byte to the file fmtune render --stems writes
// at 49716 Hz, with the page's mutes counted as --mute counts them.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, mkdirSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fmtune, openPageIn, useBrowser } from './support.js';

const work = mkdtempSync(join(tmpdir(), 'fmtune-stems-'));
let address;
let browser;

useBrowser((started) => ({ address, browser } = started), () => {
  rmSync(work, { recursive: true, force: true });
});

// What fmtune render --stems writes for the built-in tune: {name: bytes}, the mix as mix.wav.
function nativeStems(label, extra) {
  const folder = join(work, `native-${label}`);
  mkdirSync(folder);
  execFileSync(fmtune, ['render', '--rate', '49716', '--stems', folder, '-o', join(folder, 'mix.wav'), ...extra]);
  return Object.fromEntries(readdirSync(folder).map((name) => [name, readFileSync(join(folder, name))]));
}

// The files of a zip as Python's zipfile reads them (not the library that wrote it).
function unzipped(zip, label) {
  const folder = join(work, `page-${label}`);
  execFileSync('python3', ['-m', 'zipfile', '-e', zip, folder]);
  const files = {};
  for (const top of readdirSync(folder)) {
    for (const name of readdirSync(join(folder, top))) files[`${top}/${name}`] = readFileSync(join(folder, top, name));
  }
  return files;
}

async function downloadStems(page, label) {
  await page.selectOption('#rate', '49716');
  const download = page.waitForEvent('download', { timeout: 120000 });
  await page.click('#stems');
  await page.waitForSelector('#progress:not([hidden])', { timeout: 5000 });
  const file = join(work, `${label}.zip`);
  await (await download).saveAs(file);
  assert.equal((await download).suggestedFilename(), 'fmtune-stems.zip');
  await page.waitForFunction(() => document.getElementById('progress').hidden);
  return unzipped(file, label);
}

test('the stems zip holds the mix and each heard channel, as fmtune render --stems writes them', async () => {
  const { page, context, problems } = await openPageIn(browser, address);
  for (const [label, mute, flags] of [['all', null, []], ['muted', 1, ['--mute', '2']]]) {
    if (mute !== null) await page.click(`[data-channel="${mute}"]`);
    const native = nativeStems(label, flags);
    const zipped = await downloadStems(page, label);
    const expected = Object.keys(native).map((name) => `fmtune/${name === 'mix.wav' ? 'fmtune.wav' : name}`).sort();
    assert.deepEqual(Object.keys(zipped).sort(), expected, label);
    for (const [name, bytes] of Object.entries(native)) {
      const inZip = zipped[`fmtune/${name === 'mix.wav' ? 'fmtune.wav' : name}`];
      assert.equal(inZip.length, bytes.length, `${label}: ${name}'s length`);
      assert.ok(inZip.equals(bytes), `${label}: ${name} as fmtune render --stems writes it`);
    }
  }
  assert.ok(!Object.keys(nativeStems('check', ['--mute', '2'])).includes('channel-2.wav'), 'a muted channel has no stem');
  assert.deepEqual(problems, []);
  await context.close();
});
