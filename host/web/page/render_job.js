// A render in the render worker (render_worker.js), the page's own thread left free: `bar`
// shows how far it has come, and the promise resolves with the worker's answer once it is done.
export function renderInWorker(bar, message) {
  return new Promise((resolve) => {
    const worker = new Worker(new URL('render_worker.js', import.meta.url), { type: 'module' });
    bar.hidden = false;
    bar.value = 0;
    worker.onmessage = (event) => {
      if (event.data.type === 'progress') {
        bar.value = event.data.fraction;
        return;
      }
      bar.value = 1;
      worker.terminate();
      resolve(event.data);
    };
    worker.postMessage(message);
  });
}
