// The player-only view (?play, or its button): the page without the editor, with a playlist of
// the files dropped or picked there. They play one after another as fmtune play plays several:
// each to its end, then the next; "Next file" and "Previous file" (n and p, as in fmtune play)
// go on and back, Stop ends the list, and the title says which of how many plays ("2/5"). A file
// that cannot be played gets its one line and is passed over. The list and its order are kept
// in the browser (playlist_store.js); a file of the list is never made the editor's kept
// document.
import { loadPlaylist, mostBytes, mostFiles, savePlaylist } from './playlist_store.js';

export class PlayerOnly {
  constructor(page) {
    this.page = page;
    this.$ = page.$;
    this.on = false;
    this.entries = []; // {name, bytes}, the file's bytes as they came
    this.position = 0;
  }

  async bind() {
    this.$('view-toggle').addEventListener('click', () => this.setOn(!this.on));
    this.$('playlist-previous').addEventListener('click', () => this.step(-1));
    this.$('playlist-next').addEventListener('click', () => this.step(1));
    this.$('playlist-clear').addEventListener('click', () => this.clear());
    document.addEventListener('keydown', (event) => this.key(event), { capture: true });
    ({ entries: this.entries, position: this.position } = await loadPlaylist());
    this.setOn(new URLSearchParams(location.search).has('play'));
    // The view opens on the file of the list it was left at.
    if (this.on && this.entries.length > 0 && !location.hash) await this.select(this.position);
  }

  setOn(on) {
    this.on = on;
    document.body.classList.toggle('player-only', on);
    this.$('view-toggle').textContent = on ? 'Player and editor' : 'Player only';
    if (on) this.page.editor.setEditing(false);
    const search = new URLSearchParams(location.search);
    if (on) search.set('play', '');
    else search.delete('play');
    const query = search.toString().replace(/=$/, '').replace(/=&/g, '&');
    history.replaceState(null, '', `${location.pathname}${query ? `?${query}` : ''}${location.hash}`);
    this.draw();
  }

  // n and p, as fmtune play's view takes them, when the keys are the player's.
  key(event) {
    if (!this.on || this.page.editor.editing || event.ctrlKey || event.altKey || event.metaKey) return;
    if (event.target instanceof HTMLInputElement || event.target instanceof HTMLSelectElement) return;
    const delta = { n: 1, N: 1, p: -1, P: -1 }[event.key];
    if (delta === undefined || this.entries.length === 0) return;
    event.preventDefault();
    event.stopPropagation();
    this.step(delta);
  }

  // Files dropped or picked in this view join the end of the list; the first of an empty list
  // is taken at once. Each is held to its kind's limit before it is read, and the list to its
  // count and size.
  async add(files) {
    const engine = this.page.engine;
    const wasEmpty = this.entries.length === 0;
    let held = this.entries.reduce((sum, e) => sum + e.bytes.length, 0);
    for (const file of files) {
      const first = new Uint8Array(await file.slice(0, engine.x.fm_input_peek()).arrayBuffer());
      if (engine.bankFile(first, file.name)) {
        this.$('error').textContent = `${file.name}: an instrument bank is for the editor's panel; the playlist plays tunes and logs`;
        continue;
      }
      const limit = engine.inputLimit(first, file.name);
      if (file.size > limit) {
        this.$('error').textContent = engine.tooLarge(file.name, file.size, limit, first);
        continue;
      }
      if (this.entries.length >= mostFiles || held + file.size > mostBytes) {
        this.$('error').textContent = `${file.name}: the playlist holds at most ${mostFiles} files and ` +
          `${mostBytes >> 20} MiB; it is not added`;
        break;
      }
      this.entries.push({ name: file.name, bytes: new Uint8Array(await file.arrayBuffer()) });
      held += file.size;
    }
    if (wasEmpty && this.entries.length > 0) await this.select(0);
    else await this.keep();
    this.draw();
  }

  async keep() {
    const failed = await savePlaylist(this.entries, this.position);
    if (failed) this.$('notice').textContent = `the playlist is not kept in this browser: ${failed}`;
  }

  // The file at `index` becomes the page's tune (played on when a play runs); false when it
  // cannot be played.
  async select(index) {
    this.position = index;
    await this.keep();
    this.draw();
    const entry = this.entries[index];
    return this.page.takeFile(new File([entry.bytes], entry.name), true);
  }

  // On by `delta` files, as fmtune play's list steps: back before the first is the first again,
  // and on past the last is the end of the list. A file that cannot be played is passed over,
  // in the direction of the step.
  async step(delta, playing = this.page.playing) {
    let index = this.position + delta;
    if (index < 0) index = 0;
    let passedOver = '';
    while (index < this.entries.length) {
      if (await this.select(index)) {
        // What was passed over stays said.
        if (passedOver) this.$('error').textContent = passedOver;
        if (playing && !this.page.playing) await this.page.playOrPause();
        return true;
      }
      passedOver = this.$('error').textContent;
      if (delta === 0) return false;
      index += delta < 0 && index > 0 ? -1 : 1;
    }
    return false;
  }

  // A play that came to its end goes on to the next file; one ended by Stop ends the list.
  playEnded(stopped) {
    if (!this.on || stopped || this.position + 1 >= this.entries.length) return;
    this.step(1, true);
  }

  async clear() {
    this.entries = [];
    this.position = 0;
    await this.keep();
    this.draw();
  }

  async move(index, delta) {
    const to = index + delta;
    if (to < 0 || to >= this.entries.length) return;
    [this.entries[index], this.entries[to]] = [this.entries[to], this.entries[index]];
    if (this.position === index) this.position = to;
    else if (this.position === to) this.position = index;
    await this.keep();
    this.draw();
  }

  async remove(index) {
    this.entries.splice(index, 1);
    if (this.position > index || this.position >= this.entries.length) this.position = Math.max(0, this.position - 1);
    await this.keep();
    this.draw();
  }

  // "2/5", which of how many plays, as fmtune play says it; nothing for a list of one.
  place() {
    return this.on && this.entries.length > 1 ? `${this.position + 1}/${this.entries.length}` : '';
  }

  draw() {
    this.$('tune-place').textContent = this.place();
    const list = this.$('playlist');
    list.replaceChildren();
    this.entries.forEach((entry, index) => {
      const item = document.createElement('li');
      item.classList.toggle('current', index === this.position);
      const button = (text, label, action) => {
        const b = Object.assign(document.createElement('button'), { textContent: text });
        b.setAttribute('aria-label', label);
        b.addEventListener('click', action);
        return b;
      };
      const name = button(entry.name, `play ${entry.name}`, () => this.step(index - this.position));
      name.className = 'entry';
      item.append(name, button('↑', 'earlier in the list', () => this.move(index, -1)),
        button('↓', 'later in the list', () => this.move(index, 1)),
        button('×', 'off the list', () => this.remove(index)));
      list.append(item);
    });
    this.$('playlist-empty').hidden = this.entries.length > 0;
    this.$('playlist-previous').disabled = this.entries.length === 0;
    this.$('playlist-next').disabled = this.entries.length === 0;
  }
}
