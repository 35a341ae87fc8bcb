// The page's sound under load, in Debian's chromium, headless: live play with the page's CPU
// slowed four and six times (the DevTools protocol's CPU throttling) and while the editor builds
// a long tune at every key, counted by the page's own counters (render quanta the worklet never
// made, the context's underruns where the browser counts them), and the latency each of the
// context's two hints gives. Figures only, written to build-web/web-load-measures.json: a loaded
// machine moves them, so nothing here is asserted of them but that the play went on.
//
// FMTUNE_LOAD_SECONDS: how long each slowed play is measured (default 15).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { openPageIn, site, useBrowser } from './support.js';

const seconds = Number(process.env.FMTUNE_LOAD_SECONDS ?? 15);
const measuresFile = process.env.FMTUNE_LOAD_MEASURES ?? join(site, '..', 'web-load-measures.json');
const measures = {};
let address;
let browser;

useBrowser((started) => ({ address, browser } = started), () => {
  writeFileSync(measuresFile, JSON.stringify(measures, null, 2) + '\n');
  console.log('measured:', JSON.stringify(measures));
});

const counters = (page) => page.evaluate(() => ({
  skipped: fmtunePage.measures.skippedQuanta,
  callbacks: fmtunePage.measures.callbacks,
  ticks: fmtunePage.position.ticks ?? 0,
  stats: fmtunePage.context.playbackStats?.toJSON?.() ?? null,
  wall: performance.now(),
}));

function difference(start, end) {
  const stat = (key) => (start.stats && end.stats ? end.stats[key] - start.stats[key] : null);
  return {
    seconds: (end.wall - start.wall) / 1000,
    skippedQuanta: end.skipped - start.skipped,
    callbacks: end.callbacks - start.callbacks,
    underrunEvents: stat('underrunEvents'),
    underrunSeconds: stat('underrunDuration'),
    ticks: end.ticks - start.ticks,
  };
}

// Counters over the next `ticks` ticks of the play (52 a second), as the worklet reports them.
async function over(page, ticks) {
  const start = await counters(page);
  await page.waitForFunction((t) => fmtunePage.position.ticks >= t, start.ticks + ticks, { timeout: 20000 + ticks * 200 });
  return difference(start, await counters(page));
}

// The underruns from the context's start to a second into the play.
async function startOf(page) {
  const ticks = await page.evaluate(() => fmtunePage.position.ticks ?? 0);
  await page.waitForFunction((t) => fmtunePage.position.ticks >= t, ticks + 52, { timeout: 20000 });
  const stats = (await counters(page)).stats;
  return stats ? { underrunEvents: stats.underrunEvents, underrunSeconds: stats.underrunDuration } : null;
}

test('live play with the CPU slowed 4x and 6x: underruns and skipped quanta', async () => {
  const { page, context, problems } = await openPageIn(browser, address);
  const cdp = await context.newCDPSession(page);
  await page.click('#play');
  await page.waitForFunction(() => fmtunePage.measures.firstSoundMs !== null, null, { timeout: 20000 });
  measures.playbackHint = await page.evaluate(() => ({
    hint: fmtunePage.latencyHint, baseLatency: fmtunePage.context.baseLatency,
    outputLatency: fmtunePage.context.outputLatency, rate: fmtunePage.context.sampleRate,
  }));
  // The context's first second apart: a device that starts may underrun once before it settles.
  measures.playbackStart = await startOf(page);
  measures.unthrottled = await over(page, 52 * seconds);
  for (const rate of [4, 6]) {
    await cdp.send('Emulation.setCPUThrottlingRate', { rate });
    measures[`throttled${rate}x`] = await over(page, 52 * seconds);
    await cdp.send('Emulation.setCPUThrottlingRate', { rate: 1 });
    assert.ok(measures[`throttled${rate}x`].ticks >= 52 * seconds);
  }
  assert.deepEqual(problems, []);
  await context.close();
});

// Every key typed while the song plays builds the whole text again on the page's thread and hands
// the build to the worklet, which takes it over where the play stands.
test('live play while the editor builds a long tune at every key: underruns and the build\'s time', async () => {
  const { page, context, problems } = await openPageIn(browser, address);
  const textBytes = await page.evaluate(() => fmtunePage.engine.editText().length);
  await page.click('#grid tr[data-line="1"] td[data-column="8"]');
  await page.keyboard.press('F5');
  await page.waitForFunction(() => fmtunePage.measures.firstSoundMs !== null, null, { timeout: 20000 });
  measures.interactiveHint = await page.evaluate(() => ({
    hint: fmtunePage.latencyHint, baseLatency: fmtunePage.context.baseLatency,
    outputLatency: fmtunePage.context.outputLatency,
  }));
  measures.interactiveStart = await startOf(page);
  const start = await counters(page);
  for (let key = 0; key < 40; ++key) {
    const before = await page.evaluate(() => fmtunePage.engine.editText());
    await page.keyboard.press(key % 2 === 0 ? 'z' : 'Delete');
    assert.notEqual(await page.evaluate(() => fmtunePage.engine.editText()), before);
    await page.keyboard.press('ArrowUp');
  }
  await page.waitForFunction((t) => fmtunePage.position.ticks >= t, start.ticks + 52 * 2, { timeout: 20000 });
  measures.editing = {
    textBytes,
    ...difference(start, await counters(page)),
    keys: 40,
    // A key's work on the page's thread, its build of the whole text among it.
    keyMs: await page.evaluate(() => {
      const times = [...fmtunePage.measures.editKeyMs].sort((a, b) => a - b);
      return { median: times[times.length >> 1], max: times.at(-1) };
    }),
  };
  assert.deepEqual(problems, []);
  await context.close();
});
