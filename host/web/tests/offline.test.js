// The page with no network, in Debian's chromium, headless: after one visit its service worker
// holds the build, so that a reload with the context offline and the server gone loads the page
// and plays; a later build's worker waits and the page offers to reload for it; the manifest's
// icons are there and the browser finds nothing that keeps the page from being installed.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { openPageIn, launchChromium, serve, useBrowser } from './support.js';

let server;
let browser;

useBrowser((started) => ({ server, browser } = started));

// Resolves once this build's worker is in charge of the page.
const controlled = (page) => page.waitForFunction(() => navigator.serviceWorker.controller !== null, null, { timeout: 20000 });

test('after one visit the page loads and plays with the network gone', async () => {
  const own = await serve();
  const address = `http://127.0.0.1:${own.address().port}/`;
  const { page, context, problems } = await openPageIn(browser, address);
  await controlled(page);
  own.closeAllConnections();
  await new Promise((done) => own.close(done));
  await context.setOffline(true);
  const before = own.requests;
  await page.reload();
  await page.waitForSelector('body[data-ready="true"]', { timeout: 20000 });
  await page.click('#play');
  await page.waitForFunction(() => fmtunePage.measures.firstSoundMs !== null, null, { timeout: 20000 });
  await page.waitForFunction(() => fmtunePage.position.ticks > 20, null, { timeout: 20000 });
  // The render worker and its module come from the worker's cache too.
  const rendered = await page.evaluate(async () => (await fmtunePage.renderWav(49716)).frames);
  assert.ok(rendered > 49716 * 60);
  assert.equal(own.requests, before, 'nothing reached the server');
  // ?play is the same page.
  await page.goto(`${address}?play`);
  await page.waitForSelector('body[data-ready="true"]', { timeout: 20000 });
  assert.deepEqual(problems.filter((p) => !p.includes('ERR_INTERNET_DISCONNECTED')), []);
  await context.close();
});

test('a later build\'s worker waits, and the page offers to reload for it', async () => {
  let build = 1;
  const own = await serve((path, bytes) => (path === '/sw.js' && build > 1 ? Buffer.concat([bytes, Buffer.from(`// build ${build}\n`)]) : bytes));
  const address = `http://127.0.0.1:${own.address().port}/`;
  const { page, context, problems } = await openPageIn(browser, address);
  await controlled(page);
  const first = await page.evaluate(async () => (await caches.keys()).join(' '));
  assert.ok(await page.isHidden('#update'));
  build = 2;
  await page.evaluate(async () => (await navigator.serviceWorker.getRegistration()).update());
  await page.waitForSelector('#update:not([hidden])', { timeout: 20000 });
  const reloaded = page.waitForEvent('load');
  await page.click('#update-reload');
  await reloaded;
  await page.waitForSelector('body[data-ready="true"]', { timeout: 20000 });
  assert.ok(await page.isHidden('#update'));
  // The one cache of this build; the manifest's icons are there.
  assert.equal(await page.evaluate(async () => (await caches.keys()).length), 1);
  assert.equal(await page.evaluate(async () => (await caches.keys()).join(' ')), first, 'the files were the same');
  const icons = await page.evaluate(async () => {
    const manifest = await (await fetch('manifest.webmanifest')).json();
    return Promise.all(manifest.icons.map(async (icon) => (await fetch(icon.src)).status));
  });
  assert.deepEqual(icons, icons.map(() => 200));
  const cdp = await context.newCDPSession(page);
  const { installabilityErrors } = await cdp.send('Page.getInstallabilityErrors');
  // A test's context is a private one, which the browser never installs from; nothing else.
  assert.deepEqual(installabilityErrors.filter((e) => e.errorId !== 'in-incognito'), []);
  assert.deepEqual(problems, []);
  await context.close();
  own.close();
});
