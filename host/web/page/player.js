// The page's player: the tune shown as the terminal view shows it (title, status line, order
// list, channels with their instruments and meters, the pattern that plays), its keys through
// the module's key map, files taken as the command line takes them, and the sound made in the
// audio worklet (worklet.js), which this steers with messages. The editor (editor.js) works on
// the same page, its grid in the same box.
import { Editor } from './editor.js';
import { instantiate } from './engine.js';
import { LinkBar } from './link_bar.js';
import { MidiKeyboard } from './midi.js';
import { keepOffline } from './offline.js';
import { Piano } from './piano.js';
import { PlayerOnly } from './player_only.js';
import { renderInWorker } from './render_job.js';
import { Stems } from './stems.js';
import { centreRow, drawLogGrid, drawPattern, markBeats } from './grid.js';
import { TextPages } from './text_pages.js';

// The meter's resolution on the page: its length in cells of the terminal view's scale.
const meterCells = 40;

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

function formatTime(seconds) {
  const whole = Math.max(0, Math.floor(seconds));
  return `${Math.floor(whole / 60)}:${String(whole % 60).padStart(2, '0')}`;
}

export class Page {
  constructor() {
    this.$ = (id) => document.getElementById(id);
    this.module = null;
    this.engine = null; // the page's own instance: intake, description, VGM, the editor
    this.context = null;
    this.node = null;
    this.audioReady = null;
    this.tune = null; // {image, name, description, orders, patterns}
    this.playing = false;
    this.paused = false;
    this.audible = 0;
    this.keepLooping = false;
    this.playId = 0;
    this.volumePercent = 100;
    this.instruments = [];
    this.position = { order: 0, pattern: -1, line: 0, ticks: 0 };
    this.shownPattern = null;
    this.playKind = null; // with the editor's document: 'song', 'pattern' or 'cursor' while a play runs
    this.clickTime = 0;
    // What the worklet has told: the figures the tests measure, and how many reports of each kind.
    this.measures = { firstSoundMs: null, skippedQuanta: 0, callbacks: 0, renders: [], auditionMs: [], auditionRenderedMs: [], auditionInWorkletMs: [], editKeyMs: [] };
    this.reports = { state: 0, auditionSilent: 0 };
    this.editor = new Editor(this);
    this.midi = new MidiKeyboard(this);
    this.link = new LinkBar(this);
    this.stems = new Stems(this);
    this.piano = new Piano(this);
    this.playerView = new PlayerOnly(this);
    this.pages = new TextPages(this);
    this.stopAsked = false; // the play that ends was stopped, rather than came to its end
    // A tap on a channel solos it rather than mutes it (a touch screen has no Shift).
    this.soloByTap = false;
    globalThis.fmtunePage = this; // for the tests and the curious
  }

  async start() {
    this.module = await WebAssembly.compileStreaming(fetch(new URL('fmtune.wasm', import.meta.url)));
    this.engine = await instantiate(this.module);
    this.channels = this.engine.constants.playerChannels;
    this.audible = (1 << this.channels) - 1;
    this.instruments = new Array(this.channels).fill(0);
    this.buildChannels();
    this.bind();
    const builtin = this.engine.builtin();
    this.show(builtin, 'built-in tune');
    this.editor.open(builtin);
    await this.link.openFromAddress();
    await this.playerView.bind();
    this.$('play').disabled = false;
    keepOffline(this);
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

  // `linked`: the tune came in a link, and is not kept in the browser unless the musician says so.
  take(data, name, inflated = false, linked = false) {
    const taken = this.engine.take(data, name, inflated);
    if (taken.error) {
      // The tune that was playing goes on.
      this.$('error').textContent = taken.error;
      return false;
    }
    if (!this.editor.mayDropDocument({ link: linked, log: taken.kind === 'log' })) return false;
    if (!linked) LinkBar.forget();
    this.$('error').textContent = '';
    this.$('notice').textContent = taken.warnings.join('\n');
    this.show(taken.image, name, taken.kind, taken.beatRows);
    this.editor.take(taken, data, name, linked);
    if (this.playing) this.openPlay();
    return true;
  }

  // A file is read only once its size is known to be within what its kind may hold, so that a
  // huge file is refused at once rather than read into the tab.
  async takeFile(file, linked = false) {
    const first = new Uint8Array(await file.slice(0, this.engine.x.fm_input_peek()).arrayBuffer());
    if (this.engine.bankFile(first, file.name)) return this.takeBankFile(file, first);
    const limit = this.engine.inputLimit(first, file.name);
    if (file.size > limit) {
      this.$('error').textContent = this.engine.tooLarge(file.name, file.size, limit, first);
      return false;
    }
    const bytes = new Uint8Array(await file.arrayBuffer());
    if (this.engine.gzipped(first)) {
      const inflated = await inflate(bytes, limit);
      if (inflated.error) {
        this.$('error').textContent = this.engine.unreadableLog(file.name, inflated.error);
        return false;
      }
      return this.take(inflated.bytes, file.name, true, linked);
    }
    return this.take(bytes, file.name, false, linked);
  }

  // Files picked or dropped: the player-only view's playlist takes them all, the page the first.
  takeFiles(files) {
    if (this.playerView.on) this.playerView.add(Array.from(files));
    else this.takeFile(files[0]);
  }

  // An instrument bank goes to the editor's instrument panel, within what its kind may hold.
  async takeBankFile(file, first = null) {
    first ??= new Uint8Array(await file.slice(0, this.engine.x.fm_input_peek()).arrayBuffer());
    const limit = this.engine.bankLimit(first, file.name);
    if (file.size > limit) {
      this.$('error').textContent = this.engine.bankTooLarge(file.name, file.size, limit, first);
      return false;
    }
    return this.editor.openBank(new Uint8Array(await file.arrayBuffer()), file.name);
  }

  buildChannels() {
    const strip = this.$('channels');
    for (let c = 0; c < this.channels; ++c) {
      const button = document.createElement('button');
      button.className = 'channel';
      button.dataset.channel = String(c);
      button.title = 'click: mute; shift-click: solo';
      // Numbered from 1, as the terminal view and its keys number them.
      button.innerHTML = `<span class="label"><b>${c + 1}</b> <span class="instrument">--</span></span>` +
        '<span class="meter"><span class="unlit"></span></span>';
      // A click is the channel's key, a shift-click its solo key.
      button.addEventListener('click', (event) =>
        this.pressKey({ key: String(c + 1), code: `Digit${c + 1}`, shiftKey: event.shiftKey || this.soloByTap }));
      strip.append(button);
    }
  }

  setAudible(players) {
    this.audible = players;
    for (const button of this.$('channels').children) {
      button.classList.toggle('muted', (this.audible & (1 << Number(button.dataset.channel))) === 0);
    }
    // Channels counted from 1, as everywhere.
    this.$('grid').dataset.muted = Array.from({ length: this.channels }, (_, c) => c)
      .filter((c) => (this.audible & (1 << c)) === 0).map((c) => c + 1).join(' ');
    this.postControls();
  }

  bind() {
    this.$('play').addEventListener('click', () => this.playOrPause());
    this.$('stop').addEventListener('click', () => this.pressKey({ key: 'q', code: 'KeyQ' }));
    this.$('file').addEventListener('change', (event) => {
      if (event.target.files[0]) this.takeFiles(event.target.files);
      event.target.value = '';
    });
    this.$('bank-file').addEventListener('change', (event) => {
      if (event.target.files[0]) this.takeBankFile(event.target.files[0]);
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
      if (event.dataTransfer.files[0]) this.takeFiles(event.dataTransfer.files);
    });
    this.$('wav').addEventListener('click', () => this.downloadWav(Number(this.$('rate').value)));
    this.$('vgm').addEventListener('click', () => this.downloadVgm());
    this.editor.bind();
    this.midi.bind();
    this.link.bind();
    this.stems.bind();
    this.piano.bind();
    this.$('solo-tap').addEventListener('click', () => {
      this.soloByTap = !this.soloByTap;
      this.$('solo-tap').setAttribute('aria-pressed', String(this.soloByTap));
    });
    document.addEventListener('keydown', (event) => this.key(event));
  }

  // The terminal's keys, through the one key map the terminal uses; the module makes the key's
  // code of what the browser says (digits by their key, so that Shift works on every layout).
  key(event) {
    if (this.editor.editing) return this.editor.key(event);
    if (event.target instanceof HTMLInputElement || event.target instanceof HTMLSelectElement) return;
    // A page in the grid's place (the effects) scrolls in its box.
    if (this.pages.scrollKey(event)) return;
    // F2 takes the keys to the editor, as the terminal's F2 takes them to the grid.
    if (event.key === 'F2' && this.editor.document) {
      this.editor.setEditing(true);
      event.preventDefault();
      return;
    }
    const code = this.engine.keyCode(event);
    if (code < 0) return;
    // Before a play, space starts one, as the Play button does.
    if (event.code === 'Space' && !this.playing) this.playOrPause();
    else if (!this.press(code)) return;
    event.preventDefault();
  }

  // A key as the browser would name it ({key, code, shiftKey}), for the buttons that stand for keys.
  pressKey(event) {
    return this.press(this.engine.keyCode(event));
  }

  // A key of the view; false when it means nothing there.
  press(code) {
    const { action, seekSeconds, settings } = this.engine.key(code, performance.now());
    this.applyKeys(settings);
    if (action === 'quit') this.stop();
    else if (action === 'back') this.step(-1);
    else if (action === 'on') this.step(1);
    if (seekSeconds !== 0) this.seekBy(seekSeconds);
    return action !== null;
  }

  applyKeys(settings) {
    if (settings.audible !== this.audible) this.setAudible(settings.audible);
    if (this.playing && settings.paused !== this.paused) {
      this.paused = settings.paused;
      this.postControls();
      this.drawButtons();
    }
    if (settings.volume !== this.volumePercent) this.setVolume(settings.volume);
    if (settings.keepLooping !== this.keepLooping) this.setKeepLooping(settings.keepLooping);
    if (this.tune?.kind !== 'log' && settings.beatRows !== this.beatRows) {
      this.beatRows = settings.beatRows;
      markBeats(this.$('grid'), this.beatRows);
    }
    this.$('help-keys').hidden = !settings.showKeys;
    // The editor shows the pages itself while it has the keys.
    if (!this.editor.editing) this.pages.show(settings.page === 'effects' ? 'effects' : 'none');
  }

  // The controls go to the mix as one value, as the terminal's do.
  postControls() {
    this.node?.port.postMessage({
      type: 'controls',
      paused: this.playing && this.paused,
      audible: this.audible,
      volume: this.volumePercent,
      keepLooping: this.keepLooping,
    });
  }

  setVolume(percent) {
    this.volumePercent = percent;
    this.postControls();
    this.drawPosition();
  }

  setKeepLooping(keep) {
    this.keepLooping = keep;
    this.postControls();
    this.drawPosition();
  }

  // The context is made once, for what first asks for sound: a play gets the larger buffers a
  // tab in the background needs ('playback'), the editor the short way from a key to a note
  // ('interactive'). Asked for at once by two callers, it is still made once.
  ensureAudio() {
    this.audioReady ??= this.openAudio(this.editor.editing ? 'interactive' : 'playback');
    return this.audioReady;
  }

  async openAudio(latencyHint) {
    this.context = new AudioContext({ latencyHint });
    const context = this.context;
    context.addEventListener('statechange', () => {
      if (context.state === 'running') this.$('sound-note').hidden = true;
    });
    this.latencyHint = latencyHint;
    await this.context.audioWorklet.addModule(new URL('worklet.js', import.meta.url));
    this.node = new AudioWorkletNode(this.context, 'fmtune-player', {
      numberOfInputs: 0,
      outputChannelCount: [2],
      processorOptions: { module: this.module },
    });
    this.node.port.onmessage = (event) => this.fromWorklet(event.data);
    this.editor.instrumentsSent = false;
    this.node.connect(this.context.destination);
    this.postControls();
  }

  // Editing begins with nothing playing on a context made for plays: it makes way for one made
  // for the editor's notes, at the next sound.
  leavePlaybackAudio() {
    if (this.playing || !this.node || this.latencyHint !== 'playback') return;
    const context = this.context;
    this.context = this.node = this.audioReady = null;
    context.close();
  }

  openPlay(image = this.tune.image) {
    // Reports of the play this one replaces may still be on their way; they are told apart by it.
    this.playId += 1;
    this.playKind = this.editor.document ? 'song' : null;
    // Where the last play stood is not where this one starts: its first report says where.
    this.position = { order: 0, pattern: -1, line: 0, ticks: 0 };
    this.node.port.postMessage({ type: 'open', id: this.playId, image, kind: this.tune.kind });
    this.stopAsked = false;
    this.playing = true;
    this.paused = false;
    this.postControls();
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
    this.pressKey({ key: ' ', code: 'Space' });
  }

  stop() {
    if (this.node && this.playing) {
      this.stopAsked = true;
      this.node.port.postMessage({ type: 'stop' });
    }
  }

  seek(order) {
    if (!this.tune || order >= this.tune.orders.length) return;
    if (this.node && this.playing) this.node.port.postMessage({ type: 'seek', order });
  }

  // Seconds on (or back) from where the play stands, landing on that very frame as the terminal's
  // , . < > do; a register log has no time keys there either.
  seekBy(seconds) {
    if (this.node && this.playing && this.tune.kind === 'tune') this.node.port.postMessage({ type: 'seek-by', seconds });
  }

  // Order positions on from the place last asked for: quick presses each count.
  step(delta) {
    if (this.node && this.playing) this.node.port.postMessage({ type: 'step', delta });
  }

  fromWorklet(message) {
    if (message.type === 'notice') {
      this.$('notice').textContent = new TextDecoder().decode(message.bytes);
    } else if (message.type === 'auditionSounded') {
      this.editor.noteSounded(message);
    } else if (message.type === 'auditionSilent') {
      this.reports.auditionSilent += 1;
    } else if (message.type === 'sounding') {
      if (this.measures.firstSoundMs === null) {
        this.measures.firstSoundMs = performance.now() - this.clickTime;
      }
    } else if (message.type === 'state' && message.play === this.playId) {
      this.reports.state += 1;
      this.measures.skippedQuanta = message.skippedQuanta;
      this.measures.callbacks = message.callbacks;
      this.position = message;
      if (message.finished) {
        this.playing = false;
        this.playKind = null;
        this.drawButtons();
        this.editor.playEnded();
        this.playerView.playEnded(this.stopAsked);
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
      const length = tune.description.lengthMs;
      this.$('play-progress').value = length > 0 ? Math.min(1, (this.position.playedMs ?? 0) / length) : 0;
      if (this.shownPattern !== 'log') {
        this.shownPattern = 'log';
        drawLogGrid(this.$('grid'), tune.description);
      }
      return;
    }
    const status = this.engine.status(this.position);
    this.$('status').textContent = status.text + volume +
      `${this.keepLooping ? '  looping' : ''}${this.position.seeking ? '  (seeking)' : ''}`;
    this.$('play-progress').value = status.fraction;
    // A tune with source is shown in the editor's grid, which follows the play itself.
    if (this.editor.document) {
      this.editor.followPlay();
      return;
    }
    for (const button of this.$('orders').children) {
      button.classList.toggle('current', Number(button.dataset.order) === order);
    }
    const grid = this.$('grid');
    if (pattern !== this.shownPattern) {
      this.shownPattern = pattern;
      drawPattern(grid, this.tune.patterns.get(pattern) ?? [], this.channels);
      markBeats(grid, this.beatRows);
    }
    const previous = grid.querySelector('tr.playing');
    const row = grid.querySelector(`tr[data-line="${line}"]`);
    if (previous !== row) {
      previous?.classList.remove('playing');
      if (row) {
        row.classList.add('playing');
        // Keep the playing line in the middle of the grid's box, as the terminal keeps it.
        centreRow(this.$('grid-box'), row);
      }
    }
  }

  // Renders the whole play (of `tune`, else the one loaded) in a worker; resolves with the
  // file's bytes and timing.
  async renderWav(rate, tune = this.tune) {
    // The whole play, every channel, as the WAV download has always been.
    const audible = (1 << this.channels) - 1;
    const done = await renderInWorker(this.$('progress'),
      { module: this.module, image: tune.image, kind: tune.kind, rate, audible });
    this.measures.renders.push({ rate, seconds: done.seconds, frames: done.frames });
    return done;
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
