// The page's side of a link that carries the tune (share_link.js): "Copy link" makes one of what
// the page holds now and says how long it is, and a link opened (at the start, or pasted into
// the address bar of an open page) is taken as a dropped file is, while the document kept in
// this browser stays as it was until the musician keeps the link's tune in its place.
import { chatLinkLength, isLinkFragment, makeLinkFragment, readLinkFragment } from './share_link.js';

const encoder = new TextEncoder();

export class LinkBar {
  constructor(page) {
    this.page = page;
    this.$ = page.$;
    this.shown = null; // the link last made: {url, bytes, name}
  }

  bind() {
    this.$('link').addEventListener('click', () => this.copy());
    this.$('link-download').addEventListener('click', () => this.downloadInstead());
    this.$('link-text').addEventListener('focus', (event) => event.target.select());
    this.$('keep-link').addEventListener('click', () => this.page.editor.keepLinked());
    // A link pasted into the address bar of the open page changes only its fragment.
    window.addEventListener('hashchange', () => this.openFromAddress());
  }

  // What a link carries now: the document's text as edited when there is one, else the tune or
  // log the page plays, as its bytes.
  current() {
    const { editor, tune } = this.page;
    if (editor.document) return { bytes: encoder.encode(this.page.engine.editText()), name: editor.view.name };
    return { bytes: tune.image, name: tune.name };
  }

  async copy() {
    this.$('link-note').textContent = '';
    const { bytes, name } = this.current();
    const url = `${location.origin}${location.pathname}#${await makeLinkFragment(bytes, name)}`;
    this.shown = { url, bytes, name };
    const box = this.$('link-text');
    box.value = url;
    this.$('link-box').hidden = false;
    let copied = false;
    try {
      await navigator.clipboard.writeText(url);
      copied = true;
    } catch {
      // No clipboard here (or not allowed): the box holds the link to copy by hand.
    }
    const length = url.length.toLocaleString('en');
    const long = url.length > chatLinkLength;
    this.$('link-note').textContent = (copied ? `Link copied: ${length} characters.` :
      `A link of ${length} characters: copy it from the box.`) +
      (long ? ` Chat programs cut links past about ${chatLinkLength.toLocaleString('en')}: ` +
        'send the file instead, or the link as it is.' : ' Nothing of it goes to a server.');
    this.$('link-box').dataset.long = String(long);
    this.$('link-download').hidden = !long;
  }

  // The file the long link carries, as a download.
  downloadInstead() {
    if (!this.shown) return;
    const { bytes, name } = this.shown;
    const fileName = name === 'built-in tune' ? 'fmtune.tune' : name.replace(/^.*\//, '');
    this.page.save(new Blob([bytes], { type: 'application/octet-stream' }), fileName);
  }

  // The link in the page's address, when it holds one; true when a tune was taken from it.
  async openFromAddress() {
    const fragment = location.hash.slice(1);
    if (!isLinkFragment(fragment)) return false;
    const read = await readLinkFragment(fragment, this.page.engine);
    if (read.error) {
      this.page.$('error').textContent = read.error;
      return false;
    }
    return this.page.take(read.bytes, read.name, false, true);
  }

  // The link's tune left the page (another file, a new tune, or kept in the browser): the
  // address no longer holds it, so that a reload opens what the browser keeps.
  static forget() {
    if (isLinkFragment(location.hash.slice(1))) {
      history.replaceState(null, '', `${location.pathname}${location.search}`);
    }
  }
}
