// The page with no network: a service worker (sw.js, written by the build) keeps this build's
// files in the browser once the page has been opened, so that it loads and plays offline and can
// be installed as an app. A new build is a new worker; it waits until this build's tabs close,
// and the page offers to reload for it at once.
export function keepOffline(page) {
  if (!('serviceWorker' in navigator)) return;
  let reloading = false;
  navigator.serviceWorker.addEventListener('controllerchange', () => {
    if (reloading) location.reload();
  });
  const offer = (worker) => {
    const line = page.$('update');
    line.hidden = false;
    page.$('update-reload').onclick = () => {
      reloading = true;
      worker.postMessage('take-over');
    };
  };
  navigator.serviceWorker.register(new URL('sw.js', import.meta.url)).then((registration) => {
    // A worker of another build waits only when one of this build is already in charge.
    const waiting = () => registration.waiting && navigator.serviceWorker.controller && offer(registration.waiting);
    waiting();
    registration.addEventListener('updatefound', () => {
      const worker = registration.installing;
      worker?.addEventListener('statechange', () => worker.state === 'installed' && waiting());
    });
  }).catch((error) => {
    page.$('notice').textContent = `this page will not work offline here: ${error.message}`;
  });
}
