// Tracker files: the NSF template and the ROM, chosen once for the panels
// below, and remembered in this browser when the user asks.
import { $, readFile, tooLarge } from './view.js';
import { dropAllFiles, dropFile, keepFile, keptFile } from './storage.js';
import { ROM_NAME, TEMPLATE_NAME } from './names.js';

const FIXED_NAMES = { template: TEMPLATE_NAME, rom: ROM_NAME };

// The tracker files chosen: a File each, read when a run needs it.
const trackerFiles = { template: null, rom: null };
const trackerInfo = { template: 'template-info', rom: 'rom-info' };

function showTrackerFile(key, remembered) {
  const file = trackerFiles[key];
  $(trackerInfo[key]).textContent = !file ? ''
    : `${file.name}, ${file.size} bytes${remembered ? ', remembered' : ''}`;
}

async function rememberTrackerFiles() {
  const names = [];
  for (const key of Object.keys(trackerFiles)) {
    const file = trackerFiles[key];
    if (file) {
      await keepFile(key, file);
      names.push(file.name);
    } else {
      await dropFile(key);
    }
  }
  $('remember-status').textContent = names.length === 0 ? 'Files chosen above will be remembered.'
    : `Remembered in this browser: ${names.join(', ')}.`;
}

async function recallTrackerFiles() {
  let remembered = false;
  for (const key of Object.keys(trackerFiles)) {
    const file = await keptFile(key);
    if (file === undefined || file === null) continue;
    // What the browser kept is used only as a file chosen now would be: a
    // file with its name, within the page's limit; anything else is
    // forgotten, and the page says so.
    const refusal = !(file instanceof File)
      ? `The remembered ${FIXED_NAMES[key]} is not a file: it is not used, and forgotten.`
      : tooLarge(file);
    if (refusal) {
      await dropFile(key);
      $(trackerInfo[key]).textContent = refusal;
      continue;
    }
    trackerFiles[key] = file;
    remembered = true;
    showTrackerFile(key, true);
  }
  $('remember').checked = remembered;
  if (remembered) $('remember-status').textContent = 'Remembered from your last visit.';
}

async function forgetTrackerFiles() {
  await dropAllFiles();
  $('remember').checked = false;
  for (const key of Object.keys(trackerFiles)) showTrackerFile(key, false);
  $('remember-status').textContent = 'Forgotten: this browser keeps no tracker file.';
}

// A file the page refuses to read takes the place of the one chosen before:
// neither is used nor remembered, and the page says so.
async function chooseTrackerFile(key, input) {
  const file = input.files[0] || null;
  const refusal = file && tooLarge(file);
  trackerFiles[key] = refusal ? null : file;
  showTrackerFile(key, false);
  if (refusal) {
    $(trackerInfo[key]).textContent = refusal;
    input.value = '';
  }
  if ($('remember').checked) await rememberTrackerFiles();
}

// A browser that keeps no storage for this page (a private window, a
// policy): the files are simply not remembered, and the page says so.
function storageFailed(error) {
  $('remember').checked = false;
  $('remember-status').textContent = `This browser cannot remember files here: ${error}`;
}

// Adds the chosen tracker files to a run's inputs under their fixed names.
// A file that is not chosen is simply not there, as in an empty folder: the
// program says what it misses. (A file too large to read is never chosen.)
export async function addTrackerFiles(inputs, keys) {
  for (const key of keys) {
    const file = trackerFiles[key];
    if (file) inputs.set(FIXED_NAMES[key], await readFile(file));
  }
}

export function setUpTrackerPanel() {
  $('template-file').addEventListener('change', (event) =>
    chooseTrackerFile('template', event.target).catch(storageFailed));
  $('rom-file').addEventListener('change', (event) =>
    chooseTrackerFile('rom', event.target).catch(storageFailed));
  $('remember').addEventListener('change', (event) =>
    (event.target.checked ? rememberTrackerFiles() : forgetTrackerFiles()).catch(storageFailed));
  $('forget').addEventListener('click', () => forgetTrackerFiles().catch(storageFailed));
  recallTrackerFiles().catch(() => {});
}
