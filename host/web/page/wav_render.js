// A whole play rendered for a file, in the render worker: its frames as the module renders them
// (as fmtune render does), and the WAV file they make.

// A WAV file's 44 bytes before its data: 16-bit stereo PCM at `rate`.
export function wavHeader(frames, rate) {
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
  return new Uint8Array(header.buffer);
}

export function wavFile(chunks, frames, rate) {
  const file = new Uint8Array(44 + frames * 4);
  file.set(wavHeader(frames, rate), 0);
  let at = 44;
  for (const chunk of chunks) {
    file.set(chunk, at);
    at += chunk.length;
  }
  return file;
}

// The play with the channels `audible` heard: its frames as 16-bit chunks, how many, and whether
// the longest render cut it. `progress(fraction)` is told every 50 ms or so.
export function renderPlay(engine, { image, kind, rate, audible }, progress) {
  const x = engine.x;
  engine.withBytes(image, (p, n) =>
    kind === 'log' ? x.fm_render_open_log(p, n, rate, audible) : x.fm_render_open(p, n, rate, audible));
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
      progress(engine.state()[0] / 10000);
    }
  }
  return { chunks, frames, cut };
}
