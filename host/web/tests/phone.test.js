// The page on a phone and a tablet, in Debian's chromium, headless, with touch: the sound waits
// for the first tap and says so before it, a note tapped on the on-screen keyboard is entered at
// the cursor and heard, the song plays and stops by taps, a tap solos a channel, and the page
// fits the screen's width. Nothing is hovered or right-clicked.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { openPageIn, site, useBrowser } from './support.js';

let address;
let browser;

useBrowser((started) => ({ address, browser } = started));

for (const viewport of [{ width: 390, height: 844 }, { width: 768, height: 1024 }]) {
  test(`at ${viewport.width}x${viewport.height} with touch: a tapped note is entered and heard, play and stop by taps`, async () => {
    const { page, context, problems } = await openPageIn(browser, address, viewport, { hasTouch: true, isMobile: true });
    assert.ok(await page.isVisible('#sound-note'), 'the page says the sound waits for a tap');
    // Shown at the start where the pointer is a finger.
    assert.ok(await page.isVisible('#piano'));
    await page.tap('#edit');
    await page.tap('#grid tr[data-line="2"] td[data-column="1"]');
    const cell = '#grid tr[data-line="2"] td[data-column="1"]';
    const before = await page.evaluate(() => fmtunePage.engine.editText());
    await page.tap('.piano-key[data-semitone="4"]');
    // Heard: the worklet reports the note's first loud frame.
    await page.waitForFunction(() => fmtunePage.measures.auditionMs.length >= 1, null, { timeout: 20000 });
    assert.ok(await page.isHidden('#sound-note'), 'the sound runs after the first tap');
    assert.match(await page.textContent(cell), /^E-4 /);
    assert.notEqual(await page.evaluate(() => fmtunePage.engine.editText()), before);
    // The cursor went on by the editor's step, as after a typed note.
    assert.equal(await page.evaluate(() => fmtunePage.editor.view.cursor.row), 3);
    // The octave keys move the keyboard: the same key is an octave up.
    // (A note struck over one still sounding is not reported again; the strike is counted.)
    const strikes = () => page.evaluate(() => fmtunePage.editor.strikeId);
    const struck = await strikes();
    await page.tap('#piano-up');
    await page.tap('.piano-key[data-semitone="4"]');
    assert.equal(await strikes(), struck + 1);
    assert.match(await page.textContent('#grid tr[data-line="3"] td[data-column="1"]'), /^E-5 /);

    await page.tap('#play');
    await page.waitForFunction(() => fmtunePage.measures.firstSoundMs !== null, null, { timeout: 20000 });
    await page.waitForFunction(() => fmtunePage.position.ticks > 10, null, { timeout: 20000 });
    await page.tap('#stop');
    await page.waitForFunction(() => !fmtunePage.playing, null, { timeout: 20000 });
    assert.equal(await page.textContent('#play'), 'Play');

    // Outside the editor a key only sounds its note.
    await page.tap('#edit');
    const text = await page.evaluate(() => fmtunePage.engine.editText());
    const before2 = await strikes();
    await page.tap('.piano-key[data-semitone="0"]');
    assert.equal(await strikes(), before2 + 1);
    assert.equal(await page.evaluate(() => fmtunePage.engine.editText()), text);

    // A tap solos a channel once "Tap solos" is on; the same tap again brings all back.
    await page.tap('#solo-tap');
    await page.tap('[data-channel="4"]');
    assert.equal(await page.evaluate(() => fmtunePage.audible), 1 << 4);
    await page.tap('[data-channel="4"]');
    assert.equal(await page.evaluate(() => fmtunePage.audible), 0x1ff);

    // Everything within the screen's width; the keys wide enough for a finger.
    const fit = await page.evaluate(() => ({
      page: document.documentElement.scrollWidth,
      keys: Array.from(document.querySelectorAll('.piano-key.white'), (key) => key.getBoundingClientRect().width),
      controls: Array.from(document.querySelectorAll('.bar button:not([hidden])'))
        .filter((b) => b.offsetParent !== null).map((b) => b.getBoundingClientRect().right),
    }));
    assert.ok(fit.page <= viewport.width, `the page is ${fit.page} px wide`);
    assert.ok(Math.min(...fit.keys) >= 24, `white keys ${Math.min(...fit.keys)} px wide`);
    assert.ok(Math.max(...fit.controls) <= viewport.width, 'every control on the screen');
    await page.screenshot({ path: join(site, '..', `web-touch-${viewport.width}.png`), fullPage: true });
    assert.deepEqual(problems, []);
    await context.close();
  });
}
