// The page's MIDI keyboard in Debian's chromium, headless. A scripted MIDI access object stands
// in for the browser's Web MIDI (navigator.requestMIDIAccess), its input sending the bytes a
// test gives it, so that no keyboard or MIDI service is needed: a note on enters at the cursor
// what the piano key enters, its note off lets the note go, recording, velocity and chords are
// the terminal's, a note is heard over a play, and where Web MIDI is missing or refused, one line
// says so.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { openPageIn, useBrowser } from './support.js';

let address;
let browser;
const measures = {};

useBrowser((started) => ({ address, browser } = started), () => {
  console.log('measured:', JSON.stringify(measures));
});

// Runs in the page before its own scripts: Web MIDI as `mode` has it, 'grant' (an access
// object with no input until the test plugs one in), 'refuse' or 'absent'.
function scriptMidi(mode) {
  if (mode === 'absent') {
    Object.defineProperty(Navigator.prototype, 'requestMIDIAccess', { value: undefined, configurable: true });
    return;
  }
  class ScriptedInput extends EventTarget {
    constructor(id, name) {
      super();
      Object.assign(this, { id, name, type: 'input', state: 'connected', onmidimessage: null });
    }
    send(bytes) {
      const event = new Event('midimessage');
      Object.defineProperty(event, 'data', { value: Uint8Array.from(bytes) });
      this.onmidimessage?.(event);
    }
  }
  const access = Object.assign(new EventTarget(), { inputs: new Map(), outputs: new Map(), sysexEnabled: false });
  globalThis.scriptedMidi = {
    asked: [],
    plug(name) {
      const input = new ScriptedInput(`input-${access.inputs.size}`, name);
      access.inputs.set(input.id, input);
      access.dispatchEvent(Object.assign(new Event('statechange'), { port: input }));
      return input.id;
    },
    send(id, bytes) {
      access.inputs.get(id).send(bytes);
    },
  };
  Object.defineProperty(Navigator.prototype, 'requestMIDIAccess', {
    configurable: true,
    value(options) {
      globalThis.scriptedMidi.asked.push(options);
      return mode === 'refuse' ? Promise.reject(new DOMException('Permission denied.', 'NotAllowedError'))
        : Promise.resolve(access);
    },
  });
}

async function openWithMidi(mode) {
  const opened = await openPageIn(browser, address);
  await opened.context.addInitScript(scriptMidi, mode);
  await opened.page.reload();
  await opened.page.waitForSelector('body[data-ready="true"]', { timeout: 20000 });
  return opened;
}

const asked = { timeout: 10000, polling: 50 };
const cell = (page, row, column) =>
  page.textContent(`#grid tr[data-line="${row}"] td[data-column="${column}"]`);
const text = (page) => page.evaluate(() => fmtunePage.engine.editText());
const send = (page, id, bytes) => page.evaluate(([i, b]) => scriptedMidi.send(i, b), [id, bytes]);
const sounded = (page, n) => page.waitForFunction((k) => fmtunePage.measures.auditionMs.length >= k, n, asked);
const silentReports = (page) => page.evaluate(() => fmtunePage.reports.auditionSilent);
const silentAgain = (page, before) =>
  page.waitForFunction((k) => fmtunePage.reports.auditionSilent > k, before, asked);

test('a note on from a MIDI keyboard enters at the cursor what the piano key enters, one undo each; its note off lets the note go', async () => {
  const { page, context, problems } = await openWithMidi('grant');
  await page.click('#new');
  const empty = await text(page);
  await page.click('#midi');
  await page.waitForFunction(() => /no keyboard connected/.test(document.getElementById('midi-line').textContent), null, asked);
  assert.deepEqual(await page.evaluate(() => scriptedMidi.asked), [{ sysex: false }]);
  // A keyboard plugged in once access is had is listened to at once.
  const keyboard = await page.evaluate(() => scriptedMidi.plug('Scripted keyboard'));
  await page.waitForFunction(() => document.getElementById('midi-line').textContent === 'MIDI keyboard: Scripted keyboard', null, asked);

  // Middle C, the instrument set sustaining it: in at the cursor, the cursor on by the step.
  const silent = await silentReports(page);
  await send(page, keyboard, [0x90, 0x3c, 0x64]);
  assert.equal(await cell(page, 0, 0), 'C-4 01 ....');
  assert.equal(await page.getAttribute('#grid tr.cursor-row', 'data-line'), '1');
  const entered = await text(page);
  await sounded(page, 1);
  // Its note off (a note on of velocity 0, under running status) lets it go: the audition dies away.
  await send(page, keyboard, [0x3c, 0x00]);
  await silentAgain(page, silent);

  // One command: one undo takes it back; z at the same place enters the same text.
  await page.keyboard.press('Control+z');
  assert.equal(await text(page), empty);
  await page.keyboard.press('ArrowUp');
  await page.keyboard.type('z');
  assert.equal(await text(page), entered);
  assert.deepEqual(problems, []);
  await context.close();
});

test('F9 and the boxes are the terminal\'s recording, --velocity and --chords; away from the editor and over a play a note is only heard', async () => {
  const { page, context, problems } = await openWithMidi('grant');
  await page.click('#new');
  await page.click('#midi');
  const keyboard = await page.evaluate(() => scriptedMidi.plug('Scripted keyboard'));
  await page.waitForSelector('#midi-settings:not([hidden])');

  // F9: recording off, said as the terminal says it; the box follows. A note is only heard.
  await page.keyboard.press('F9');
  assert.equal(await page.textContent('#edit-line'), 'MIDI recording off: notes are only heard');
  assert.equal(await page.isChecked('#midi-record'), false);
  // The first note makes the audio context; the ones after it are timed from silence, from the
  // message's time stamp to the worklet's report of the first loud frame.
  const before = await text(page);
  const notes = 6;
  let silent;
  for (let i = 0; i < notes; ++i) {
    silent = await silentReports(page);
    await send(page, keyboard, [0x90, 0x3e, 0x64]);
    await sounded(page, i + 1);
    await send(page, keyboard, [0x80, 0x3e, 0x40]);
    await silentAgain(page, silent);
  }
  assert.equal(await text(page), before);
  measures.midiNoteToReportMs = await page.evaluate(() => fmtunePage.measures.auditionMs.slice(1));

  // Recording back on, with velocity and chords: two keys held go to two channels of one row,
  // full velocity the volume command's full 40.
  await page.check('#midi-record');
  await page.check('#midi-velocity');
  await page.check('#midi-chords');
  await send(page, keyboard, [0x90, 0x3c, 0x7f]);
  await send(page, keyboard, [0x90, 0x40, 0x7f]);
  assert.equal(await cell(page, 0, 0), 'C-4 01 0C40');
  assert.equal(await cell(page, 0, 1), 'E-4 01 0C40');
  assert.equal(await page.getAttribute('#grid tr.cursor-row', 'data-line'), '1');
  silent = await silentReports(page);
  await send(page, keyboard, [0xb0, 0x7b, 0x00]); // all notes off
  await silentAgain(page, silent);

  // The keys with the player (Esc), the song playing: a note sounds over it and goes nowhere.
  await page.keyboard.press('Escape');
  await page.keyboard.press('l'); // looping on, so that the play is still there for the note
  await page.click('#play');
  await page.waitForFunction(() => fmtunePage.playing && fmtunePage.position.ticks > 0, null, { timeout: 20000 });
  const playing = await text(page);
  const heard = await page.evaluate(() => fmtunePage.measures.auditionMs.length);
  await send(page, keyboard, [0x90, 0x43, 0x64]);
  await sounded(page, heard + 1);
  assert.ok(await page.evaluate(() => fmtunePage.playing));
  assert.equal(await text(page), playing);
  await send(page, keyboard, [0x80, 0x43, 0x00]);
  assert.deepEqual(problems, []);
  await context.close();
});

for (const [mode, line] of [
  ['refuse', /^MIDI access refused: the browser's settings for this site can allow it$/],
  ['absent', /^this browser has no Web MIDI: a MIDI keyboard cannot play into the page here$/],
]) {
  test(`where Web MIDI is ${mode === 'refuse' ? 'refused' : 'missing'}, one plain line says so`, async () => {
    const { page, context, problems } = await openWithMidi(mode);
    await page.click('#midi');
    await page.waitForFunction(() => document.querySelector('#midi-line.fault') !== null, null, asked);
    assert.match(await page.textContent('#midi-line'), line);
    assert.equal(await page.getAttribute('#midi', 'aria-pressed'), 'false');
    assert.equal(await page.isHidden('#midi-settings'), true);
    // The page goes on as it was: the editor's keys still enter notes.
    await page.click('#new');
    await page.keyboard.type('z');
    assert.equal(await cell(page, 0, 0), 'C-4 01 ....');
    assert.deepEqual(problems, []);
    await context.close();
  });
}
