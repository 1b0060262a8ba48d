// The tracker files kept in the browser's own storage (IndexedDB), only
// when the user asks, and gone when they are forgotten: one entry per key
// ('template', 'rom'), each the File itself.
const DATABASE = 'kexo-tools';
const STORE = 'tracker-files';

function openStore() {
  return new Promise((resolve, reject) => {
    const request = indexedDB.open(DATABASE, 1);
    request.onupgradeneeded = () => request.result.createObjectStore(STORE);
    request.onsuccess = () => resolve(request.result);
    request.onerror = () => reject(request.error);
  });
}

async function inStore(mode, work) {
  const database = await openStore();
  try {
    return await new Promise((resolve, reject) => {
      const transaction = database.transaction(STORE, mode);
      const result = work(transaction.objectStore(STORE));
      transaction.oncomplete = () => resolve(result.result);
      transaction.onerror = () => reject(transaction.error);
    });
  } finally {
    database.close();
  }
}

export const keepFile = (key, file) => inStore('readwrite', (store) => store.put(file, key));
export const dropFile = (key) => inStore('readwrite', (store) => store.delete(key));
export const keptFile = (key) => inStore('readonly', (store) => store.get(key));
export const dropAllFiles = () => inStore('readwrite', (store) => store.clear());
