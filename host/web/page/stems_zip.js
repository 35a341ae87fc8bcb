// The stems in one download, in the render worker: the mix and one WAV file for each channel
// heard, each the play fmtune render --stems renders (so at 49716 Hz the same files, byte for
// byte), zipped by fflate (a small zip library from the npm registry, copied into the site by
// the web build) and stored rather than deflated, since sampled sound hardly shrinks and the
// zip is then made as fast as it is written. The whole zip is bounded before it is made.
import { renderPlay, wavHeader } from './wav_render.js';

// The most the page hands back in one zip: above it, fmtune render --stems writes the files.
export const mostZipBytes = 1 << 30;
// The zip's bytes go into a Blob every few MiB, so that the worker does not hold them all.
const blobStep = 16 << 20;

const mebibytes = (bytes) => Math.ceil(bytes / (1 << 20));

// {zip: Blob, files: [names], frames, cut} or {error}: the mix first, which gives the length of
// every file, then each heard channel alone, `progress` told over the whole job.
export async function stemsZip(engine, job, progress) {
  const channels = Array.from({ length: job.channels }, (_, c) => c).filter((c) => (job.audible >> c) & 1);
  const parts = 1 + channels.length;
  let done = 0;
  const partProgress = (fraction) => progress((done + fraction) / parts);
  const mix = renderPlay(engine, job, partProgress);
  const fileBytes = 44 + 4 * mix.frames;
  if (parts * fileBytes > mostZipBytes) {
    return {
      error: `${job.name}: its mix and ${channels.length} stems would take ${mebibytes(parts * fileBytes)} MiB, ` +
        `more than the ${mebibytes(mostZipBytes)} MiB the page hands back at once; fmtune render --stems DIR writes them`,
    };
  }
  const { Zip, ZipPassThrough } = await import('./vendor/fflate.js');
  const blobs = [];
  let pending = [];
  let pendingBytes = 0;
  const zip = new Zip((error, chunk) => {
    if (error) throw error;
    pending.push(chunk);
    pendingBytes += chunk.length;
    if (pendingBytes >= blobStep) {
      blobs.push(new Blob(pending));
      pending = [];
      pendingBytes = 0;
    }
  });
  const files = [];
  const add = (name, { chunks, frames }) => {
    const file = new ZipPassThrough(`${job.folder}/${name}`);
    zip.add(file);
    file.push(wavHeader(frames, job.rate));
    for (const chunk of chunks) file.push(chunk);
    file.push(new Uint8Array(0), true);
    files.push(name);
  };
  add(`${job.folder}.wav`, mix);
  for (const channel of channels) {
    done += 1;
    // Numbered from 1, as fmtune render names its stems.
    add(`channel-${channel + 1}.wav`, renderPlay(engine, { ...job, audible: 1 << channel }, partProgress));
  }
  zip.end();
  progress(1);
  return { zip: new Blob([...blobs, ...pending], { type: 'application/zip' }), files, frames: mix.frames, cut: mix.cut };
}
