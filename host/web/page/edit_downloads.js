// F12 on the page: the files fmtune edit writes beside the source, handed over as downloads
// instead, since the page has no folder to write into. The text as it builds, rendered as the
// page's Download WAV renders (at fmtune render's default 44100 Hz; the page's resampler, not
// libsoxr) or exported as fmtune export exports it (the same bytes). The module's keys core asks
// which (w or v) and says that the page makes no FLAC.

// As fmtune render's default rate, which fmtune edit's F12 renders at.
const renderRate = 44100;

export async function downloadEdited(editor, request, fileName) {
  const engine = editor.engine;
  const page = editor.page;
  const built = engine.editBuild();
  if (built.error) {
    engine.editNotice(`nothing written: ${built.error}`);
    return;
  }
  const name = fileName.slice(fileName.lastIndexOf('/') + 1);
  const tune = { image: built.image, name: editor.view.name, kind: 'tune' };
  if (request === 'write-vgm') {
    const file = engine.vgm(tune.image, tune.name);
    page.save(new Blob([file], { type: 'application/octet-stream' }), name);
  } else {
    engine.editNotice(`writing ${name} ...`);
    editor.draw();
    const done = await page.renderWav(renderRate, tune);
    page.$('progress').hidden = true;
    page.save(new Blob([done.wav], { type: 'audio/wav' }), name);
  }
  engine.editNotice(`downloaded ${name}`);
}
