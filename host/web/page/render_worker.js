// The render worker: a whole play as a 16-bit stereo WAV file, rendered by the module as fmtune
// render renders it (host/web/web_render.h), with its progress told as it goes.
import { instantiate } from './engine.js';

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
