// The lists shown in the grid's place, as the terminal shows them behind a key: the editor's keys
// ('?' while editing) and the effect reference (e or F1, in the player and the editor). Their
// words come from the module, the same as the terminal's; here they are laid out in two columns
// (the keys' as wide as the widest of them, the words wrapping beside them) in a box that the
// arrows, PgUp PgDn, Home and End scroll. Which one shows is the key map's: Tab turns, Esc closes.

const scrollKeys = new Set(['ArrowUp', 'ArrowDown', 'PageUp', 'PageDown', 'Home', 'End']);

const keysHeading = 'The page: Esc gives the keys back to the player; Ctrl-S downloads the text; ' +
  'the text is kept in this browser. ? again for the grid; Tab the effects; arrows, PgUp PgDn, ' +
  'Home End scroll this list.';
const effectsHeading = 'e or F1 again (Esc) for the grid; arrows, PgUp PgDn, Home End scroll this list.';

export class TextPages {
  constructor(page) {
    this.page = page;
    this.$ = page.$;
    this.shown = 'none';
  }

  // 'keys', 'effects' or 'none'; the grid comes back with 'none'.
  show(which) {
    if (which === this.shown) return;
    const was = this.shown;
    this.shown = which;
    const panel = this.$('panel');
    if (which === 'none') {
      if (was !== 'none') {
        panel.hidden = true;
        this.$('grid').hidden = false;
      }
      return;
    }
    if (which === 'keys') this.drawTable(keysHeading, this.page.engine.editKeyHelp());
    else {
      const reference = this.page.engine.effectReference();
      this.drawTable(`${reference.intro} ${effectsHeading}`, reference.rows);
    }
    panel.dataset.shows = which;
    panel.hidden = false;
    this.$('grid').hidden = true;
  }

  drawTable(headingText, rows) {
    const panel = this.$('panel');
    panel.replaceChildren();
    const heading = Object.assign(document.createElement('div'), { className: 'style-heading' });
    heading.textContent = headingText;
    const table = Object.assign(document.createElement('table'), { className: 'keys' });
    for (const { keys, does } of rows) {
      const tr = document.createElement('tr');
      if (does === '' && keys !== '') {
        tr.className = 'style-heading';
        tr.append(Object.assign(document.createElement('th'), { colSpan: 2, textContent: keys }));
      } else {
        tr.append(Object.assign(document.createElement('td'), { className: 'keys', textContent: keys }),
          Object.assign(document.createElement('td'), { className: 'does', textContent: does }));
      }
      table.append(tr);
    }
    panel.append(heading, table);
    this.$('grid-box').scrollTop = 0;
  }

  // A key that scrolls the list shown; true when it did.
  scrollKey(event) {
    if (this.shown === 'none' || !scrollKeys.has(event.key) || event.altKey || event.ctrlKey) return false;
    const box = this.$('grid-box');
    const line = this.$('panel').querySelector('tr')?.offsetHeight || 16;
    const screen = Math.max(line, box.clientHeight - 2 * line);
    const by = { ArrowUp: -line, ArrowDown: line, PageUp: -screen, PageDown: screen };
    if (event.key === 'Home') box.scrollTop = 0;
    else if (event.key === 'End') box.scrollTop = box.scrollHeight;
    else box.scrollTop += by[event.key];
    event.preventDefault();
    return true;
  }
}
