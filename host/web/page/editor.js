// The page's editor: the terminal's (fmtune edit), in the module, on the page's grid. Its keys
// go to the module as the browser names them; it keeps the document in the browser's storage,
// hands the text back as a download, strikes the notes typed on the worklet's audition chip and
// plays what it builds there. The grid keeps the playing row in view while a play runs and the
// cursor's row while editing.
import { downloadEdited } from './edit_downloads.js';
import { cellOf, centreRow, markBeats, showRow } from './grid.js';
import { LinkBar } from './link_bar.js';

// Where the page keeps the document, so that a closed tab loses nothing.
const storedDocument = 'fmtune.document';

export class Editor {
  constructor(page) {
    this.page = page;
    this.$ = page.$;
    // The tune's source as an edit session in the module, when the tune has one (a log has none);
    // `editing` when the keys are the editor's.
    this.document = null;
    this.restoredUnsaved = false;
    // Opened from a link: not kept in the browser's storage until the musician keeps it there.
    this.linked = false;
    this.editing = false;
    this.view = null;
    this.instrumentsSent = false;
    this.loopedPattern = -1;
    this.strikeTimes = new Map();
    this.strikeId = 0;
  }

  get engine() {
    return this.page.engine;
  }

  bind() {
    this.$('edit').addEventListener('click', () => this.setEditing(!this.editing));
    this.$('new').addEventListener('click', () => {
      if (!this.mayDropDocument()) return;
      this.openDocument('', 'untitled.tune', true);
      this.setEditing(true);
    });
    this.$('source').addEventListener('click', () => this.document && this.saveSource(''));
    this.$('grid').addEventListener('click', (event) => this.clickCell(event));
  }

  // The document at the start: the one the browser kept, else the built-in tune's source.
  open(builtin) {
    const stored = this.storedDocument();
    if (stored) {
      this.openDocument(stored.text, stored.name);
      // Changes not downloaded before the tab closed are still not downloaded.
      this.restoredUnsaved = stored.unsaved === true;
      this.storeDocument();
      this.draw();
    } else {
      this.openDocument(this.engine.editDump(builtin).text, 'built-in tune');
    }
  }

  // A file the page took: source is edited as it was written, an image as its dump when it
  // has one; a log has nothing to edit.
  take(taken, data, name, linked = false) {
    if (taken.kind === 'log') return this.closeDocument();
    if (taken.source) return this.openDocument(new TextDecoder().decode(data), name, false, linked);
    const dumped = this.engine.editDump(taken.image);
    if (dumped.error) return this.closeDocument();
    this.openDocument(dumped.text, name.replace(/\.[^.]*$/, '') + '.tune', false, linked);
  }

  storedDocument() {
    try {
      const stored = JSON.parse(localStorage.getItem(storedDocument) ?? 'null');
      return stored && typeof stored.text === 'string' && typeof stored.name === 'string' ? stored : null;
    } catch {
      return null;
    }
  }

  // Changes not yet handed back as a download, in this tab or in the one that kept the text.
  unsaved() {
    return this.document !== null && (this.view.modified || this.restoredUnsaved);
  }

  // Another tune in place of the document: asked first when that drops changes not downloaded,
  // as the terminal's editor asks before it ends. A link's tune (`link`) leaves the document
  // kept in the browser as it is; any other tune but a log takes its place there, which is asked
  // about too when the kept one is not what is open.
  mayDropDocument({ link = false, log = false } = {}) {
    const open = this.document !== null && (this.linked ? this.view.modified : !link && this.unsaved());
    if (open && !window.confirm(`${this.view.name} has changes not downloaded (Ctrl-S or Download source). Drop them?`)) {
      return false;
    }
    if (link || log || (this.document !== null && !this.linked)) return true;
    return this.mayReplaceKept();
  }

  mayReplaceKept() {
    const kept = this.storedDocument();
    return !kept?.unsaved || window.confirm(`${kept.name}, kept in this browser, has changes not downloaded; ` +
      'this tune takes its place there. Drop them?');
  }

  // The link's tune becomes the document the browser keeps.
  keepLinked() {
    if (!this.linked || !this.mayReplaceKept()) return;
    this.setLinked(false);
    this.storeDocument();
    this.draw();
  }

  setLinked(linked) {
    if (this.linked && !linked) LinkBar.forget();
    this.linked = linked;
    this.$('from-link').hidden = !linked;
  }

  // The text after every change, so that a closed tab loses nothing; a link's tune only once it
  // is kept.
  storeDocument() {
    if (this.linked) return;
    try {
      const kept = { name: this.view.name, text: this.engine.editText(), unsaved: this.unsaved() };
      localStorage.setItem(storedDocument, JSON.stringify(kept));
    } catch (error) {
      this.engine.editNotice(`the text is not kept in this browser: ${error.message}`);
    }
  }

  openDocument(text, name, fresh = false, linked = false) {
    this.setLinked(linked);
    this.engine.editOpen(text, name, fresh);
    this.document = { name };
    this.restoredUnsaved = false;
    this.instrumentsSent = false;
    this.view = this.engine.editView();
    this.storeDocument();
    this.takeBuild();
    this.draw();
  }

  // A log has nothing to edit or keep; the address is the page's to change (Page.take).
  closeDocument() {
    this.linked = false;
    this.$('from-link').hidden = true;
    this.document = null;
    this.setEditing(false);
    this.$('edit-status').textContent = '';
    this.$('edit-line').textContent = '';
    this.$('panel').hidden = true;
    this.$('grid').hidden = false;
  }

  setEditing(on) {
    // The player-only view has no editor to give the keys to.
    this.editing = on && this.document !== null && !document.body.classList.contains('player-only');
    if (this.editing) this.page.leavePlaybackAudio();
    this.$('edit').setAttribute('aria-pressed', String(this.editing));
    this.$('edit').textContent = this.editing ? 'Editing (Esc ends)' : 'Edit';
    document.body.classList.toggle('editing', this.editing);
    if (this.document) this.draw();
  }

  // The document's build becomes the tune that plays; a play takes it where it stands. A text
  // that does not build leaves the last good build playing.
  takeBuild() {
    const built = this.engine.editBuild();
    if (built.error) return false;
    const image = built.image;
    const description = this.engine.describe(image, built.beatRows);
    const page = this.page;
    page.tune = { image, name: this.view.name, kind: 'tune', description, orders: description.orders, patterns: description.patterns };
    if (page.playing && page.node && page.playKind !== null) {
      const heard = page.playKind === 'pattern' ? this.engine.editBuild(this.loopedPattern) : built;
      if (!heard.error) page.node.port.postMessage({ type: 'rebuild', image: heard.image });
    }
    return true;
  }

  // The worklet's chip gets the document's instruments whenever they change.
  sendInstruments(always = false) {
    const image = this.engine.editInstruments(always);
    if (image && this.page.node) {
      this.page.node.port.postMessage({ type: 'instruments', image });
      this.instrumentsSent = true;
    }
  }

  // The note goes to the worklet before the key's build and drawing, which take longer than it;
  // only the first waits for the audio to be made.
  strike(audition, keyTime) {
    const page = this.page;
    const id = ++this.strikeId;
    this.strikeTimes.set(id, keyTime);
    if (page.node && page.context.state === 'running') {
      this.postStrike(id, audition);
      return;
    }
    page.ensureAudio().then(async () => {
      if (page.context.state !== 'running') await page.context.resume();
      this.postStrike(id, audition);
    });
  }

  postStrike(id, audition) {
    if (!this.instrumentsSent) this.sendInstruments(true);
    this.page.node.port.postMessage({ type: 'note', id, ...audition });
  }

  // The mix's report of a note's first sound. Two times from the key: until this report is here
  // (the way back included), and until the worklet made the loud frame, its frame put on the
  // page's clock by where the render clock stands now (good to a device buffer; the output
  // latency comes on top of both).
  noteSounded(message) {
    const { measures, context } = this.page;
    const keyTime = this.strikeTimes.get(message.id);
    if (keyTime !== undefined) {
      const now = performance.now();
      measures.auditionMs.push(now - keyTime);
      const behind = context.currentTime - message.frame / context.sampleRate;
      measures.auditionRenderedMs.push(now - behind * 1000 - keyTime);
      // Of that, the frames from the note's arrival in the worklet to its loud frame.
      measures.auditionInWorkletMs.push((message.after / context.sampleRate) * 1000);
    }
    this.strikeTimes.delete(message.id);
  }

  key(event) {
    if (event.target instanceof HTMLInputElement || event.target instanceof HTMLSelectElement) return;
    // Esc in the grid ends editing (the terminal's Esc ends the editor). Answering a prompt,
    // closing a bank, in the instrument panel or the order list, or over a list shown in the
    // grid's place, it goes to the editor, which goes back to the grid as the terminal's does.
    const view = this.view;
    if (event.key === 'Escape' && !view?.prompt && !view?.bank && view?.focus === 'grid' && view?.play.page === 'none') {
      this.setEditing(false);
      event.preventDefault();
      return;
    }
    // A list shown in the grid's place scrolls with the keys that move through a list.
    if (this.page.pages.scrollKey(event)) return;
    const code = this.engine.keyCode(event, true);
    if (code < 0) return;
    const now = performance.now();
    const result = this.engine.editKey(code, now);
    if (!result.taken) return;
    event.preventDefault();
    this.actOnEdit(result, now);
    const measures = this.page.measures;
    measures.editKeyMs.push(performance.now() - now);
    if (measures.editKeyMs.length > 256) measures.editKeyMs.shift();
  }

  actOnEdit(result, keyTime) {
    // An instrument just changed is heard as it now is, a bank's chosen one as it is chosen.
    if (result.changed || result.instruments) this.sendInstruments();
    if (result.audition) this.strike(result.audition, keyTime);
    if (result.changed) {
      this.view = this.engine.editView();
      this.storeDocument();
      this.takeBuild();
    }
    switch (result.request) {
      case 'song':
      case 'pattern':
      case 'cursor':
        this.playEdited(result.request);
        break;
      case 'stop':
        this.page.stop();
        break;
      case 'save':
      case 'save-as':
        this.saveSource(result.request === 'save-as' ? result.fileName : '');
        break;
      case 'write-wav':
      case 'write-vgm':
        downloadEdited(this, result.request, result.fileName).then(() => this.draw());
        break;
      case 'bank':
        // The page has no file names to type: the browser's own file picker.
        this.$('bank-file').click();
        break;
      case 'quit':
      case 'save-and-quit':
        if (result.request === 'save-and-quit') this.saveSource('');
        this.setEditing(false);
        break;
    }
    if (result.play) this.page.step(result.play === 'on' ? 1 : -1);
    this.page.applyKeys(this.engine.keySettings());
    this.draw();
  }

  // A bank in the instrument panel, its instruments listed there to hear and take: a dropped
  // or picked bank file, as fmtune edit's Ctrl-B opens one.
  openBank(bytes, name) {
    if (!this.document) {
      this.$('error').textContent = `${name}: a bank's instruments go into a tune: open or start one first`;
      return false;
    }
    const opened = this.engine.editOpenBank(bytes, name);
    if (opened.error) {
      this.$('error').textContent = opened.error;
      return false;
    }
    this.$('error').textContent = '';
    this.setEditing(true);
    this.sendInstruments();
    this.view = this.engine.editView();
    this.draw();
    return true;
  }

  // F5 the song, F6 the pattern the grid shows looped, F7 the song from the cursor.
  async playEdited(kind) {
    const page = this.page;
    const cursor = this.engine.editCursor();
    if (kind === 'pattern' && cursor.pattern < 0) {
      this.engine.editNotice('F6 loops a pattern: the grid shows a riff');
      return this.draw();
    }
    const built = this.engine.editBuild(kind === 'pattern' ? cursor.pattern : -1);
    if (built.error) {
      this.engine.editNotice(`nothing to play: ${built.error}`);
      return this.draw();
    }
    this.loopedPattern = cursor.pattern;
    page.clickTime = performance.now();
    page.measures.firstSoundMs = null;
    page.applyKeys(this.engine.keySettings(performance.now(), true));
    await page.ensureAudio();
    await page.context.resume();
    page.openPlay(built.image);
    page.playKind = kind;
    if (kind === 'pattern') page.setKeepLooping(true);
    if (kind === 'cursor') page.node.port.postMessage({ type: 'start-at', order: cursor.order, line: cursor.row });
    this.engine.editPlaying(true, false, 0);
  }

  playEnded() {
    if (!this.document) return;
    this.engine.editPlaying(false, false, 0);
    this.draw();
  }

  // The text as a file: a download under its name, or under `name` for "save as".
  saveSource(name) {
    const fileName = name || (this.view.name === 'built-in tune' ? 'fmtune.tune' : this.view.name);
    this.page.save(new Blob([this.engine.editText()], { type: 'text/plain' }), fileName.replace(/^.*\//, ''));
    this.engine.editSaved(name);
    this.restoredUnsaved = false;
    this.view = this.engine.editView();
    this.storeDocument();
  }

  draw() {
    if (!this.document) return;
    const view = (this.view = this.engine.editView());
    const status = this.$('edit-status');
    status.textContent = `${view.name}${this.unsaved() ? ' *' : ''}  ·  ${view.status.text}  ·  ` +
      `octave ${view.octave}  step ${view.step}  instrument ${view.instrument}`;
    status.classList.toggle('fault', view.status.error);
    // The prompt, or the last key's notice, on a line of the editor's own, as the terminal's
    // bottom line: gone with the next key that says nothing.
    const line = this.$('edit-line');
    line.textContent = view.prompt ? `${view.prompt.label}${view.prompt.text}_` : view.notice;
    line.classList.toggle('fault', !view.prompt && view.noticeError);
    this.drawOrders(view);
    // '?' lists the editor's keys in place of the grid, as the terminal's editor does, and F1
    // (or e in the player) the effect reference; a list stays where it was scrolled to while it
    // shows.
    const pages = this.page.pages;
    const shown = view.play.page === 'effects' || (this.editing && view.play.page === 'keys') ? view.play.page : 'none';
    if (shown !== 'none') {
      pages.show(shown);
      return;
    }
    const wasGrid = !this.$('grid').hidden && pages.shown === 'none';
    pages.show('none');
    const panel = view.focus === 'instrument';
    this.$('panel').hidden = !panel;
    this.$('grid').hidden = panel;
    if (panel) this.drawPanel(view.panel);
    else this.drawGrid(view, !wasGrid);
  }

  drawOrders(view) {
    const page = this.page;
    const list = this.$('orders');
    list.replaceChildren();
    view.orders.forEach((entry, index) => {
      const button = document.createElement('button');
      button.textContent = entry;
      button.title = `order position ${index}: ${entry}`;
      button.dataset.order = String(index);
      button.classList.toggle('cursor', index === view.order);
      button.classList.toggle('current', page.playing && index === page.position.order);
      button.addEventListener('click', () => page.seek(index));
      list.append(button);
    });
  }

  // The block the cursor is in, cell by cell, the cursor's field (or digit) and the selection
  // marked; the playing line as the player's grid marks it. The table is made once for a block
  // and then changed where the view differs, which keeps a key's drawing to a few milliseconds.
  // `shownAgain`: the grid comes back after the panel or the list of keys.
  drawGrid(view, shownAgain = false) {
    const grid = this.$('grid');
    const block = view.block;
    const columns = block.rows.length > 0 ? block.rows[0].length : 0;
    const shape = `${block.kind} ${block.number} ${block.rows.length} ${columns}`;
    if (grid.dataset.editShape !== shape) this.makeGrid(grid, block, columns, shape);
    const faulty = new Set(block.faulty.map(([r, c]) => `${r} ${c}`));
    const selection = view.selection;
    const selected = (r, c) => selection !== null && r >= selection.firstRow && r <= selection.lastRow &&
      c >= selection.firstColumn && c <= selection.lastColumn;
    const rows = grid.querySelectorAll('tr[data-line]');
    block.rows.forEach((cells, line) => {
      const tr = rows[line];
      tr.classList.toggle('cursor-row', line === view.cursor.row);
      cells.forEach((cell, c) => {
        const td = tr.children[c + 1];
        const isCursor = line === view.cursor.row && c === view.cursor.column;
        // The cursor's marks live inside the cell: one it has left is made afresh.
        if (td.dataset.text !== cell || td.classList.contains('cursor') || isCursor) this.fillCell(td, cell);
        td.classList.toggle('faulty', faulty.has(`${line} ${c}`));
        td.classList.toggle('selected', selected(line, c));
        td.classList.remove('cursor');
        if (isCursor) this.markCursor(td, view);
      });
    });
    markBeats(grid, this.page.beatRows);
    const cursorMoved = grid.dataset.cursorRow !== String(view.cursor.row);
    grid.dataset.cursorRow = String(view.cursor.row);
    this.markPlayingLine();
    this.keepRowsInView(cursorMoved || shownAgain);
  }

  makeGrid(grid, block, columns, shape) {
    grid.replaceChildren();
    grid.dataset.editShape = shape;
    delete grid.dataset.cursorRow;
    this.page.shownPattern = block.kind === 'pattern' ? block.number : null;
    delete grid.dataset.playingRow;
    const head = document.createElement('tr');
    const heading = (c) => block.kind === 'pattern' ? String(c + 1)
      : block.kind === 'riff' ? 'riff' : c === 0 ? 'voice' : `op ${c}`;
    head.innerHTML = '<th></th>' + Array.from({ length: columns }, (_, c) => `<th>${heading(c)}</th>`).join('');
    grid.append(head);
    block.rows.forEach((_, line) => {
      const tr = document.createElement('tr');
      tr.dataset.line = String(line);
      const number = document.createElement('th');
      number.textContent = line.toString(16).toUpperCase().padStart(2, '0');
      tr.append(number);
      for (let c = 0; c < columns; ++c) {
        const td = document.createElement('td');
        td.dataset.column = String(c);
        tr.append(td);
      }
      grid.append(tr);
    });
  }

  fillCell(td, cell) {
    td.dataset.text = cell;
    td.replaceChildren(...cellOf(cell).childNodes);
  }

  // A click on a cell of the editor's grid puts the cursor there and the keys with the editor.
  clickCell(event) {
    const td = event.target.closest?.('td[data-column]');
    if (!td || !this.document || !this.$('grid').dataset.editShape) return;
    this.engine.editMoveTo(Number(td.parentElement.dataset.line), Number(td.dataset.column));
    this.setEditing(true);
  }

  // The cursor's field, and within a number its digit, as the terminal marks it.
  markCursor(td, view) {
    td.classList.add('cursor');
    if (!this.editing || view.focus !== 'grid') return;
    const field = td.children[view.cursor.field];
    if (!field) return;
    if (view.cursor.field === 0) {
      field.classList.add('cursor-field');
      return;
    }
    const text = field.textContent;
    const at = view.cursor.digit;
    field.replaceChildren(text.slice(0, at), Object.assign(document.createElement('span'),
      { className: 'cursor-field', textContent: text.slice(at, at + 1) }), text.slice(at + 1));
  }

  // The playing line as the player's grid marks it; true when it moved.
  markPlayingLine() {
    const { playing, position, shownPattern } = this.page;
    const grid = this.$('grid');
    const line = playing && position.pattern === shownPattern ? String(position.line) : '';
    if (grid.dataset.playingRow === line) return false;
    grid.dataset.playingRow = line;
    grid.querySelector('tr.playing')?.classList.remove('playing');
    if (line !== '') grid.querySelector(`tr[data-line="${line}"]`)?.classList.add('playing');
    return true;
  }

  // The playing row in the middle of the box while a play runs here, as the terminal holds it,
  // and while editing the cursor's row in view as well; with nothing playing, the cursor's row
  // once it moves.
  keepRowsInView(cursorMoved) {
    const box = this.$('grid-box');
    const grid = this.$('grid');
    if (grid.hidden) return;
    const playing = grid.querySelector('tr.playing');
    const cursor = grid.querySelector('tr.cursor-row');
    if (playing) centreRow(box, playing, this.editing ? cursor : null);
    else if (cursor && cursorMoved) showRow(box, cursor);
  }

  // While the song plays, the grid goes with it to the pattern that plays, as the terminal's does.
  followPlay() {
    const page = this.page;
    const follow = page.playing && (page.playKind === 'song' || page.playKind === 'cursor');
    this.engine.editPlaying(page.playing, follow, page.position.order);
    if (this.view && this.engine.editCursor().order !== this.view.order) {
      this.draw();
      return;
    }
    for (const button of this.$('orders').children) {
      button.classList.toggle('current', page.playing && Number(button.dataset.order) === page.position.order);
    }
    if (this.markPlayingLine()) this.keepRowsInView(false);
  }

  // The instrument panel's lines as the terminal lays them out, each span in its style.
  drawPanel(lines) {
    const panel = this.$('panel');
    panel.replaceChildren();
    panel.dataset.shows = 'instrument';
    for (const line of lines) {
      const row = document.createElement('div');
      let at = 0;
      for (const [start, length, style] of line.spans) {
        row.append(line.text.slice(at, start));
        row.append(Object.assign(document.createElement('span'), { className: `style-${style}`, textContent: line.text.slice(start, start + length) }));
        at = start + length;
      }
      row.append(line.text.slice(at));
      panel.append(row);
    }
  }
}
