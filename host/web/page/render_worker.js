// The render worker: a whole play as a 16-bit stereo WAV file, rendered by the module as fmtune
// render renders it (host/web/web_render.h), with its progress told as it goes; or the play's
// stems, the mix and one file for each channel heard, as fmtune render --stems makes them, in
// one zip (stems_zip.js).
import { instantiate } from './engine.js';
import { stemsZip } from './stems_zip.js';
import { renderPlay, wavFile } from './wav_render.js';

globalThis.onmessage = async (event) => {
  const job = event.data;
  const started = performance.now();
  const engine = await instantiate(job.module);
  const progress = (fraction) => postMessage({ type: 'progress', fraction });
  if (job.stems) {
    const done = await stemsZip(engine, job, progress);
    postMessage({ type: 'done', ...done, seconds: (performance.now() - started) / 1000 });
    return;
  }
  const { chunks, frames, cut } = renderPlay(engine, job, progress);
  const seconds = (performance.now() - started) / 1000;
  const file = wavFile(chunks, frames, job.rate);
  postMessage({ type: 'done', wav: file.buffer, frames, rate: job.rate, seconds, cut }, [file.buffer]);
};
