// What the browser tests share: the built page served from this machine's loopback, Debian's
// chromium launched headless, and a page opened in a context of its own whose every error is
// a problem the test reports.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { createServer } from 'node:http';
import { existsSync, readFileSync } from 'node:fs';
import { dirname, extname, join, normalize, resolve } from 'node:path';
import { before, after } from 'node:test';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

export const root = resolve(dirname(fileURLToPath(import.meta.url)), '../../..');
export const site = resolve(process.env.FMTUNE_SITE ?? join(root, 'build-web/site'));
export const fmtune = resolve(process.env.FMTUNE_BIN ?? join(root, 'build/fmtune'));

const types = {
  '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm', '.svg': 'image/svg+xml',
  '.webmanifest': 'application/manifest+json',
};

// The site on a port of its own; `change(path, bytes)`, when given, may serve other bytes for a
// file (a later build's, say). Every request is counted in `server.requests`.
export function serve(change = null) {
  return new Promise((resolveServer) => {
    const s = createServer((request, response) => {
      s.requests += 1;
      const path = new URL(request.url, 'http://localhost').pathname;
      const file = normalize(join(site, path === '/' ? 'index.html' : path));
      if (!file.startsWith(site) || !existsSync(file)) {
        response.writeHead(404).end();
        return;
      }
      response.writeHead(200, { 'content-type': types[extname(file)] ?? 'application/octet-stream' });
      const bytes = readFileSync(file);
      response.end(change ? change(path, bytes) : bytes);
    });
    s.requests = 0;
    s.listen(0, '127.0.0.1', () => resolveServer(s));
  });
}

function chromiumPath() {
  const found = spawnSync('sh', ['-c', 'command -v chromium'], { encoding: 'utf8' });
  return found.stdout.trim() || '/usr/bin/chromium';
}

export function launchChromium() {
  return chromium.launch({
    executablePath: chromiumPath(),
    headless: true,
    args: [
      '--disable-gpu',
      '--disable-quic',
      '--no-first-run',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
    ],
  });
}

// What every browser test needs first: the built page and tool, the page served, a browser.
export async function startBrowserTests() {
  assert.ok(existsSync(join(site, 'fmtune.wasm')), `no page in ${site}: run scripts/web --build-only`);
  assert.ok(existsSync(fmtune), `no ${fmtune}: build the native tool first`);
  const server = await serve();
  const address = `http://127.0.0.1:${server.address().port}/`;
  return { server, address, browser: await launchChromium() };
}

// A test file's server and browser: started before its tests and handed to `take`, ended after
// them, and `cleanUp` (a scratch folder, the figures to write) run last.
export function useBrowser(take, cleanUp = () => {}) {
  let started = null;
  before(async () => {
    started = await startBrowserTests();
    take(started);
  });
  after(async () => {
    await started?.browser?.close();
    started?.server?.close();
    await cleanUp();
  });
}

export async function openPageIn(browser, address, viewport = { width: 1100, height: 900 }, options = {}) {
  const context = await browser.newContext({ viewport, acceptDownloads: true, ...options });
  const page = await context.newPage();
  // Every error the page meets is a problem: its own, a console error, a resource that is not
  // there.
  const problems = [];
  page.on('pageerror', (error) => problems.push(error.message));
  page.on('console', (message) => {
    if (message.type() === 'error') problems.push(`console: ${message.text()}`);
  });
  page.on('response', (response) => {
    if (response.status() >= 400) problems.push(`${response.status()} ${response.url()}`);
  });
  await page.goto(address);
  await page.waitForSelector('body[data-ready="true"]', { timeout: 20000 });
  return { page, context, problems };
}
