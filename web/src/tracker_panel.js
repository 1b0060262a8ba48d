// Tracker files: the NSF template and the ROM, chosen once for the panels
// below, and remembered in this browser when the user asks.
import { $, judging, putFiles, readFile, takeDrops, tooLarge } from './view.js';
import { dropAllFiles, dropFile, keepFile, keptFile } from './storage.js';
import { ROM_NAME, TEMPLATE_NAME } from './names.js';
import { PLACES, kindOfFile, misplaced, unknownNote } from './file_kinds.js';

const FIXED_NAMES = { template: TEMPLATE_NAME, rom: ROM_NAME };

// The tracker files chosen: a File each, read when a run needs it, and
// its kind as its content tells.
const trackerFiles = { template: null, rom: null };
const trackerKinds = { template: null, rom: null };
const trackerInfo = { template: 'template-info', rom: 'rom-info' };
const trackerInputs = { template: 'template-file', rom: 'rom-file' };

// The panels whose runs read the tracker files drop their output when
// these change.
const changed = () => document.dispatchEvent(new CustomEvent('kexo-tracker-files'));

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
    trackerKinds[key] = await kindOfFile(file, RULES);
    remembered = true;
    showTrackerFile(key, true);
    changed();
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

// A file the page refuses to read, or one its content tells is another
// kind of file, takes the place of the one chosen before: neither is used
// nor remembered, and the page says so.
async function chooseTrackerFile(key, input) {
  const file = input.files[0] || null;
  const kind = file && !tooLarge(file) ? await kindOfFile(file, RULES) : null;
  const refusal = file && (tooLarge(file) || misplaced(key, file.name, kind, RULES));
  trackerFiles[key] = refusal ? null : file;
  trackerKinds[key] = refusal ? null : kind;
  showTrackerFile(key, false);
  if (refusal) {
    $(trackerInfo[key]).textContent = refusal;
    input.value = '';
  }
  changed();
  if ($('remember').checked) await rememberTrackerFiles();
}

// Files dropped on the panel go to the chooser their content names; one
// that is neither tracker file is not taken, and the page says what it is.
async function takeTrackerFiles(files) {
  const said = [];
  for (const file of files) {
    const kind = tooLarge(file) ? null : await kindOfFile(file, RULES);
    if (kind && (kind.kind === 'rom' || kind.kind === 'template')) {
      putFiles($(trackerInputs[kind.kind]), [file]);
    } else {
      said.push(!kind ? tooLarge(file) : misplaced('rom', file.name, kind, RULES) ||
        `${file.name} is not a tracker file that this page can tell: if it is one, choose it in ` +
        `"${PLACES.template.label}" or "${PLACES.rom.label}".`);
    }
  }
  $('tracker-drop').textContent = said.join(' ');
}

// What this page says beside a program's message of the tracker files
// (`keys`) it was given: which are not chosen, and where they are chosen;
// of one whose content is no kind the page knows, what it should be.
export function trackerNotes(keys, program) {
  const notes = [];
  for (const key of keys) {
    const file = trackerFiles[key];
    const what = key === 'rom' ? 'tracker ROM' : 'NSF template';
    if (!file) {
      notes.push(`No ${what} is chosen: ${program} reads ${FIXED_NAMES[key]}, which this page ` +
        `takes from "${PLACES[key].label}" under "${PLACES[key].panel}".`);
    } else if (trackerKinds[key] && trackerKinds[key].kind === 'unknown') {
      const note = unknownNote(key, file.name, file.size, RULES);
      if (note) notes.push(note);
    }
  }
  return notes;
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
  takeDrops($('tracker'), (files) => judging(takeTrackerFiles(files)).catch((error) => {
    $('tracker-drop').textContent = `The dropped files could not be read: ${error}`;
  }));
  $('template-file').addEventListener('change', (event) =>
    judging(chooseTrackerFile('template', event.target)).catch(storageFailed));
  $('rom-file').addEventListener('change', (event) =>
    judging(chooseTrackerFile('rom', event.target)).catch(storageFailed));
  $('remember').addEventListener('change', (event) =>
    (event.target.checked ? rememberTrackerFiles() : forgetTrackerFiles()).catch(storageFailed));
  $('forget').addEventListener('click', () => forgetTrackerFiles().catch(storageFailed));
  judging(recallTrackerFiles()).catch(() => {});
}
