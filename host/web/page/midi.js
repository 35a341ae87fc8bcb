// The page's MIDI keyboard, through Web MIDI: every input's bytes go to the module, which reads
// them with the one MIDI reader and takes each message as fmtune edit --midi does, through the
// editor's keys core (host/web/web_midi_exports.cpp). While the editor has the keys, a note on
// goes in at the cursor as the piano keys enter it, or with recording off (F9, or the box) is
// only heard; with the keys elsewhere it is only heard. A note off lets its note go. Velocity and
// chords are the terminal's --velocity and --chords. This moves bytes in and the notes out to the
// worklet; where the browser has no Web MIDI, or the musician refuses it, one line says so.
//
// Access is asked for when the musician presses the button, not as the page opens: asking
// unbidden puts a question before someone who came to listen, and the press also lets the page
// start its sound.

export class MidiKeyboard {
  constructor(page) {
    this.page = page;
    this.$ = page.$;
    this.access = null;
    this.asking = false;
    this.saidLog = false;
    this.inputs = new Set(); // the inputs listened to
    // What the keyboard's notes took: the tests look here.
    this.measures = { notes: 0 };
  }

  get engine() {
    return this.page.engine;
  }

  bind() {
    this.$('midi').addEventListener('click', () => this.open());
    for (const box of this.settingBoxes()) {
      box.addEventListener('change', () => {
        this.sendSettings();
        // The keys go back to the page, where the editor's are.
        box.blur();
      });
    }
    // F9 turns recording off and on in the module, as on the terminal; the box follows, after
    // the page's own listener on the document has handed the key over.
    window.addEventListener('keydown', () => this.access && this.drawSettings());
  }

  settingBoxes() {
    return [this.$('midi-record'), this.$('midi-velocity'), this.$('midi-chords')];
  }

  // The one line about the keyboard, plainly; `fault` when MIDI cannot be had.
  say(text, fault = false) {
    const line = this.$('midi-line');
    line.textContent = text;
    line.classList.toggle('fault', fault);
  }

  async open() {
    if (this.access || this.asking) return;
    if (typeof navigator.requestMIDIAccess !== 'function') {
      // Web MIDI is only offered to pages served over https or from this machine.
      return this.say(window.isSecureContext
        ? 'this browser has no Web MIDI: a MIDI keyboard cannot play into the page here'
        : 'Web MIDI is only for pages served over https (or from localhost): no MIDI keyboard here', true);
    }
    this.asking = true;
    this.say('asking the browser for the MIDI keyboards…');
    try {
      this.access = await navigator.requestMIDIAccess({ sysex: false });
    } catch (error) {
      const refused = error?.name === 'NotAllowedError' || error?.name === 'SecurityError';
      return this.say(refused
        ? 'MIDI access refused: the browser\'s settings for this site can allow it'
        : `no MIDI here: ${error?.message || error}`, true);
    } finally {
      this.asking = false;
    }
    this.engine.x.fm_midi_open();
    this.sendSettings();
    this.$('midi').setAttribute('aria-pressed', 'true');
    this.$('midi-settings').hidden = false;
    this.access.addEventListener?.('statechange', () => this.listen());
    this.listen();
  }

  // Every input, those plugged in later too; setting onmidimessage opens the port.
  listen() {
    for (const input of this.access.inputs.values()) {
      if (this.inputs.has(input)) continue;
      this.inputs.add(input);
      input.onmidimessage = (event) => this.take(event);
    }
    const names = [...this.access.inputs.values()].filter((input) => input.state !== 'disconnected')
      .map((input) => input.name || input.id);
    this.say(names.length > 0 ? `MIDI keyboard: ${names.join(', ')}`
      : 'MIDI: no keyboard connected; one plugged in is taken at once');
  }

  sendSettings() {
    const [record, velocity, chords] = this.settingBoxes().map((box) => (box.checked ? 1 : 0));
    this.engine.x.fm_midi_settings(record, velocity, chords);
  }

  drawSettings() {
    this.engine.x.fm_midi_state();
    const state = this.engine.state();
    this.settingBoxes().forEach((box, i) => (box.checked = state[i] === 1));
  }

  // A message from an input: its notes sound (timed from the message's own time stamp, on the
  // page's clock) or are let go of, and an entry is drawn and kept as a typed one is.
  take(event) {
    const { engine, page } = this;
    const editor = page.editor;
    const at = event.timeStamp > 0 ? event.timeStamp : performance.now();
    // A log shown has no edit session of its own: the one the module holds is a tune's before it.
    let taken = { tune: false };
    if (editor.document) {
      engine.withBytes(event.data, (p, n) => engine.x.fm_midi_bytes(p, n, editor.editing ? 1 : 0));
      taken = JSON.parse(engine.text());
    }
    if (!taken.tune) {
      this.saidLog = true;
      return this.say('MIDI notes sound with a tune\'s instruments: a register log has none', true);
    }
    if (this.saidLog) {
      this.saidLog = false;
      this.listen();
    }
    for (const note of taken.notes) {
      this.measures.notes += 1;
      if (note.sounds) editor.strike(note, at);
      else page.node?.port.postMessage({ type: 'note', id: 0, ...note });
    }
    editor.actOnEdit({ changed: taken.changed, request: null, audition: null, play: null, fileName: '' }, at);
  }
}
