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
    return { kind: kind === 2 ? 'log' : 'tune', image: this.result(), warnings, beatRows };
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
      }
    }

    process(inputs, outputs) {
      const output = outputs[0];
      // The render quantum's frame count tells whether the device skipped callbacks: a jump of
      // more than one quantum is audio the page never made.
      if (this.lastCallbackFrame >= 0 && currentFrame - this.lastCallbackFrame > 128) {
        this.skippedQuanta += (currentFrame - this.lastCallbackFrame) / 128 - 1;
      }
      this.lastCallbackFrame = currentFrame;
      if (!this.engine || !this.open) return true;
      const x = this.engine.x;
      const frames = output[0].length;
      if (this.seeking && x.fm_play_advance_seek(seekBudget) === 1) this.seeking = false;
      const pointer = x.fm_play_pull(frames);
      const samples = new Float32Array(x.memory.buffer, pointer, 2 * frames);
      output[0].set(samples.subarray(0, frames));
      if (output[1]) output[1].set(samples.subarray(frames));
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
    this.measures = { firstSoundMs: null, skippedQuanta: 0, callbacks: 0, renders: [] };
    globalThis.fmtunePage = this; // for the tests and the curious
  }

  async start() {
    this.module = await WebAssembly.compileStreaming(fetch(new URL('fmtune.wasm', import.meta.url)));
    this.engine = await instantiate(this.module);
    this.buildChannels();
    this.bind();
    this.show(this.engine.builtin(), 'built-in tune');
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
    this.$('error').textContent = '';
    this.$('notice').textContent = taken.warnings.join('\n');
    this.show(taken.image, name, taken.kind, taken.beatRows);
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
    this.$('vgm').addEventListener('click', () => this.downloadVgm());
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
    if (event.target instanceof HTMLInputElement || event.target instanceof HTMLSelectElement) return;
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

  async ensureAudio() {
    if (this.context) return;
    this.context = new AudioContext({ latencyHint: 'playback' });
    await this.context.audioWorklet.addModule(new URL(import.meta.url));
    this.node = new AudioWorkletNode(this.context, 'fmtune-player', {
      numberOfInputs: 0,
      outputChannelCount: [2],
      processorOptions: { module: this.module },
    });
    this.node.port.onmessage = (event) => this.fromWorklet(event.data);
    // The volume keys act after the play, as the terminal's do: renders are not affected.
    this.gain = new GainNode(this.context, { gain: this.volumePercent / 100 });
    this.node.connect(this.gain).connect(this.context.destination);
    this.node.port.postMessage({ type: 'loop', keep: this.keepLooping });
  }

  openPlay() {
    // Reports of the play this one replaces may still be on their way; they are told apart by it.
    this.playId += 1;
    this.node.port.postMessage({ type: 'open', id: this.playId, image: this.tune.image, kind: this.tune.kind });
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
    if (message.type === 'sounding') {
      if (this.measures.firstSoundMs === null) {
        this.measures.firstSoundMs = performance.now() - this.clickTime;
      }
    } else if (message.type === 'state' && message.play === this.playId) {
      this.measures.skippedQuanta = message.skippedQuanta;
      this.measures.callbacks = message.callbacks;
      this.position = message;
      if (message.finished) {
        this.playing = false;
        this.drawButtons();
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

  // What the terminal view shows for a log in place of the grid.
  drawLogGrid() {
    this.shownPattern = 'log';
    const grid = this.$('grid');
    grid.replaceChildren();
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
