// fmtune in the browser. One module in three places: the page (this file as a <script
// type=module>), the audio worklet that plays (loaded with audioWorklet.addModule) and the
// worker that renders WAV files (new Worker(..., {type: 'module'})). All three run the same
// WebAssembly module, which the page fetches and compiles once and posts to the other two.

const chipRate = 49716;
const playerChannels = 9;
const allPlayers = (1 << playerChannels) - 1;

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
    return new Int32Array(this.x.memory.buffer, this.x.fm_state(), 16);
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
  // {image} or {error}: the one line the command line would print, after its "fmtune CMD: ".
  take(data, name) {
    const ok = this.withTwo(data, new TextEncoder().encode(name), (p, n, q, m) =>
      this.x.fm_take(p, n, q, m));
    return ok ? { image: this.result() } : { error: this.text() };
  }
  describe(image) {
    this.withBytes(image, (p, n) => this.x.fm_describe(p, n));
    const s = this.state();
    return {
      source: this.text(),
      tickRate: s[0],
      speed: s[1],
      orderCount: s[2],
      lengthTicks: s[3],
      repeated: s[4] === 1,
    };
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
      this.paused = false;
      this.audible = allPlayers;
      this.controls = false;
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
          this.engine.withBytes(message.image, (p, n) => x.fm_play_open(p, n, sampleRate));
          this.open = true;
          this.paused = false;
          this.sounded = false;
          this.controls = x.fm_play_set_audible(this.audible) === 1;
          this.port.postMessage({ type: 'opened', controls: this.controls });
          break;
        case 'pause':
          this.paused = message.paused;
          break;
        case 'stop':
          x.fm_play_stop();
          break;
        case 'seek':
          x.fm_play_seek(message.order);
          this.seeking = true;
          break;
        case 'audible':
          this.audible = message.players;
          x.fm_play_set_audible(this.audible);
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
      if (!this.engine || !this.open || this.paused) return true;
      const x = this.engine.x;
      const frames = output[0].length;
      if (this.seeking && x.fm_play_advance_seek(seekBudget) === 1) {
        this.seeking = false;
        // A seek builds a new play; it hears the same channels as the old one.
        x.fm_play_set_audible(this.audible);
      }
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
          phase: s[0],
          order: s[1],
          pattern: s[2],
          line: s[3],
          ticks: s[4],
          seeking: s[5] === 1,
          finished: s[6] === 1,
          skippedQuanta: this.skippedQuanta,
          callbacks: this.callbacks,
          peaks: null,
        };
        if (this.controls && x.fm_play_take_peaks() === 1) {
          report.peaks = Array.from(this.engine.state().subarray(0, playerChannels));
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
    const { module, image, rate } = event.data;
    const started = performance.now();
    const engine = await instantiate(module);
    const x = engine.x;
    engine.withBytes(image, (p, n) => x.fm_render_open(p, n, rate));
    const chunks = [];
    let frames = 0;
    let lastReport = 0;
    for (;;) {
      const made = x.fm_render_step(16384);
      if (made === 0) break;
      chunks.push(engine.result());
      frames += made;
      const now = performance.now();
      if (now - lastReport > 50) {
        lastReport = now;
        postMessage({ type: 'progress', fraction: engine.state()[0] / 10000 });
      }
    }
    const seconds = (performance.now() - started) / 1000;
    const file = wavFile(chunks, frames, rate);
    postMessage({ type: 'done', wav: file.buffer, frames, rate, seconds }, [file.buffer]);
  };
}

// ---------------------------------------------------------------------------------------------
// The page.

const inPage = typeof document !== 'undefined';

function formatTime(seconds) {
  const whole = Math.max(0, Math.floor(seconds));
  return `${Math.floor(whole / 60)}:${String(whole % 60).padStart(2, '0')}`;
}

// The dumper's source text, read back for display: the order list and every pattern's grid.
function readSource(source) {
  const orders = [];
  const patterns = new Map();
  let current = null;
  for (const line of source.split('\n')) {
    const order = /^order\s+(.*)$/.exec(line);
    if (order) {
      orders.push(...order[1].split(';')[0].trim().split(/\s+/).filter(Boolean));
      current = null;
      continue;
    }
    const pattern = /^pattern\s+(\d+)/.exec(line);
    if (pattern) {
      current = [];
      patterns.set(Number(pattern[1]), current);
      continue;
    }
    if (/^[a-z]/.test(line)) {
      current = null;
      continue;
    }
    const row = /^([0-9A-F]{2}) \|(.*)$/.exec(line);
    if (current && row) {
      current.push({ line: parseInt(row[1], 16), cells: row[2].split('|').map((c) => c.trim()) });
    }
  }
  return { orders, patterns };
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
    this.controls = false;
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

  // Makes `image` (checked) the page's tune; the sound follows if a play is running.
  show(image, name) {
    const description = this.engine.describe(image);
    const { orders, patterns } = readSource(description.source);
    this.tune = { image, name, description, orders, patterns };
    this.$('tune-name').textContent = name;
    const seconds = description.lengthTicks / description.tickRate;
    this.total = (description.repeated ? '' : '>') + formatTime(seconds);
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
    this.position = { order: 0, pattern: -1, line: 0, ticks: 0 };
    this.drawPosition();
  }

  take(data, name) {
    const taken = this.engine.take(data, name);
    if (taken.error) {
      // The tune that was playing goes on.
      this.$('error').textContent = taken.error;
      return false;
    }
    this.$('error').textContent = '';
    this.show(taken.image, name);
    if (this.playing) this.openPlay();
    return true;
  }

  async takeFile(file) {
    this.take(new Uint8Array(await file.arrayBuffer()), file.name);
  }

  buildChannels() {
    const strip = this.$('channels');
    for (let c = 0; c < playerChannels; ++c) {
      const button = document.createElement('button');
      button.className = 'channel';
      button.dataset.channel = String(c);
      button.title = 'click: mute; shift-click: solo';
      button.innerHTML = `<span class="label">${c}</span><span class="meter"><span class="level"></span></span>`;
      button.addEventListener('click', (event) => this.toggleChannel(c, event.shiftKey));
      strip.append(button);
    }
  }

  toggleChannel(channel, solo) {
    const bit = 1 << channel;
    if (solo) this.audible = this.audible === bit ? allPlayers : bit;
    else this.audible ^= bit;
    for (const button of this.$('channels').children) {
      button.classList.toggle('muted', (this.audible & (1 << Number(button.dataset.channel))) === 0);
    }
    if (this.node) this.node.port.postMessage({ type: 'audible', players: this.audible });
  }

  bind() {
    this.$('play').addEventListener('click', () => this.playOrPause());
    this.$('stop').addEventListener('click', () => this.stop());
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

  // The terminal's keys: space pauses, Escape or q ends the play as a key ends fmtune play, the
  // arrows step through the order list, 1..9 mute a channel and shift 1..9 solo it.
  key(event) {
    if (event.target instanceof HTMLInputElement || event.target instanceof HTMLSelectElement) return;
    const digit = /^Digit([1-9])$/.exec(event.code);
    if (event.code === 'Space') this.playOrPause();
    else if (event.key === 'Escape' || event.key === 'q') this.stop();
    else if (event.key === 'ArrowRight') this.seek(this.position.order + 1);
    else if (event.key === 'ArrowLeft') this.seek(Math.max(0, this.position.order - 1));
    else if (digit) this.toggleChannel(Number(digit[1]) - 1, event.shiftKey);
    else return;
    event.preventDefault();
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
    this.node.connect(this.context.destination);
  }

  openPlay() {
    this.node.port.postMessage({ type: 'open', image: this.tune.image });
    this.node.port.postMessage({ type: 'audible', players: this.audible });
    this.playing = true;
    this.paused = false;
    this.drawButtons();
  }

  async playOrPause() {
    if (!this.playing) {
      this.clickTime = performance.now();
      this.measures.firstSoundMs = null;
      await this.ensureAudio();
      await this.context.resume();
      this.openPlay();
      return;
    }
    this.paused = !this.paused;
    this.node.port.postMessage({ type: 'pause', paused: this.paused });
    this.drawButtons();
  }

  stop() {
    if (this.node && this.playing) this.node.port.postMessage({ type: 'stop' });
  }

  seek(order) {
    if (!this.tune || order >= this.tune.orders.length) return;
    if (this.node && this.playing) this.node.port.postMessage({ type: 'seek', order });
  }

  fromWorklet(message) {
    if (message.type === 'opened') {
      this.controls = message.controls;
      this.$('channels').classList.toggle('unavailable', !this.controls);
      this.$('channel-note').hidden = this.controls;
    } else if (message.type === 'sounding') {
      if (this.measures.firstSoundMs === null) {
        this.measures.firstSoundMs = performance.now() - this.clickTime;
      }
    } else if (message.type === 'state') {
      this.measures.skippedQuanta = message.skippedQuanta;
      this.measures.callbacks = message.callbacks;
      this.position = message;
      if (message.finished) {
        this.playing = false;
        this.drawButtons();
      }
      this.drawPosition();
      if (message.peaks) this.drawMeters(message.peaks);
    }
  }

  drawButtons() {
    this.$('play').textContent = !this.playing ? 'Play' : this.paused ? 'Resume' : 'Pause';
    this.$('stop').disabled = !this.playing;
  }

  drawMeters(peaks) {
    const buttons = this.$('channels').children;
    peaks.forEach((peak, c) => {
      const level = peak > 0 ? Math.max(0, 1 + Math.log10(peak / 32767) / 3) : 0;
      buttons[c].querySelector('.level').style.width = `${(level * 100).toFixed(1)}%`;
      buttons[c].dataset.peak = String(peak);
    });
  }

  drawPosition() {
    const { order, pattern, line, ticks } = this.position;
    const tune = this.tune;
    const elapsed = ticks / tune.description.tickRate;
    this.$('status').textContent =
      `${formatTime(elapsed)} / ${this.total}  order ${order}/${tune.orders.length}  ` +
      `pattern ${pattern < 0 ? '-' : pattern}  line ${line}${this.position.seeking ? '  (seeking)' : ''}`;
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

  drawPattern(pattern) {
    this.shownPattern = pattern;
    const grid = this.$('grid');
    grid.replaceChildren();
    const rows = this.tune.patterns.get(pattern) ?? [];
    const head = document.createElement('tr');
    head.innerHTML = '<th></th>' + Array.from({ length: playerChannels }, (_, c) => `<th>${c}</th>`).join('');
    grid.append(head);
    for (const { line, cells } of rows) {
      const tr = document.createElement('tr');
      tr.dataset.line = String(line);
      const number = document.createElement('th');
      number.textContent = line.toString(16).toUpperCase().padStart(2, '0');
      tr.append(number);
      for (let c = 0; c < playerChannels; ++c) {
        const td = document.createElement('td');
        td.textContent = cells[c] || '... .. ....';
        tr.append(td);
      }
      grid.append(tr);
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
      worker.postMessage({ module: this.module, image: this.tune.image, rate });
    });
  }

  async downloadWav(rate) {
    this.$('wav').disabled = true;
    try {
      const done = await this.renderWav(rate);
      this.save(new Blob([done.wav], { type: 'audio/wav' }), this.fileStem() + '.wav');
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
