// "Download stems": the mix and one WAV file for each channel heard (the page's mutes and solos
// count, as fmtune render's --mute and --solo do), rendered in a worker as fmtune render --stems
// renders them, handed back as one zip with a progress bar while it is made.
import { renderInWorker } from './render_job.js';

export class Stems {
  constructor(page) {
    this.page = page;
    this.$ = page.$;
  }

  bind() {
    this.$('stems').addEventListener('click', () => this.download(Number(this.$('rate').value)));
  }

  // Resolves with the worker's answer: {zip, files, frames, cut, seconds} or {error}.
  render(rate) {
    const page = this.page;
    const folder = page.fileStem();
    return renderInWorker(this.$('progress'), {
      stems: true, module: page.module, image: page.tune.image, kind: page.tune.kind, rate,
      audible: page.audible, channels: page.channels, name: page.tune.name, folder,
    });
  }

  async download(rate) {
    const page = this.page;
    this.$('stems').disabled = true;
    try {
      const done = await this.render(rate);
      if (done.error) {
        this.$('error').textContent = done.error;
        return;
      }
      page.measures.stems = { rate, seconds: done.seconds, files: done.files.length, bytes: done.zip.size };
      page.save(done.zip, `${page.fileStem()}-stems.zip`);
      if (done.cut) this.$('notice').textContent = page.engine.renderNotice(page.tune.name, page.tune.kind === 'log');
    } finally {
      this.$('stems').disabled = false;
      this.$('progress').hidden = true;
    }
  }
}
