// fmtune in the browser, the page's entry: the player (player.js) with its editor (editor.js),
// on one WebAssembly module (engine.js) that the page compiles once and posts to the audio
// worklet that plays (worklet.js) and to the worker that renders files (render_worker.js).
import { Page } from './player.js';

const page = new Page();
page.start().catch((error) => {
  document.getElementById('error').textContent = `fmtune could not start: ${error.message}`;
});
