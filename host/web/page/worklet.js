// The audio worklet: the live mix in the audio thread. The module mixes (host/web/web_mix.h,
// the mixer every host plays through): the play, the notes typed in the editor, the controls,
// the seeks, the volume, the first sounds and the peaks are all its own. This only moves the
// page's messages in, the frames out to the device and the module's reports back to the page.
import { instantiate } from './engine.js';

// How often the worklet tells the page where the play is (callbacks of 128 frames).
const reportEvery = 8;

class FmtuneProcessor extends AudioWorkletProcessor {
  constructor(options) {
    super();
    this.engine = null;
    this.pending = [];
    this.playId = 0;
    this.callbacks = 0;
    this.pulled = 0;
    this.lastCallbackFrame = -1;
    this.skippedQuanta = 0;
    this.arrivals = new Map(); // a note's id: the render frame it came at
    this.auditionSilent = true;
    this.port.onmessage = (event) => {
      if (this.engine) this.handle(event.data);
      else this.pending.push(event.data);
    };
    instantiate(options.processorOptions.module).then((engine) => {
      this.engine = engine;
      engine.x.fm_mix_open(sampleRate);
      for (const message of this.pending) this.handle(message);
      this.pending = [];
    });
  }

  handle(message) {
    const x = this.engine.x;
    const withImage = (fn) => this.engine.withBytes(message.image, fn);
    switch (message.type) {
      case 'open':
        withImage((p, n) => (message.kind === 'log' ? x.fm_mix_log(p, n) : x.fm_mix_tune(p, n)));
        this.playId = message.id;
        break;
      case 'controls':
        x.fm_mix_controls(message.paused ? 1 : 0, message.audible, message.volume, message.keepLooping ? 1 : 0);
        break;
      case 'stop':
        x.fm_mix_stop();
        break;
      case 'seek':
        x.fm_mix_seek(message.order);
        break;
      case 'step':
        x.fm_mix_step(message.delta);
        break;
      case 'seek-by':
        x.fm_mix_seek_by(message.seconds);
        break;
      case 'start-at':
        x.fm_mix_start_at(message.order, message.line);
        break;
      case 'rebuild':
        withImage((p, n) => x.fm_mix_rebuild(p, n));
        break;
      case 'instruments':
        withImage((p, n) => x.fm_mix_instruments(p, n));
        break;
      case 'note':
        x.fm_mix_note(message.channel, message.note, message.instrument, message.velocity ?? 0, message.id);
        this.arrivals.set(message.id, currentFrame);
        break;
    }
  }

  // The first sounds the module found, on the render clock: this callback's frames are the
  // mix's from `pulled` on.
  reportFirstSounds(frames) {
    const x = this.engine.x;
    const base = currentFrame - (this.pulled - frames);
    for (let kind = x.fm_mix_sounded(); kind !== 0; kind = x.fm_mix_sounded()) {
      const frame = base + x.fm_mix_sounded_frame();
      if (kind === 1) {
        // Of the key-to-sound time, the frames from the note's arrival here to its loud frame.
        const id = this.engine.state()[0];
        const after = frame - (this.arrivals.get(id) ?? frame);
        this.port.postMessage({ type: 'auditionSounded', id, frame, after });
        this.arrivals.clear();
      } else {
        this.port.postMessage({ type: 'sounding', frame });
      }
    }
  }

  report() {
    const x = this.engine.x;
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
    if (x.fm_mix_take_channels() === 1) {
      const channels = this.engine.state();
      const count = channels.length / 2;
      report.peaks = Array.from(channels.subarray(0, count));
      report.instruments = Array.from(channels.subarray(count, 2 * count));
    }
    this.port.postMessage(report);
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
    const samples = new Float32Array(x.memory.buffer, x.fm_mix_pull(frames), 2 * frames);
    this.pulled += frames;
    output[0].set(samples.subarray(0, frames));
    if (output[1]) output[1].set(samples.subarray(frames));
    // Where the play stands goes first: the reports of first sounds use fm_state for their own.
    if (++this.callbacks % reportEvery === 0 && this.engine.state()[0] >= 0) this.report();
    this.reportFirstSounds(frames);
    // What a seek came to, as bytes: the page decodes them.
    if (x.fm_mix_take_notice() === 1) this.port.postMessage({ type: 'notice', bytes: this.engine.result() });
    // The notes typed have died away: the next is struck from silence.
    const silent = x.fm_mix_audition_silent() === 1;
    if (silent && !this.auditionSilent) this.port.postMessage({ type: 'auditionSilent' });
    this.auditionSilent = silent;
    return true;
  }
}

registerProcessor('fmtune-player', FmtuneProcessor);
