// Where the player-only view keeps its playlist: the files' names and bytes in their order, and
// which one plays, in the browser's IndexedDB (localStorage holds far too little for a log), so
// that a reload or another visit finds the list as it was left. Held to a count and a size, as
// every input is.
const databaseName = 'fmtune';
const storeName = 'playlist';
const key = 'list';
export const mostFiles = 500;
export const mostBytes = 512 << 20;

function open() {
  return new Promise((resolve, reject) => {
    const request = indexedDB.open(databaseName, 1);
    request.onupgradeneeded = () => request.result.createObjectStore(storeName);
    request.onsuccess = () => resolve(request.result);
    request.onerror = () => reject(request.error);
  });
}

async function withStore(mode, fn) {
  const database = await open();
  try {
    return await new Promise((resolve, reject) => {
      const transaction = database.transaction(storeName, mode);
      const request = fn(transaction.objectStore(storeName));
      transaction.oncomplete = () => resolve(request.result);
      transaction.onerror = () => reject(transaction.error);
      transaction.onabort = () => reject(transaction.error);
    });
  } finally {
    database.close();
  }
}

// {entries: [{name, bytes}], position}; an empty list when none was kept or it cannot be read.
export async function loadPlaylist() {
  try {
    const kept = await withStore('readonly', (store) => store.get(key));
    if (!kept || !Array.isArray(kept.entries)) return { entries: [], position: 0 };
    const entries = kept.entries.filter((e) => typeof e?.name === 'string' && e.bytes instanceof Uint8Array)
      .slice(0, mostFiles);
    return { entries, position: Math.min(Math.max(0, kept.position | 0), Math.max(0, entries.length - 1)) };
  } catch {
    return { entries: [], position: 0 };
  }
}

// Resolves with null, or the reason the list could not be kept.
export async function savePlaylist(entries, position) {
  try {
    await withStore('readwrite', (store) => store.put({ entries, position }, key));
    return null;
  } catch (error) {
    return error?.message ?? String(error);
  }
}
