// The WebAssembly module as every thread of the page uses it: the page itself (player and
// editor), the audio worklet that plays (worklet.js) and the worker that renders files
// (render_worker.js). Each instantiates the one module the page compiled; these are thin
// wrappers that move bytes in and out. What the JavaScript shares with the C++ (the channel
// count, the modifier flags, the names of the editor's requests) comes from the module itself,
// and so do the key codes: the page hands a key press over as the browser names it.

export async function instantiate(module) {
  const imports = {
    env: { emscripten_notify_memory_growth() {} },
    wasi_snapshot_preview1: {
      proc_exit(code) {
        throw new Error(`fmtune module exited with ${code}`);
      },
    },
  };
  const instance = await WebAssembly.instantiate(module, imports);
  const exports = instance.exports;
  exports._initialize();
  return new Engine(exports);
}

const encode = (text) => new TextEncoder().encode(text);

// Views are made afresh each time because a growing memory replaces its buffer.
export class Engine {
  constructor(exports) {
    this.x = exports;
    this.shared = null;
  }
  bytes(pointer, size) {
    return new Uint8Array(this.x.memory.buffer, pointer, size);
  }
  state() {
    return new Int32Array(this.x.memory.buffer, this.x.fm_state(), this.x.fm_state_size());
  }
  // What the page shares with the module (fm_page_constants), read once; the page's thread only
  // (an audio worklet has no TextDecoder).
  get constants() {
    if (this.shared === null) {
      this.x.fm_page_constants();
      this.shared = JSON.parse(this.text());
    }
    return this.shared;
  }
  // A key press ({key, code, shiftKey, ctrlKey, altKey, metaKey}, as a KeyboardEvent has them)
  // as the code the play view's key map takes, or with `editor` the editor; -1 for none.
  keyCode(event, editor = false) {
    const m = this.constants.modifiers;
    const flags = (event.shiftKey ? m.shift : 0) | (event.ctrlKey ? m.ctrl : 0) |
      (event.altKey ? m.alt : 0) | (event.metaKey ? m.meta : 0);
    return this.withTwo(encode(event.key ?? ''), encode(event.code ?? ''), (p, n, q, k) =>
      this.x.fm_key_code(p, n, q, k, flags, editor ? 1 : 0));
  }
  text() {
    return new TextDecoder().decode(this.bytes(this.x.fm_text_ptr(), this.x.fm_text_size()));
  }
  result() {
    return this.bytes(this.x.fm_result_ptr(), this.x.fm_result_size()).slice();
  }
  // Calls fn(pointer, size) with `data` copied into the module, and frees it afterwards.
  withBytes(data, fn) {
    const pointer = this.x.fm_alloc(data.length);
    this.bytes(pointer, data.length).set(data);
    try {
      return fn(pointer, data.length);
    } finally {
      this.x.fm_free(pointer);
    }
  }
  withTwo(first, second, fn) {
    return this.withBytes(first, (p1, n1) => this.withBytes(second, (p2, n2) => fn(p1, n1, p2, n2)));
  }
  builtin() {
    this.x.fm_builtin();
    return this.result();
  }
  // {image, warnings} or {error}: the one line the command line would print, after its
  // "fmtune CMD: ".
  // {kind: 'log', image} for a register log (`inflated`: out of a gzip file), its plain bytes.
  take(data, name, inflated = false) {
    const kind = this.withTwo(data, encode(name), (p, n, q, m) =>
      this.x.fm_take(p, n, q, m, inflated ? 1 : 0));
    if (kind === 0) return { error: this.text() };
    const warnings = this.text().split('\n').filter(Boolean);
    const beatRows = kind === 1 ? this.state()[0] : 0;
    const source = kind === 1 && this.state()[1] === 1;
    return { kind: kind === 2 ? 'log' : 'tune', image: this.result(), warnings, beatRows, source };
  }
  // The most a file starting with `first` may hold, and the line that refuses a larger one.
  inputLimit(first, name) {
    return this.withTwo(first, encode(name), (p, n, q, m) =>
      this.x.fm_input_limit(p, n, q, m)) >>> 0;
  }
  // A file that starts with these bytes is gzip'd.
  gzipped(first) {
    return this.withBytes(first, (p, n) => this.x.fm_gzipped(p, n)) === 1;
  }
  tooLarge(name, size, limit, first = new Uint8Array(0)) {
    this.withTwo(encode(name), first, (p, n, q, m) => this.x.fm_too_large(p, n, size, limit, q, m));
    return this.text();
  }
  // The line under a render cut at the longest render, as fmtune render says it.
  renderNotice(name, isLog) {
    this.withBytes(encode(name), (p, n) =>
      this.x.fm_render_notice(p, n, isLog ? 1 : 0));
    return this.text();
  }
  unreadableLog(name, reason) {
    this.withTwo(encode(name), encode(reason), (p, n, q, m) =>
      this.x.fm_unreadable_log(p, n, q, m));
    return this.text();
  }
  describeLog(bytes) {
    this.withBytes(bytes, (p, n) => this.x.fm_describe_log(p, n));
    const s = this.state();
    const [title, game, author] = this.text().split('\n');
    return { log: true, title, game, author, lengthMs: s[0], looped: s[1] === 1, opl3: s[2] === 1 };
  }
  // The terminal view's title, order list, instrument names and pattern grids, read once per
  // tune, and where its play starts. The module's key map takes the tune's beat from here.
  describe(image, beatRows = 0) {
    this.withBytes(image, (p, n) => this.x.fm_describe(p, n, beatRows));
    const s = this.state();
    const orders = [];
    const instruments = new Map();
    const patterns = new Map();
    const credits = { title: '', author: '' };
    let rows = null;
    for (const line of this.text().split('\n')) {
      const space = line.indexOf(' ');
      const word = space < 0 ? line : line.slice(0, space);
      const rest = line.slice(space + 1);
      if (rows === null && (word === 'title' || word === 'author')) {
        credits[word] = rest;
      } else if (word === 'orders') {
        orders.push(...rest.split(' ').filter(Boolean));
      } else if (word === 'instrument') {
        // "0E Soft flute", as the terminal view heads a channel that holds it.
        instruments.set(parseInt(rest.slice(0, 2), 16), rest);
      } else if (word === 'pattern') {
        rows = [];
        patterns.set(Number(rest), rows);
      } else if (rows && line !== '') {
        const [number, ...cells] = line.split('|');
        rows.push({ number, cells });
      }
    }
    return {
      ...credits,
      orders,
      instruments,
      patterns,
      tickRate: s[0],
      speed: s[1],
      orderCount: s[2],
      lengthTicks: s[3],
      repeated: s[4] === 1,
      start: { order: s[5], pattern: s[6], line: s[7], ticks: 0, playedMs: 0, repeats: 0, repeatMs: 0 },
    };
  }
  // The status line of the described tune where a play stands, as fmtune play --no-ui prints it,
  // and how far through its time the play is (0..1), as the terminal view's progress bar fills.
  status(position) {
    const p = position;
    this.x.fm_status(p.playedMs ?? 0, p.order, p.pattern, p.line, p.repeats ?? 0, p.repeatMs ?? 0);
    return { text: this.text(), fraction: this.state()[0] / 10000 };
  }
  // A key of the view through the module's key map: what the play is to do ('none', 'quit',
  // 'back', 'on', or null for a key that means nothing there) and the settings it leaves.
  // `seekSeconds`: how far the time keys (, . < >) asked the play to move.
  key(code, now) {
    const action = this.x.fm_key(code, now);
    const seekSeconds = this.state()[8];
    return { action: [ 'none', 'quit', 'back', 'on', null ][action], seekSeconds, settings: this.keySettings() };
  }
  keySettings(now = performance.now(), unpause = false) {
    this.x.fm_key_settings(now, unpause ? 1 : 0);
    const s = this.state();
    return {
      audible: s[0],
      paused: s[1] === 1,
      volume: s[2],
      keepLooping: s[3] === 1,
      showKeys: s[4] === 1,
      beatRows: s[6],
      page: ['none', 'keys', 'effects', 'messages'][s[7]] ?? 'none',
    };
  }
  // A meter's length in `cells` on the terminal view's scale.
  meter(peak, cells) {
    return this.x.fm_meter_cells(peak, cells);
  }
  // The effect reference the play view and the editor show behind e and F1: {intro, rows}.
  effectReference() {
    this.x.fm_effect_reference();
    return JSON.parse(this.text());
  }
  vgm(image, name) {
    this.withTwo(image, encode(name), (p, n, q, m) => this.x.fm_vgm(p, n, q, m));
    return this.result();
  }
  // An instrument bank, for the editor's panel: whether a file's first bytes or name say it is
  // one, what it may hold, the line that refuses it past that.
  bankFile(first, name) {
    return this.withTwo(first, encode(name), (p, n, q, m) => this.x.fm_bank_file(p, n, q, m)) === 1;
  }
  bankLimit(first, name) {
    return this.withTwo(first, encode(name), (p, n, q, m) => this.x.fm_bank_limit(p, n, q, m));
  }
  bankTooLarge(name, size, limit, first) {
    this.withTwo(encode(name), first, (p, n, q, m) => this.x.fm_bank_too_large(p, n, size, limit, q, m));
    return this.text();
  }
  // A bank's bytes into the editor's instrument panel: {} or {error}.
  editOpenBank(bytes, name) {
    const opened = this.withTwo(bytes, encode(name), (p, n, q, m) => this.x.fm_edit_open_bank(p, n, q, m)) === 1;
    return opened ? {} : { error: this.text() };
  }
  // The editor: one edit session of tune source, the terminal's.
  editOpen(text, name, fresh = false) {
    this.withTwo(encode(text), encode(name), (p, n, q, m) =>
      this.x.fm_edit_open(p, n, q, m, fresh ? 1 : 0));
  }
  // A checked image's source: {text} or {error}.
  editDump(image) {
    const ok = this.withBytes(image, (p, n) => this.x.fm_edit_dump(p, n)) === 1;
    return ok ? { text: this.text() } : { error: this.text() };
  }
  editKey(code, now) {
    const taken = this.x.fm_edit_key(code, now) === 1;
    const s = this.state();
    return {
      taken,
      changed: s[0] === 1,
      request: this.constants.editRequests[s[1]] ?? null,
      audition: s[2] === 1 ? { channel: s[3], note: s[4], instrument: s[5] } : null,
      play: s[6] === 2 ? 'back' : s[6] === 3 ? 'on' : null,
      instruments: s[7] === 1,
      fileName: this.text(),
    };
  }
  editView() {
    this.x.fm_edit_view();
    return JSON.parse(this.text());
  }
  // The editor's keys as fmtune edit lists them on '?': [{keys, does}], a heading with no
  // `does`.
  editKeyHelp() {
    this.x.fm_edit_key_help();
    return JSON.parse(this.text());
  }
  editText() {
    this.x.fm_edit_text();
    return this.text();
  }
  // The text as built, or one pattern of it looped: {image, beatRows} or {error}.
  editBuild(pattern = -1) {
    if (this.x.fm_edit_build(pattern) !== 1) return { error: this.text() };
    return { image: this.result(), beatRows: this.state()[0] };
  }
  // The instruments' image when it changed since the last call (or `always`), else null.
  editInstruments(always = false) {
    return this.x.fm_edit_instruments(always ? 1 : 0) === 1 ? this.result() : null;
  }
  editPlaying(playing, follow, order) {
    this.x.fm_edit_playing(playing ? 1 : 0, follow ? 1 : 0, order);
  }
  editSaved(name = '') {
    this.withBytes(encode(name), (p, n) => this.x.fm_edit_saved(p, n));
  }
  editNotice(text) {
    this.withBytes(encode(text), (p, n) => this.x.fm_edit_notice(p, n));
  }
  editMoveTo(row, column) {
    this.x.fm_edit_move_to(row, column);
  }
  // How the note `semitone` above C of the octave set sounds, entered nowhere: {channel, note,
  // instrument}, or null outside the notes a cell can hold.
  editAudition(semitone) {
    if (this.x.fm_edit_audition(semitone) !== 1) return null;
    const s = this.state();
    return { channel: s[0], note: s[1], instrument: s[2] };
  }
  editCursor() {
    this.x.fm_edit_cursor();
    const s = this.state();
    return { order: s[0], row: s[1], pattern: s[2] };
  }
}
