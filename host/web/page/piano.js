// The on-screen keyboard, for a phone, a tablet or anyone without a keyboard at hand: two
// octaves from C of the editor's octave, with the editor's octave keys, note off and clear
// beside them. While the editor has the keys and its cursor is on a cell's note, a key enters
// its note as the note key of the computer's keyboard does (and sounds it); otherwise it only
// sounds it on the editor's audition chip. Pointer events, so that a tap, a click and a pen all
// play it; nothing here needs hover or a right click.
const octaveSemitones = 12;
const keysShown = 2 * octaveSemitones;
// Where the black keys fall in an octave, by semitone.
const black = new Set([1, 3, 6, 8, 10]);

export class Piano {
  constructor(page) {
    this.page = page;
    this.$ = page.$;
    this.tapped = false; // a key was struck and its click has not come yet
  }

  bind() {
    const piano = this.$('piano');
    let white = 0;
    for (let semitone = 0; semitone < keysShown; ++semitone) {
      const key = document.createElement('button');
      const isBlack = black.has(semitone % octaveSemitones);
      key.className = `piano-key ${isBlack ? 'black' : 'white'}`;
      key.dataset.semitone = String(semitone);
      key.setAttribute('aria-label', `note ${semitone + 1} of the keyboard`);
      // A black key sits on the line between the white keys before and after it.
      if (isBlack) key.style.left = `calc(${(100 * white) / 14}% - var(--black-width) / 2)`;
      else white += 1;
      key.addEventListener('pointerdown', (event) => {
        event.preventDefault();
        this.tapped = true;
        this.play(semitone);
      });
      piano.append(key);
    }
    // The editor's own keys for these, as the computer's keyboard types them.
    for (const [id, key] of [['piano-down', '/'], ['piano-up', '*'], ['piano-off', '1'], ['piano-clear', 'Delete']]) {
      this.$(id).addEventListener('click', () => this.editorKey(key));
    }
    const toggle = this.$('piano-toggle');
    toggle.addEventListener('click', () => this.show(this.$('piano-box').hidden));
    // Shown at the start where the pointer is a finger.
    this.show(window.matchMedia('(pointer: coarse)').matches);
    // A tap's click comes where the finger is when it lifts: when the note moved the page under
    // it (a line shown or gone above), it would land on a cell or a button there. It is the
    // key's, and goes no further.
    document.addEventListener('pointerdown', (event) => {
      if (!piano.contains(event.target)) this.tapped = false;
    }, { capture: true });
    document.addEventListener('click', (event) => {
      if (!this.tapped) return;
      this.tapped = false;
      if (!piano.contains(event.target)) {
        event.preventDefault();
        event.stopPropagation();
      }
    }, { capture: true });
    this.sayWhenSoundStarts();
  }

  show(on) {
    this.$('piano-box').hidden = !on;
    this.$('piano-toggle').setAttribute('aria-pressed', String(on));
    if (on) this.draw();
  }

  // The keys struck enter notes only where a typed note key would.
  entering() {
    const { editor } = this.page;
    return editor.editing && editor.view?.focus === 'grid' && editor.view.cursor.field === 0 && !editor.view.prompt;
  }

  play(semitone) {
    const { editor, engine } = this.page;
    if (!editor.document) return;
    if (this.entering()) {
      this.editorKey(engine.constants.noteKeys[semitone]);
    } else {
      const audition = engine.editAudition(semitone);
      if (audition) editor.strike(audition, performance.now());
    }
  }

  // A key of the editor's, as the browser would name it, through the editor's own handling.
  editorKey(key) {
    const { editor } = this.page;
    if (!editor.document) return;
    editor.key({ key, code: '', target: document.body, shiftKey: false, ctrlKey: false, altKey: false, metaKey: false, preventDefault() {} });
    this.draw();
  }

  // The octave the keys start from, and whether they enter notes or only sound them.
  draw() {
    const view = this.page.editor.view;
    const octave = view ? view.octave : '';
    this.$('piano-label').textContent = this.page.editor.document
      ? `C-${octave} to B-${Number(octave) + 1}: ${this.entering() ? 'entering notes at the cursor' : 'sounding only (Edit, then a note cell, to enter them)'}`
      : 'a register log has no instruments to sound';
  }

  // Browsers make no sound before a tap or a click on the page (the page says so until its
  // sound runs: Page.openAudio), and some hold a context back until a tap resumes it.
  sayWhenSoundStarts() {
    document.addEventListener('pointerdown', () => {
      if (this.page.context?.state === 'suspended') this.page.context.resume();
    }, { capture: true });
    // What the keys do follows the editor: redrawn after whatever a tap or a key changed.
    for (const kind of ['click', 'keyup']) {
      document.addEventListener(kind, () => !this.$('piano-box').hidden && this.draw());
    }
  }
}
