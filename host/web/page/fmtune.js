// fmtune in the browser. One module in three places: the page (this file as a <script
// type=module>), the audio worklet that plays (loaded with audioWorklet.addModule) and the
// worker that renders WAV files (new Worker(..., {type: 'module'})). All three run the same
// WebAssembly module, which the page fetches and compiles once and posts to the other two.

const chipRate = 49716;
const playerChannels = 9;
const allPlayers = (1 << playerChannels) - 1;
// The terminal view's meter resolution.
const meterCells = 40;
// Keys as the module's key map takes them: characters, and these for the rest.
const keyLeft = 0x1000;
const keyRight = 0x1001;
const keyEscape = 0x1002;
// Shift with a digit on a US keyboard, which the key map reads as a solo.
const shiftedDigits = '!@#$%^&*(';
// The editor's keys as the module takes them (editing/keys/editor_key_codes.h).
const editorKeys = {
  ArrowLeft: 0x1000, ArrowRight: 0x1001, Escape: 0x1002, ArrowUp: 0x1003, ArrowDown: 0x1004,
  PageUp: 0x1005, PageDown: 0x1006, Home: 0x1007, End: 0x1008, Insert: 0x1009, Delete: 0x100a,
  Backspace: 0x100b, Enter: 10, Tab: 9,
};
const editorBackTab = 0x100c;
const editorF1 = 0x1011;
const editorShift = 0x20000;
const editorAlt = 0x10000;
// What an editor key asks of the host (editing::EditRequest).
const editRequests = [null, 'song', 'pattern', 'cursor', 'stop', 'save', 'save-as', 'quit', 'save-and-quit'];
// Where the page keeps the document, so that a closed tab loses nothing.
const storedDocument = 'fmtune.document';
// Below this an output counts as silence: a decayed voice can stay a step off zero.
const quiet = 1 / 1024;

// ---------------------------------------------------------------------------------------------
// The module, as every thread uses it.

async function instantiate(module) {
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

// Thin wrappers that move bytes in and out; views are made afresh each time because a growing
// memory replaces its buffer.
class Engine {
  constructor(exports) {
    this.x = exports;
  }
  bytes(pointer, size) {
    return new Uint8Array(this.x.memory.buffer, pointer, size);
  }
  state() {
    return new Int32Array(this.x.memory.buffer, this.x.fm_state(), 2 * playerChannels);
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
    const kind = this.withTwo(data, new TextEncoder().encode(name), (p, n, q, m) =>
      this.x.fm_take(p, n, q, m, inflated ? 1 : 0));
    if (kind === 0) return { error: this.text() };
    const warnings = this.text().split('\n').filter(Boolean);
    const beatRows = kind === 1 ? this.state()[0] : 0;
    const source = kind === 1 && this.state()[1] === 1;
    return { kind: kind === 2 ? 'log' : 'tune', image: this.result(), warnings, beatRows, source };
  }
  // The most a file starting with `first` may hold, and the line that refuses a larger one.
  inputLimit(first, name) {
    return this.withTwo(first, new TextEncoder().encode(name), (p, n, q, m) =>
      this.x.fm_input_limit(p, n, q, m)) >>> 0;
  }
  tooLarge(name, size, limit) {
    this.withBytes(new TextEncoder().encode(name), (p, n) => this.x.fm_too_large(p, n, size, limit));
    return this.text();
  }
  // The line under a render cut at the longest render, as fmtune render says it.
  renderNotice(name, isLog) {
    this.withBytes(new TextEncoder().encode(name), (p, n) =>
      this.x.fm_render_notice(p, n, isLog ? 1 : 0));
    return this.text();
  }
  unreadableLog(name, reason) {
    this.withTwo(new TextEncoder().encode(name), new TextEncoder().encode(reason), (p, n, q, m) =>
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
  // The status line of the described tune where a play stands, as fmtune play --no-ui prints it.
  status(position) {
    const p = position;
    this.x.fm_status(p.playedMs ?? 0, p.order, p.pattern, p.line, p.repeats ?? 0, p.repeatMs ?? 0);
    return this.text();
  }
  // A key of the view through the module's key map: what the play is to do ('none', 'quit',
  // 'back', 'on', or null for a key that means nothing there) and the settings it leaves.
  key(code, now) {
    const action = this.x.fm_key(code, now);
    return { action: [ 'none', 'quit', 'back', 'on', null ][action], settings: this.keySettings() };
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
    };
  }
  // A meter's length in `cells` on the terminal view's scale.
  meter(peak, cells) {
    return this.x.fm_meter_cells(peak, cells);
  }
  vgm(image, name) {
    this.withTwo(image, new TextEncoder().encode(name), (p, n, q, m) => this.x.fm_vgm(p, n, q, m));
    return this.result();
  }
  // The editor: one edit session of tune source, the terminal's.
  editOpen(text, name, fresh = false) {
    this.withTwo(new TextEncoder().encode(text), new TextEncoder().encode(name), (p, n, q, m) =>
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
      request: editRequests[s[1]] ?? null,
      audition: s[2] === 1 ? { channel: s[3], note: s[4], instrument: s[5] } : null,
      play: s[6] === 2 ? 'back' : s[6] === 3 ? 'on' : null,
      fileName: this.text(),
    };
  }
  editView() {
    this.x.fm_edit_view();
    return JSON.parse(this.text());
  }
  editKeyHelp() {
    this.x.fm_edit_key_help();
    return this.text();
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
    this.withBytes(new TextEncoder().encode(name), (p, n) => this.x.fm_edit_saved(p, n));
  }
  editNotice(text) {
    this.withBytes(new TextEncoder().encode(text), (p, n) => this.x.fm_edit_notice(p, n));
  }
  editMoveTo(row, column) {
    this.x.fm_edit_move_to(row, column);
  }
  editCursor() {
    this.x.fm_edit_cursor();
    const s = this.state();
    return { order: s[0], row: s[1], pattern: s[2] };
  }
}

// ---------------------------------------------------------------------------------------------
// The audio worklet: the player and the synth in the audio thread.

const inWorklet = typeof AudioWorkletGlobalScope !== 'undefined' && globalThis instanceof AudioWorkletGlobalScope;
const inWorker = typeof WorkerGlobalScope !== 'undefined' && globalThis instanceof WorkerGlobalScope;

// How often the worklet tells the page where the play is (callbacks of 128 frames).
const reportEvery = 8;
// Synth frames a seek may run silently per callback: about a millisecond of work.
const seekBudget = 16384;

if (inWorklet) {
  class FmtuneProcessor extends AudioWorkletProcessor {
    constructor(options) {
      super();
      this.engine = null;
      this.pending = [];
      this.open = false;
      this.audible = allPlayers;
      this.keepLooping = false;
      this.callbacks = 0;
      this.sounded = false;
      this.seeking = false;
      this.lastCallbackFrame = -1;
      this.skippedQuanta = 0;
      this.auditionOpen = false;
      this.auditionSilent = true;
      this.awaitedStrike = null;
      this.port.onmessage = (event) => {
        if (this.engine) this.handle(event.data);
        else this.pending.push(event.data);
      };
      instantiate(options.processorOptions.module).then((engine) => {
        this.engine = engine;
        for (const message of this.pending) this.handle(message);
        this.pending = [];
      });
    }

    handle(message) {
      const x = this.engine.x;
      switch (message.type) {
        case 'open':
          this.engine.withBytes(message.image, (p, n) =>
            message.kind === 'log' ? x.fm_play_open_log(p, n, sampleRate) : x.fm_play_open(p, n, sampleRate));
          this.open = true;
          this.playId = message.id;
          this.sounded = false;
          x.fm_play_set_audible(this.audible);
          x.fm_play_keep_looping(this.keepLooping ? 1 : 0);
          break;
        case 'pause':
          x.fm_play_pause(message.paused ? 1 : 0);
          break;
        case 'stop':
          x.fm_play_stop();
          break;
        case 'seek':
          x.fm_play_seek(message.order);
          this.seeking = true;
          break;
        case 'step':
          x.fm_play_step(message.delta);
          this.seeking = true;
          break;
        case 'audible':
          this.audible = message.players;
          x.fm_play_set_audible(this.audible);
          break;
        case 'loop':
          this.keepLooping = message.keep;
          x.fm_play_keep_looping(this.keepLooping ? 1 : 0);
          break;
        case 'start-at':
          x.fm_play_start_at(message.order, message.line);
          this.seeking = true;
          break;
        case 'rebuild':
          this.engine.withBytes(message.image, (p, n) => x.fm_play_rebuild(p, n));
          this.seeking = true;
          break;
        case 'instruments':
          this.engine.withBytes(message.image, (p, n) =>
            this.auditionOpen ? x.fm_audition_use(p, n) : x.fm_audition_open(p, n, sampleRate));
          this.auditionOpen = true;
          x.fm_audition_audible(this.audible);
          break;
        case 'strike':
          x.fm_audition_strike(message.channel, message.note, message.instrument);
          // Only a note from silence has a first sound to time.
          if (this.auditionSilent && this.awaitedStrike === null) {
            this.awaitedStrike = message.id;
            this.strikeFrame = currentFrame;
          }
          break;
      }
      if (message.type === 'audible' && this.auditionOpen) x.fm_audition_audible(this.audible);
    }

    // The notes tried while nothing plays, into the output; told when a note from silence sounds.
    renderAudition(output, frames) {
      const x = this.engine.x;
      const samples = new Float32Array(x.memory.buffer, x.fm_audition_pull(frames), 2 * frames);
      output[0].set(samples.subarray(0, frames));
      if (output[1]) output[1].set(samples.subarray(frames));
      // The first frame of the quantum loud on either side (planar: left, then right).
      let first = frames;
      for (let i = 0; i < 2 * frames; ++i) {
        if (Math.abs(samples[i]) >= quiet) first = Math.min(first, i % frames);
      }
      const loud = first < frames;
      if (loud && this.awaitedStrike !== null) {
        const frame = currentFrame + first;
        this.port.postMessage({ type: 'auditionSounded', id: this.awaitedStrike, frame, after: frame - this.strikeFrame });
        this.awaitedStrike = null;
      }
      this.auditionSilent = !loud;
    }

    process(inputs, outputs) {
      const output = outputs[0];
      // The render quantum's frame count tells whether the device skipped callbacks: a jump of
      // more than one quantum is audio the page never made.
      if (this.lastCallbackFrame >= 0 && currentFrame - this.lastCallbackFrame > 128) {
        this.skippedQuanta += (currentFrame - this.lastCallbackFrame) / 128 - 1;
      }
      this.lastCallbackFrame = currentFrame;
      if (!this.engine) return true;
      const x = this.engine.x;
      const frames = output[0].length;
      if (this.auditionOpen) this.renderAudition(output, frames);
      if (!this.open) return true;
      if (this.seeking && x.fm_play_advance_seek(seekBudget) === 1) this.seeking = false;
      const pointer = x.fm_play_pull(frames);
      const samples = new Float32Array(x.memory.buffer, pointer, 2 * frames);
      const mix = (channel, from) => {
        for (let i = 0; i < frames; ++i) channel[i] += samples[from + i];
      };
      if (this.auditionOpen) {
        mix(output[0], 0);
        if (output[1]) mix(output[1], frames);
      } else {
        output[0].set(samples.subarray(0, frames));
        if (output[1]) output[1].set(samples.subarray(frames));
      }
      if (!this.sounded) {
        for (let i = 0; i < 2 * frames; ++i) {
          if (samples[i] !== 0) {
            this.sounded = true;
            this.port.postMessage({ type: 'sounding', frame: currentFrame });
            break;
          }
        }
      }
      if (++this.callbacks % reportEvery === 0) {
        const s = this.engine.state();
        const report = {
          type: 'state',
          play: this.playId,
          phase: s[0],
          order: s[1],
          pattern: s[2],
          line: s[3],
          ticks: s[4],
          seeking: s[5] === 1,
          finished: s[6] === 1,
          pass: s[7],
          playedMs: s[8],
          repeats: s[9],
          repeatMs: s[10],
          skippedQuanta: this.skippedQuanta,
          callbacks: this.callbacks,
          peaks: null,
          instruments: null,
        };
        if (x.fm_play_take_channels() === 1) {
          const channels = this.engine.state();
          report.peaks = Array.from(channels.subarray(0, playerChannels));
          report.instruments = Array.from(channels.subarray(playerChannels, 2 * playerChannels));
        }
        this.port.postMessage(report);
      }
      return true;
    }
  }
  registerProcessor('fmtune-player', FmtuneProcessor);
}

// ---------------------------------------------------------------------------------------------
// The render worker: a whole play as a 16-bit stereo WAV file.

function wavFile(chunks, frames, rate) {
  const dataBytes = frames * 4;
  const header = new DataView(new ArrayBuffer(44));
  const ascii = (offset, text) => {
    for (let i = 0; i < text.length; ++i) header.setUint8(offset + i, text.charCodeAt(i));
  };
  ascii(0, 'RIFF');
  header.setUint32(4, 36 + dataBytes, true);
  ascii(8, 'WAVE');
  ascii(12, 'fmt ');
  header.setUint32(16, 16, true);
  header.setUint16(20, 1, true); // PCM
  header.setUint16(22, 2, true);
  header.setUint32(24, rate, true);
  header.setUint32(28, rate * 4, true);
  header.setUint16(32, 4, true);
  header.setUint16(34, 16, true);
  ascii(36, 'data');
  header.setUint32(40, dataBytes, true);
  const file = new Uint8Array(44 + dataBytes);
  file.set(new Uint8Array(header.buffer), 0);
  let at = 44;
  for (const chunk of chunks) {
    file.set(chunk, at);
    at += chunk.length;
  }
  return file;
}

if (inWorker) {
  globalThis.onmessage = async (event) => {
    const { module, image, kind, rate } = event.data;
    const started = performance.now();
    const engine = await instantiate(module);
    const x = engine.x;
    engine.withBytes(image, (p, n) =>
      kind === 'log' ? x.fm_render_open_log(p, n, rate) : x.fm_render_open(p, n, rate));
    const chunks = [];
    let frames = 0;
    let lastReport = 0;
    let cut = false;
    for (;;) {
      const made = x.fm_render_step(16384);
      if (made === 0) break;
      chunks.push(engine.result());
      frames += made;
      cut = engine.state()[1] === 1;
      const now = performance.now();
      if (now - lastReport > 50) {
        lastReport = now;
        postMessage({ type: 'progress', fraction: engine.state()[0] / 10000 });
      }
    }
    const seconds = (performance.now() - started) / 1000;
    const file = wavFile(chunks, frames, rate);
    postMessage({ type: 'done', wav: file.buffer, frames, rate, seconds, cut }, [file.buffer]);
  };
}

// ---------------------------------------------------------------------------------------------
// The page.

// A gzip'd log (.vgz) inflated by the browser's own inflater: {bytes} or {error}. Output past a
// log's limit is refused as it comes, so that a small file that inflates without end cannot take
// the tab's memory.
async function inflate(bytes, limit) {
  try {
    const stream = new Blob([bytes]).stream().pipeThrough(new DecompressionStream('gzip'));
    const chunks = [];
    let total = 0;
    for await (const chunk of stream) {
      total += chunk.length;
      if (total > limit) return { error: `inflates to more than ${limit >> 20} MiB` };
      chunks.push(chunk);
    }
    const out = new Uint8Array(total);
    let at = 0;
    for (const chunk of chunks) {
      out.set(chunk, at);
      at += chunk.length;
    }
    return { bytes: out };
  } catch {
    return { error: 'the gzip data is damaged or cut short' };
  }
}

const inPage = typeof document !== 'undefined';

function formatTime(seconds) {
  const whole = Math.max(0, Math.floor(seconds));
  return `${Math.floor(whole / 60)}:${String(whole % 60).padStart(2, '0')}`;
}

class Page {
  constructor() {
    this.$ = (id) => document.getElementById(id);
    this.module = null;
    this.engine = null; // the page's own instance: intake, description, VGM
    this.context = null;
    this.node = null;
    this.audioReady = null;
    this.tune = null; // {image, name, description, orders, patterns}
    this.playing = false;
    this.paused = false;
    this.audible = allPlayers;
    this.keepLooping = false;
    this.playId = 0;
    this.volumePercent = 100;
    this.instruments = new Array(playerChannels).fill(0);
    this.position = { order: 0, pattern: -1, line: 0, ticks: 0 };
    this.shownPattern = null;
    this.clickTime = 0;
    this.measures = { firstSoundMs: null, skippedQuanta: 0, callbacks: 0, renders: [], auditionMs: [], auditionRenderedMs: [], auditionInWorkletMs: [], editKeyMs: [] };
    // The tune's source as an edit session in the module, when the tune has one (a log has none);
    // `editing` when the keys are the editor's.
    this.document = null;
    this.restoredUnsaved = false;
    this.editing = false;
    this.view = null;
    this.playKind = null; // 'song', 'pattern' or 'cursor' while a play runs
    this.strikeTimes = new Map();
    this.strikeId = 0;
    globalThis.fmtunePage = this; // for the tests and the curious
  }

  async start() {
    this.module = await WebAssembly.compileStreaming(fetch(new URL('fmtune.wasm', import.meta.url)));
    this.engine = await instantiate(this.module);
    this.buildChannels();
    this.bind();
    const builtin = this.engine.builtin();
    this.show(builtin, 'built-in tune');
    const stored = this.storedDocument();
    if (stored) {
      this.openDocument(stored.text, stored.name);
      // Changes not downloaded before the tab closed are still not downloaded.
      this.restoredUnsaved = stored.unsaved === true;
      this.storeDocument();
      this.drawEdit();
    } else {
      this.openDocument(this.engine.editDump(builtin).text, 'built-in tune');
    }
    this.$('play').disabled = false;
    document.body.dataset.ready = 'true';
  }

  // Makes `image` (checked; for a log its plain bytes) the page's tune; the sound follows if a
  // play is running.
  show(image, name, kind = 'tune', beatRows = 0) {
    const description =
      kind === 'log' ? this.engine.describeLog(image) : this.engine.describe(image, beatRows);
    const orders = description.orders ?? [];
    const patterns = description.patterns ?? new Map();
    this.tune = { image, name, kind, description, orders, patterns };
    // The tune's own title and author, as the terminal view heads its screen; else the file's name.
    // (A log's tag is shown where the grid would be.)
    const tune = kind === 'tune';
    this.$('tune-name').textContent = (tune && description.title) || name;
    this.$('tune-author').textContent = tune && description.author ? `by ${description.author}` : '';
    this.beatRows = kind === 'log' ? 0 : this.engine.keySettings().beatRows;
    if (kind === 'log') {
      this.total = formatTime(description.lengthMs / 1000) + (description.looped ? ' + loop' : '');
    }
    // A log is only writes to the chip: meters, but no order list or patterns, and it is its own
    // register log already.
    this.$('vgm').disabled = kind === 'log';
    const list = this.$('orders');
    list.replaceChildren();
    orders.forEach((entry, index) => {
      const button = document.createElement('button');
      button.textContent = entry;
      button.title = `order position ${index}: ${entry}`;
      button.dataset.order = String(index);
      button.addEventListener('click', () => this.seek(index));
      list.append(button);
    });
    this.shownPattern = null;
    // Before Play, the pattern the play starts with, at its first line.
    this.position = description.start ?? { order: 0, pattern: -1, line: 0, ticks: 0 };
    this.instruments.fill(0);
    this.drawInstruments();
    this.drawPosition();
  }

  take(data, name, inflated = false) {
    const taken = this.engine.take(data, name, inflated);
    if (taken.error) {
      // The tune that was playing goes on.
      this.$('error').textContent = taken.error;
      return false;
    }
    if (!this.mayDropDocument()) return false;
    this.$('error').textContent = '';
    this.$('notice').textContent = taken.warnings.join('\n');
    this.show(taken.image, name, taken.kind, taken.beatRows);
    if (taken.kind === 'log') {
      this.closeDocument();
    } else {
      // Source is edited as it was written; an image as its dump, when it has one.
      const dumped = taken.source ? null : this.engine.editDump(taken.image);
      if (taken.source) this.openDocument(new TextDecoder().decode(data), name);
      else if (!dumped.error) this.openDocument(dumped.text, name.replace(/\.[^.]*$/, '') + '.tune');
      else this.closeDocument();
    }
    if (this.playing) this.openPlay();
    return true;
  }

  // A file is read only once its size is known to be within what its kind may hold, so that a
  // huge file is refused at once rather than read into the tab.
  async takeFile(file) {
    const first = new Uint8Array(await file.slice(0, this.engine.x.fm_input_peek()).arrayBuffer());
    const limit = this.engine.inputLimit(first, file.name);
    if (file.size > limit) {
      this.$('error').textContent = this.engine.tooLarge(file.name, file.size, limit);
      return false;
    }
    const bytes = new Uint8Array(await file.arrayBuffer());
    if (bytes.length >= 2 && bytes[0] === 0x1f && bytes[1] === 0x8b) {
      const inflated = await inflate(bytes, limit);
      if (inflated.error) {
        this.$('error').textContent = this.engine.unreadableLog(file.name, inflated.error);
        return false;
      }
      return this.take(inflated.bytes, file.name, true);
    }
    return this.take(bytes, file.name);
  }

  buildChannels() {
    const strip = this.$('channels');
    for (let c = 0; c < playerChannels; ++c) {
      const button = document.createElement('button');
      button.className = 'channel';
      button.dataset.channel = String(c);
      button.title = 'click: mute; shift-click: solo';
      // Numbered from 1, as the terminal view and its keys number them.
      button.innerHTML = `<span class="label"><b>${c + 1}</b> <span class="instrument">--</span></span>` +
        '<span class="meter"><span class="unlit"></span></span>';
      // A click is the channel's key, a shift-click its solo key.
      button.addEventListener('click', (event) =>
        this.press(event.shiftKey ? shiftedDigits.charCodeAt(c) : 49 + c));
      strip.append(button);
    }
  }

  setAudible(players) {
    this.audible = players;
    for (const button of this.$('channels').children) {
      button.classList.toggle('muted', (this.audible & (1 << Number(button.dataset.channel))) === 0);
    }
    // Channels counted from 1, as everywhere.
    this.$('grid').dataset.muted = Array.from({ length: playerChannels }, (_, c) => c)
      .filter((c) => (this.audible & (1 << c)) === 0).map((c) => c + 1).join(' ');
    if (this.node) this.node.port.postMessage({ type: 'audible', players: this.audible });
  }

  bind() {
    this.$('play').addEventListener('click', () => this.playOrPause());
    this.$('stop').addEventListener('click', () => this.press('q'.charCodeAt(0)));
    this.$('file').addEventListener('change', (event) => {
      if (event.target.files[0]) this.takeFile(event.target.files[0]);
      event.target.value = '';
    });
    document.addEventListener('dragover', (event) => {
      event.preventDefault();
      document.body.classList.add('dragging');
    });
    document.addEventListener('dragleave', () => document.body.classList.remove('dragging'));
    document.addEventListener('drop', (event) => {
      event.preventDefault();
      document.body.classList.remove('dragging');
      const file = event.dataTransfer.files[0];
      if (file) this.takeFile(file);
    });
    this.$('wav').addEventListener('click', () => this.downloadWav(Number(this.$('rate').value)));
    this.$('edit').addEventListener('click', () => this.setEditing(!this.editing));
    this.$('new').addEventListener('click', () => {
      if (!this.mayDropDocument()) return;
      this.openDocument('', 'untitled.tune', true);
      this.setEditing(true);
    });
    this.$('source').addEventListener('click', () => this.document && this.saveSource(''));
    this.$('vgm').addEventListener('click', () => this.downloadVgm());
    this.$('grid').addEventListener('click', (event) => this.clickCell(event));
    document.addEventListener('keydown', (event) => this.key(event));
  }

  // The terminal's keys, through the one key map the terminal uses; digits are read by key
  // position, so that shift works on every keyboard layout.
  keyCode(event) {
    const digit = /^(?:Digit|Numpad)([0-9])$/.exec(event.code);
    if (digit) {
      const d = Number(digit[1]);
      return event.shiftKey && d > 0 ? shiftedDigits.charCodeAt(d - 1) : 48 + d;
    }
    if (event.code === 'Space') return 32;
    if (event.key === 'ArrowLeft') return keyLeft;
    if (event.key === 'ArrowRight') return keyRight;
    if (event.key === 'Escape') return keyEscape;
    return event.key.length === 1 ? event.key.charCodeAt(0) : -1;
  }

  key(event) {
    if (this.editing) return this.editorKey(event);
    if (event.target instanceof HTMLInputElement || event.target instanceof HTMLSelectElement) return;
    // F2 takes the keys to the editor, as the terminal's F2 takes them to the grid.
    if (event.key === 'F2' && this.document) {
      this.setEditing(true);
      event.preventDefault();
      return;
    }
    if (event.ctrlKey || event.metaKey || event.altKey) return;
    const code = this.keyCode(event);
    if (code < 0) return;
    // Before a play, space starts one, as the Play button does.
    if (code === 32 && !this.playing) this.playOrPause();
    else if (!this.press(code)) return;
    event.preventDefault();
  }

  // A key of the view; false when it means nothing there.
  press(code) {
    const { action, settings } = this.engine.key(code, performance.now());
    this.applyKeys(settings);
    if (action === 'quit') this.stop();
    else if (action === 'back') this.step(-1);
    else if (action === 'on') this.step(1);
    return action !== null;
  }

  applyKeys(settings) {
    if (settings.audible !== this.audible) this.setAudible(settings.audible);
    if (this.playing && settings.paused !== this.paused) {
      this.paused = settings.paused;
      this.node.port.postMessage({ type: 'pause', paused: this.paused });
      this.drawButtons();
    }
    if (settings.volume !== this.volumePercent) this.setVolume(settings.volume);
    if (settings.keepLooping !== this.keepLooping) this.setKeepLooping(settings.keepLooping);
    if (this.tune?.kind !== 'log' && settings.beatRows !== this.beatRows) {
      this.beatRows = settings.beatRows;
      this.markBeats();
    }
    this.$('help-keys').hidden = !settings.showKeys;
  }

  setVolume(percent) {
    this.volumePercent = percent;
    if (this.gain) this.gain.gain.value = this.volumePercent / 100;
    this.drawPosition();
  }

  setKeepLooping(keep) {
    this.keepLooping = keep;
    if (this.node) this.node.port.postMessage({ type: 'loop', keep });
    this.drawPosition();
  }

  // The context is made once, for what first asks for sound: a play gets the larger buffers a
  // tab in the background needs ('playback'), the editor the short way from a key to a note
  // ('interactive'). Asked for at once by two callers, it is still made once.
  ensureAudio() {
    this.audioReady ??= this.openAudio(this.editing ? 'interactive' : 'playback');
    return this.audioReady;
  }

  async openAudio(latencyHint) {
    this.context = new AudioContext({ latencyHint });
    this.latencyHint = latencyHint;
    await this.context.audioWorklet.addModule(new URL(import.meta.url));
    this.node = new AudioWorkletNode(this.context, 'fmtune-player', {
      numberOfInputs: 0,
      outputChannelCount: [2],
      processorOptions: { module: this.module },
    });
    this.node.port.onmessage = (event) => this.fromWorklet(event.data);
    this.instrumentsSent = false;
    // The volume keys act after the play, as the terminal's do: renders are not affected.
    this.gain = new GainNode(this.context, { gain: this.volumePercent / 100 });
    this.node.connect(this.gain).connect(this.context.destination);
    this.node.port.postMessage({ type: 'loop', keep: this.keepLooping });
  }

  // Editing begins with nothing playing on a context made for plays: it makes way for one made
  // for the editor's notes, at the next sound.
  leavePlaybackAudio() {
    if (this.playing || !this.node || this.latencyHint !== 'playback') return;
    const context = this.context;
    this.context = this.node = this.gain = this.audioReady = null;
    context.close();
  }

  openPlay(image = this.tune.image) {
    // Reports of the play this one replaces may still be on their way; they are told apart by it.
    this.playId += 1;
    this.playKind = this.document ? 'song' : null;
    // Where the last play stood is not where this one starts: its first report says where.
    this.position = { order: 0, pattern: -1, line: 0, ticks: 0 };
    this.node.port.postMessage({ type: 'open', id: this.playId, image, kind: this.tune.kind });
    this.node.port.postMessage({ type: 'audible', players: this.audible });
    this.playing = true;
    this.paused = false;
    this.drawButtons();
  }

  async playOrPause() {
    if (!this.playing) {
      this.clickTime = performance.now();
      this.measures.firstSoundMs = null;
      this.applyKeys(this.engine.keySettings(performance.now(), true));
      await this.ensureAudio();
      await this.context.resume();
      this.openPlay();
      return;
    }
    this.press(32);
  }

  stop() {
    if (this.node && this.playing) this.node.port.postMessage({ type: 'stop' });
  }

  seek(order) {
    if (!this.tune || order >= this.tune.orders.length) return;
    if (this.node && this.playing) this.node.port.postMessage({ type: 'seek', order });
  }

  // Order positions on from the place last asked for: quick presses each count.
  step(delta) {
    if (this.node && this.playing) this.node.port.postMessage({ type: 'step', delta });
  }

  fromWorklet(message) {
    if (message.type === 'auditionSounded') {
      // Two times from the key: until this report is here (the way back included), and until
      // the worklet made the loud frame, its frame put on the page's clock by where the render
      // clock stands now (good to a device buffer; the output latency comes on top of both).
      const keyTime = this.strikeTimes.get(message.id);
      if (keyTime !== undefined) {
        const now = performance.now();
        this.measures.auditionMs.push(now - keyTime);
        const behind = this.context.currentTime - message.frame / this.context.sampleRate;
        this.measures.auditionRenderedMs.push(now - behind * 1000 - keyTime);
        // Of that, the frames from the note's arrival in the worklet to its loud frame.
        this.measures.auditionInWorkletMs.push((message.after / this.context.sampleRate) * 1000);
      }
      this.strikeTimes.delete(message.id);
    } else if (message.type === 'sounding') {
      if (this.measures.firstSoundMs === null) {
        this.measures.firstSoundMs = performance.now() - this.clickTime;
      }
    } else if (message.type === 'state' && message.play === this.playId) {
      this.measures.skippedQuanta = message.skippedQuanta;
      this.measures.callbacks = message.callbacks;
      this.position = message;
      if (message.finished) {
        this.playing = false;
        this.playKind = null;
        this.drawButtons();
        if (this.document) {
          this.engine.editPlaying(false, false, 0);
          this.drawEdit();
        }
      }
      this.drawPosition();
      if (message.peaks) this.drawMeters(message.peaks);
      if (message.instruments) this.takeInstruments(message.instruments);
    }
  }

  drawButtons() {
    this.$('play').textContent = !this.playing ? 'Play' : this.paused ? 'Resume' : 'Pause';
    this.$('stop').disabled = !this.playing;
  }

  drawMeters(peaks) {
    const buttons = this.$('channels').children;
    peaks.forEach((peak, c) => {
      const cells = this.engine.meter(peak, meterCells);
      // The meter's colours run under it as the terminal's do; the unlit rest covers them.
      buttons[c].querySelector('.unlit').style.width = `${100 - (100 * cells) / meterCells}%`;
      buttons[c].dataset.peak = String(peak);
    });
  }

  takeInstruments(instruments) {
    if (instruments.every((number, c) => number === this.instruments[c])) return;
    this.instruments = instruments;
    this.drawInstruments();
  }

  // "0E Soft flute", the whole name, as the terminal view heads a channel; "--" when it holds none.
  drawInstruments() {
    const labels = this.tune?.description.instruments ?? new Map();
    const buttons = this.$('channels').children;
    this.instruments.forEach((number, c) => {
      const label = number === 0 ? '--' : labels.get(number) ?? '';
      buttons[c].querySelector('.instrument').textContent = label;
      buttons[c].title = `channel ${c + 1}: ${label}; click: mute; shift-click: solo`;
    });
  }

  drawPosition() {
    const { order, pattern, line } = this.position;
    const tune = this.tune;
    const volume = this.volumePercent !== 100 ? `  volume ${this.volumePercent}%` : '';
    if (tune.kind === 'log') {
      const pass = this.position.pass ?? 0;
      this.$('status').textContent =
        `${formatTime((this.position.playedMs ?? 0) / 1000)} / ${this.total}  register log` +
        `${tune.description.opl3 ? ' (OPL3)' : ' (OPL2)'}${pass > 0 ? `  loop ${pass}` : ''}${volume}`;
      if (this.shownPattern !== 'log') this.drawLogGrid();
      return;
    }
    this.$('status').textContent = this.engine.status(this.position) + volume +
      `${this.keepLooping ? '  looping' : ''}${this.position.seeking ? '  (seeking)' : ''}`;
    if (this.document) {
      this.followPlay();
      return;
    }
    for (const button of this.$('orders').children) {
      button.classList.toggle('current', Number(button.dataset.order) === order);
    }
    if (pattern !== this.shownPattern) this.drawPattern(pattern);
    const grid = this.$('grid');
    const previous = grid.querySelector('tr.playing');
    const row = grid.querySelector(`tr[data-line="${line}"]`);
    if (previous !== row) {
      previous?.classList.remove('playing');
      if (row) {
        row.classList.add('playing');
        // Keep the playing line in the middle of the grid's box, as the terminal keeps it.
        const box = this.$('grid-box');
        box.scrollTop = row.offsetTop - box.clientHeight / 2 + row.offsetHeight / 2;
      }
    }
  }

  // While the song plays, the grid goes with it to the pattern that plays, as the terminal's does.
  followPlay() {
    const follow = this.playing && (this.playKind === 'song' || this.playKind === 'cursor');
    this.engine.editPlaying(this.playing, follow, this.position.order);
    if (this.view && this.engine.editCursor().order !== this.view.order) {
      this.drawEdit();
      return;
    }
    for (const button of this.$('orders').children) {
      button.classList.toggle('current', this.playing && Number(button.dataset.order) === this.position.order);
    }
    this.markPlayingLine();
  }

  // What the terminal view shows for a log in place of the grid.
  drawLogGrid() {
    this.shownPattern = 'log';
    const grid = this.$('grid');
    grid.replaceChildren();
    delete grid.dataset.editShape;
    const { title, game, author } = this.tune.description;
    const row = document.createElement('tr');
    const cell = document.createElement('td');
    cell.className = 'log-note';
    cell.textContent = ['a register log: no patterns to show', title, game, author].filter(Boolean).join('  ·  ');
    row.append(cell);
    grid.append(row);
  }

  drawPattern(pattern) {
    this.shownPattern = pattern;
    const grid = this.$('grid');
    grid.replaceChildren();
    delete grid.dataset.editShape;
    const rows = this.tune.patterns.get(pattern) ?? [];
    const head = document.createElement('tr');
    head.innerHTML = '<th></th>' + Array.from({ length: playerChannels }, (_, c) => `<th>${c + 1}</th>`).join('');
    grid.append(head);
    rows.forEach((row, line) => {
      const tr = document.createElement('tr');
      tr.dataset.line = String(line);
      const number = document.createElement('th');
      number.textContent = row.number;
      tr.append(number);
      for (let c = 0; c < playerChannels; ++c) {
        tr.append(this.cellOf(row.cells[c]));
      }
      grid.append(tr);
    });
    this.markBeats();
  }

  // A cell's three fields, as source spells them ("C-4 01 0C30"), each in the colour of its kind
  // as the terminal view draws it; a field of dots says nothing and is dimmed.
  cellOf(cell) {
    const td = document.createElement('td');
    cell.split(' ').forEach((field, index) => {
      const span = document.createElement('span');
      span.className = ['note', 'instrument', 'command'][index] + (/^\.+$/.test(field) ? ' empty' : '');
      span.textContent = field;
      if (index > 0) td.append(' ');
      td.append(span);
    });
    return td;
  }

  // The beat rows, every beatRows rows as the key map has it (b and B step it), marked.
  markBeats() {
    for (const tr of this.$('grid').querySelectorAll('tr[data-line]')) {
      const line = Number(tr.dataset.line);
      tr.classList.toggle('beat', this.beatRows > 0 && line % this.beatRows === 0);
    }
  }

  // ---- The editor: the terminal's, in the module, on the page's grid.

  storedDocument() {
    try {
      const stored = JSON.parse(localStorage.getItem(storedDocument) ?? 'null');
      return stored && typeof stored.text === 'string' && typeof stored.name === 'string' ? stored : null;
    } catch {
      return null;
    }
  }

  // Changes not yet handed back as a download, in this tab or in the one that kept the text.
  unsaved() {
    return this.document !== null && (this.view.modified || this.restoredUnsaved);
  }

  // Another tune in place of the document: asked first when that drops changes not downloaded,
  // as the terminal's editor asks before it ends.
  mayDropDocument() {
    if (!this.unsaved()) return true;
    return window.confirm(`${this.view.name} has changes not downloaded (Ctrl-S or Download source). Drop them?`);
  }

  // The text after every change, so that a closed tab loses nothing.
  storeDocument() {
    try {
      const kept = { name: this.view.name, text: this.engine.editText(), unsaved: this.unsaved() };
      localStorage.setItem(storedDocument, JSON.stringify(kept));
    } catch (error) {
      this.engine.editNotice(`the text is not kept in this browser: ${error.message}`);
    }
  }

  openDocument(text, name, fresh = false) {
    this.engine.editOpen(text, name, fresh);
    this.document = { name };
    this.restoredUnsaved = false;
    this.instrumentsSent = false;
    this.view = this.engine.editView();
    this.storeDocument();
    this.takeBuild();
    this.drawEdit();
  }

  closeDocument() {
    this.document = null;
    this.setEditing(false);
    this.$('edit-status').textContent = '';
    this.$('edit-line').textContent = '';
    this.$('panel').hidden = true;
    this.$('grid').hidden = false;
  }

  setEditing(on) {
    this.editing = on && this.document !== null;
    if (this.editing) this.leavePlaybackAudio();
    this.$('edit').setAttribute('aria-pressed', String(this.editing));
    this.$('edit').textContent = this.editing ? 'Editing (Esc ends)' : 'Edit';
    document.body.classList.toggle('editing', this.editing);
    if (this.document) this.drawEdit();
  }

  // The document's build becomes the tune that plays; a play takes it where it stands. A text
  // that does not build leaves the last good build playing.
  takeBuild() {
    const built = this.engine.editBuild();
    if (built.error) return false;
    const image = built.image;
    const description = this.engine.describe(image, built.beatRows);
    this.tune = { image, name: this.view.name, kind: 'tune', description, orders: description.orders, patterns: description.patterns };
    if (this.playing && this.node && this.playKind !== null) {
      const heard = this.playKind === 'pattern' ? this.engine.editBuild(this.loopedPattern) : built;
      if (!heard.error) this.node.port.postMessage({ type: 'rebuild', image: heard.image });
    }
    return true;
  }

  // The worklet's chip gets the document's instruments whenever they change.
  sendInstruments(always = false) {
    const image = this.engine.editInstruments(always);
    if (image && this.node) {
      this.node.port.postMessage({ type: 'instruments', image });
      this.instrumentsSent = true;
    }
  }

  // The note goes to the worklet before the key's build and drawing, which take longer than it;
  // only the first waits for the audio to be made.
  strike(audition, keyTime) {
    const id = ++this.strikeId;
    this.strikeTimes.set(id, keyTime);
    if (this.node && this.context.state === 'running') {
      this.postStrike(id, audition);
      return;
    }
    this.ensureAudio().then(async () => {
      if (this.context.state !== 'running') await this.context.resume();
      this.postStrike(id, audition);
    });
  }

  postStrike(id, audition) {
    if (!this.instrumentsSent) this.sendInstruments(true);
    this.node.port.postMessage({ type: 'strike', id, ...audition });
  }

  // The editor's code for a key: the named keys, Ctrl with a letter as the terminal sends it,
  // Shift and Alt as flags; -1 for a key it has no code for.
  editorCode(event) {
    let code = -1;
    if (/^F([1-9]|1[0-2])$/.test(event.key)) code = editorF1 + Number(event.key.slice(1)) - 1;
    else if (event.key === 'Tab' && event.shiftKey) code = editorBackTab;
    else if (event.key in editorKeys) code = editorKeys[event.key];
    else if (event.key.length === 1) code = event.key.charCodeAt(0);
    if (code < 0) return -1;
    if (event.ctrlKey && /^[a-z]$/i.test(event.key)) return event.key.toLowerCase().charCodeAt(0) & 0x1f;
    if (event.ctrlKey || event.metaKey) return -1;
    if (event.altKey) {
      // Alt with a digit reads the digit by its key, as the play keys do, Shift giving a solo.
      const digit = /^Digit([0-9])$/.exec(event.code);
      if (digit) code = event.shiftKey && digit[1] !== '0' ? shiftedDigits.charCodeAt(Number(digit[1]) - 1) : 48 + Number(digit[1]);
      else if (/^Key[A-Z]$/.test(event.code)) code = event.code.slice(3).toLowerCase().charCodeAt(0);
      code |= editorAlt;
    }
    if (event.shiftKey && event.key.length > 1 && event.key !== 'Tab') code |= editorShift;
    return code;
  }

  editorKey(event) {
    if (event.target instanceof HTMLInputElement || event.target instanceof HTMLSelectElement) return;
    // Esc ends editing (the terminal's Esc ends the editor), unless it is answering a prompt.
    if (event.key === 'Escape' && !this.view?.prompt) {
      this.setEditing(false);
      event.preventDefault();
      return;
    }
    const code = this.editorCode(event);
    if (code < 0) return;
    const now = performance.now();
    const result = this.engine.editKey(code, now);
    if (!result.taken) return;
    event.preventDefault();
    this.actOnEdit(result, now);
    this.measures.editKeyMs.push(performance.now() - now);
    if (this.measures.editKeyMs.length > 256) this.measures.editKeyMs.shift();
  }

  actOnEdit(result, keyTime) {
    // An instrument just changed is heard as it now is.
    if (result.changed) this.sendInstruments();
    if (result.audition) this.strike(result.audition, keyTime);
    if (result.changed) {
      this.view = this.engine.editView();
      this.storeDocument();
      this.takeBuild();
    }
    switch (result.request) {
      case 'song':
      case 'pattern':
      case 'cursor':
        this.playEdited(result.request);
        break;
      case 'stop':
        this.stop();
        break;
      case 'save':
      case 'save-as':
        this.saveSource(result.request === 'save-as' ? result.fileName : '');
        break;
      case 'quit':
      case 'save-and-quit':
        if (result.request === 'save-and-quit') this.saveSource('');
        this.setEditing(false);
        break;
    }
    if (result.play) this.step(result.play === 'on' ? 1 : -1);
    this.applyKeys(this.engine.keySettings());
    this.drawEdit();
  }

  // F5 the song, F6 the pattern the grid shows looped, F7 the song from the cursor.
  async playEdited(kind) {
    const cursor = this.engine.editCursor();
    if (kind === 'pattern' && cursor.pattern < 0) {
      this.engine.editNotice('F6 loops a pattern: the grid shows a riff');
      return this.drawEdit();
    }
    const built = this.engine.editBuild(kind === 'pattern' ? cursor.pattern : -1);
    if (built.error) {
      this.engine.editNotice(`nothing to play: ${built.error}`);
      return this.drawEdit();
    }
    this.loopedPattern = cursor.pattern;
    this.clickTime = performance.now();
    this.measures.firstSoundMs = null;
    this.applyKeys(this.engine.keySettings(performance.now(), true));
    await this.ensureAudio();
    await this.context.resume();
    this.playImage = built.image;
    this.openPlay(built.image);
    this.playKind = kind;
    if (kind === 'pattern') this.setKeepLooping(true);
    if (kind === 'cursor') this.node.port.postMessage({ type: 'start-at', order: cursor.order, line: cursor.row });
    this.engine.editPlaying(true, false, 0);
  }

  // The text as a file: a download under its name, or under `name` for "save as".
  saveSource(name) {
    const fileName = name || (this.view.name === 'built-in tune' ? 'fmtune.tune' : this.view.name);
    this.save(new Blob([this.engine.editText()], { type: 'text/plain' }), fileName.replace(/^.*\//, ''));
    this.engine.editSaved(name);
    this.restoredUnsaved = false;
    this.view = this.engine.editView();
    this.storeDocument();
  }

  drawEdit() {
    if (!this.document) return;
    const view = (this.view = this.engine.editView());
    const status = this.$('edit-status');
    status.textContent = `${view.name}${this.unsaved() ? ' *' : ''}  ·  ${view.status.text}  ·  ` +
      `octave ${view.octave}  step ${view.step}  instrument ${view.instrument}`;
    status.classList.toggle('fault', view.status.error);
    // The prompt, or the last key's notice, on a line of the editor's own, as the terminal's
    // bottom line: gone with the next key that says nothing.
    const line = this.$('edit-line');
    line.textContent = view.prompt ? `${view.prompt.label}${view.prompt.text}_` : view.notice;
    line.classList.toggle('fault', !view.prompt && view.noticeError);
    this.drawEditOrders(view);
    // '?' lists the editor's keys in place of the grid, as the terminal's editor does.
    const help = this.editing && view.play.showKeys;
    const panel = help || view.focus === 'instrument';
    this.$('panel').hidden = !panel;
    this.$('grid').hidden = panel;
    if (help) this.drawKeyHelp();
    else if (panel) this.drawPanel(view.panel);
    else this.drawEditGrid(view);
  }

  drawEditOrders(view) {
    const list = this.$('orders');
    list.replaceChildren();
    view.orders.forEach((entry, index) => {
      const button = document.createElement('button');
      button.textContent = entry;
      button.title = `order position ${index}: ${entry}`;
      button.dataset.order = String(index);
      button.classList.toggle('cursor', index === view.order);
      button.addEventListener('click', () => this.seek(index));
      list.append(button);
    });
    for (const button of list.children) {
      button.classList.toggle('current', this.playing && Number(button.dataset.order) === this.position.order);
    }
  }

  // The block the cursor is in, cell by cell, the cursor's field (or digit) and the selection
  // marked; the playing line as the player's grid marks it. The table is made once for a block
  // and then changed where the view differs, which keeps a key's drawing to a few milliseconds.
  drawEditGrid(view) {
    const grid = this.$('grid');
    const block = view.block;
    const columns = block.rows.length > 0 ? block.rows[0].length : 0;
    const shape = `${block.kind} ${block.number} ${block.rows.length} ${columns}`;
    if (grid.dataset.editShape !== shape) this.makeEditGrid(grid, block, columns, shape);
    const faulty = new Set(block.faulty.map(([r, c]) => `${r} ${c}`));
    const selection = view.selection;
    const selected = (r, c) => selection !== null && r >= selection.firstRow && r <= selection.lastRow &&
      c >= selection.firstColumn && c <= selection.lastColumn;
    const rows = grid.querySelectorAll('tr[data-line]');
    block.rows.forEach((cells, line) => {
      const tr = rows[line];
      tr.classList.toggle('cursor-row', line === view.cursor.row);
      cells.forEach((cell, c) => {
        const td = tr.children[c + 1];
        const isCursor = line === view.cursor.row && c === view.cursor.column;
        // The cursor's marks live inside the cell: one it has left is made afresh.
        if (td.dataset.text !== cell || td.classList.contains('cursor') || isCursor) this.fillCell(td, cell);
        td.classList.toggle('faulty', faulty.has(`${line} ${c}`));
        td.classList.toggle('selected', selected(line, c));
        td.classList.remove('cursor');
        if (isCursor) this.markCursor(td, view);
      });
    });
    this.markBeats();
    this.markPlayingLine();
    if (grid.dataset.cursorRow !== String(view.cursor.row)) {
      grid.dataset.cursorRow = String(view.cursor.row);
      rows[view.cursor.row]?.scrollIntoView({ block: 'nearest' });
    }
  }

  makeEditGrid(grid, block, columns, shape) {
    grid.replaceChildren();
    grid.dataset.editShape = shape;
    delete grid.dataset.cursorRow;
    this.shownPattern = block.kind === 'pattern' ? block.number : null;
    const head = document.createElement('tr');
    const heading = (c) => block.kind === 'pattern' ? String(c + 1)
      : block.kind === 'riff' ? 'riff' : c === 0 ? 'voice' : `op ${c}`;
    head.innerHTML = '<th></th>' + Array.from({ length: columns }, (_, c) => `<th>${heading(c)}</th>`).join('');
    grid.append(head);
    block.rows.forEach((_, line) => {
      const tr = document.createElement('tr');
      tr.dataset.line = String(line);
      const number = document.createElement('th');
      number.textContent = line.toString(16).toUpperCase().padStart(2, '0');
      tr.append(number);
      for (let c = 0; c < columns; ++c) {
        const td = document.createElement('td');
        td.dataset.column = String(c);
        tr.append(td);
      }
      grid.append(tr);
    });
  }

  fillCell(td, cell) {
    td.dataset.text = cell;
    td.replaceChildren(...this.cellOf(cell).childNodes);
  }

  // A click on a cell of the editor's grid puts the cursor there and the keys with the editor.
  clickCell(event) {
    const td = event.target.closest?.('td[data-column]');
    if (!td || !this.document || !this.$('grid').dataset.editShape) return;
    this.engine.editMoveTo(Number(td.parentElement.dataset.line), Number(td.dataset.column));
    this.setEditing(true);
  }

  // The cursor's field, and within a number its digit, as the terminal marks it.
  markCursor(td, view) {
    td.classList.add('cursor');
    if (!this.editing || view.focus !== 'grid') return;
    const field = td.children[view.cursor.field];
    if (!field) return;
    if (view.cursor.field === 0) {
      field.classList.add('cursor-field');
      return;
    }
    const text = field.textContent;
    const at = view.cursor.digit;
    field.replaceChildren(text.slice(0, at), Object.assign(document.createElement('span'),
      { className: 'cursor-field', textContent: text.slice(at, at + 1) }), text.slice(at + 1));
  }

  markPlayingLine() {
    const grid = this.$('grid');
    grid.querySelector('tr.playing')?.classList.remove('playing');
    if (!this.playing || this.position.pattern !== this.shownPattern) return;
    grid.querySelector(`tr[data-line="${this.position.line}"]`)?.classList.add('playing');
  }

  drawKeyHelp() {
    const panel = this.$('panel');
    panel.replaceChildren();
    panel.dataset.shows = 'keys';
    const heading = Object.assign(document.createElement('div'), { className: 'style-heading' });
    heading.textContent = 'The page: Esc gives the keys back to the player; Ctrl-S downloads the text; ' +
      'the text is kept in this browser. ? again for the grid.';
    panel.append(heading);
    for (const line of this.engine.editKeyHelp().split('\n')) {
      const row = document.createElement('div');
      row.textContent = line;
      // A heading is a line without the column that says what keys do.
      if (line !== '' && !/ {2}/.test(line)) row.className = 'style-heading';
      panel.append(row);
    }
  }

  // The instrument panel's lines as the terminal lays them out, each span in its style.
  drawPanel(lines) {
    const panel = this.$('panel');
    panel.replaceChildren();
    panel.dataset.shows = 'instrument';
    for (const line of lines) {
      const row = document.createElement('div');
      let at = 0;
      for (const [start, length, style] of line.spans) {
        row.append(line.text.slice(at, start));
        row.append(Object.assign(document.createElement('span'), { className: `style-${style}`, textContent: line.text.slice(start, start + length) }));
        at = start + length;
      }
      row.append(line.text.slice(at));
      panel.append(row);
    }
  }

  // Renders the whole play in a worker; resolves with the file's bytes and timing.
  renderWav(rate) {
    return new Promise((resolve) => {
      const worker = new Worker(new URL(import.meta.url), { type: 'module' });
      const bar = this.$('progress');
      bar.hidden = false;
      bar.value = 0;
      worker.onmessage = (event) => {
        if (event.data.type === 'progress') {
          bar.value = event.data.fraction;
        } else {
          bar.value = 1;
          worker.terminate();
          this.measures.renders.push({ rate, seconds: event.data.seconds, frames: event.data.frames });
          resolve(event.data);
        }
      };
      worker.postMessage({ module: this.module, image: this.tune.image, kind: this.tune.kind, rate });
    });
  }

  async downloadWav(rate) {
    this.$('wav').disabled = true;
    try {
      const done = await this.renderWav(rate);
      this.save(new Blob([done.wav], { type: 'audio/wav' }), this.fileStem() + '.wav');
      if (done.cut) {
        this.$('notice').textContent = this.engine.renderNotice(this.tune.name, this.tune.kind === 'log');
      }
    } finally {
      this.$('wav').disabled = false;
      this.$('progress').hidden = true;
    }
  }

  downloadVgm() {
    const file = this.engine.vgm(this.tune.image, this.tune.name);
    this.save(new Blob([file], { type: 'application/octet-stream' }), this.fileStem() + '.vgm');
  }

  fileStem() {
    const name = this.tune.name === 'built-in tune' ? 'fmtune' : this.tune.name;
    const dot = name.lastIndexOf('.');
    return dot > 0 ? name.slice(0, dot) : name;
  }

  save(blob, name) {
    const link = document.createElement('a');
    link.href = URL.createObjectURL(blob);
    link.download = name;
    link.click();
    setTimeout(() => URL.revokeObjectURL(link.href), 10000);
  }
}

if (inPage) {
  const page = new Page();
  page.start().catch((error) => {
    document.getElementById('error').textContent = `fmtune could not start: ${error.message}`;
  });
}
