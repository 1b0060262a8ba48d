// The page around the three programs. It only moves files: the user's files
// go into a program's in-memory file system under the names a console user
// would have, the program runs with the arguments that user would type, its
// standard output is shown as it is, and the files it wrote are offered for
// download. Every message, report, refusal and exit status is the program's.
'use strict';

// The page's own refusal, before a file is read: anything larger is not a
// tracker file, a sample or a sound the bank could hold.
const LARGEST_FILE = 256 * 1024 * 1024;
// What DCM2KEXO will count, for the live figures; the refusal is its own.
const BANK_BYTES = 13568;
const BANK_SAMPLES = 63;
const SAMPLE_ALIGNMENT = 64;
const PADDING_BYTE = 0x55;
const TEXT_FIELD_BYTES = 31;
// The NTSC DMC rates by index, to show beside the choice.
const DMC_RATES_HZ = [4181.71, 4709.93, 5264.04, 5593.04, 6257.95, 7046.35, 7919.35, 8363.42,
  9419.86, 11186.1, 12604.0, 13982.6, 16884.6, 21306.8, 24858.0, 33143.9];
// The fixed names the programs open in their working folder, and the names
// the page gives its own files there.
const TEMPLATE_NAME = 'ROZEZUZ.BIN';
const ROM_NAME = 'kexo.nes';
const LIST_NAME = 'samples.txt';
const PATCHED_NAME = 'kexo-new.nes';
const RESERVED_NAMES = new Set([TEMPLATE_NAME, ROM_NAME, LIST_NAME, PATCHED_NAME, '.', '..']);

const $ = (id) => document.getElementById(id);
const utf8 = new TextEncoder();
const byteLength = (text) => utf8.encode(text).length;

// ---- The programs -------------------------------------------------------

const programs = new Map(); // name -> { create, compiled }

function decodeBase64(text) {
  const binary = atob(text.trim());
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; ++i) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

// Each program's WebAssembly is compiled once; every run instantiates it
// afresh, with new memory and a new file system, as a process starts anew.
async function loadPrograms() {
  await Promise.all(['KEXO2NSF', 'DCM2KEXO', 'WAV2DMC'].map(async (name) => {
    const compiled = await WebAssembly.compile(decodeBase64($('wasm-' + name).textContent));
    programs.set(name, { create: window['create_' + name.toLowerCase()], compiled });
  }));
}

// Runs a program in a folder of its own holding `inputs` (a Map of name to
// bytes), with `args` as its command line after the program's name. Returns
// its exit status, its standard output and error as text, and the bytes of
// those of `outputNames` it wrote.
async function runProgram(name, args, inputs, outputNames) {
  const program = programs.get(name);
  const stdout = [];
  const stderr = [];
  const collect = (into) => (byte) => { if (byte !== null) into.push(byte & 0xff); };
  const module = await program.create({
    instantiateWasm(imports, receive) {
      WebAssembly.instantiate(program.compiled, imports)
        .then((instance) => receive(instance, program.compiled));
      return {};
    },
    thisProgram: name,
    stdin: () => null,
    stdout: collect(stdout),
    stderr: collect(stderr),
  });
  const fs = module.FS;
  fs.mkdir('/work');
  fs.chdir('/work');
  for (const [path, bytes] of inputs) fs.writeFile(path, bytes);
  let status;
  try {
    status = module.callMain(args);
  } catch (error) {
    // Only a broken runtime gets here (such as memory exhausted).
    stderr.push(...utf8.encode(`\n${name} stopped: ${error}\n`));
    status = null;
  }
  const outputs = new Map();
  for (const path of outputNames) {
    try {
      outputs.set(path, fs.readFile(path));
    } catch (error) {
      // Not written: the program said why.
    }
  }
  const text = (bytes) => new TextDecoder().decode(new Uint8Array(bytes));
  return { status, stdout: text(stdout), stderr: text(stderr), outputs };
}

// ---- Showing a run --------------------------------------------------------

// A console user's command line for the same run, to show above the output.
function commandLine(name, args) {
  const quote = (arg) => (/^[\w.,/+=:@%-]+$/.test(arg) ? arg : `"${arg.replace(/(["\\$`])/g, '\\$1')}"`);
  return [name, ...args].map(quote).join(' ');
}

const downloadUrls = new Map(); // link element -> object URL

function offerDownload(link, bytes, fileName, type = 'application/octet-stream') {
  if (downloadUrls.has(link)) URL.revokeObjectURL(downloadUrls.get(link));
  const url = URL.createObjectURL(new Blob([bytes], { type }));
  downloadUrls.set(link, url);
  link.href = url;
  link.download = fileName;
  link.hidden = false;
}

function withdrawDownload(link) {
  if (downloadUrls.has(link)) URL.revokeObjectURL(downloadUrls.get(link));
  downloadUrls.delete(link);
  link.removeAttribute('href');
  link.hidden = true;
}

function showRun(parts, name, args, result) {
  parts.box.hidden = false;
  parts.command.textContent = commandLine(name, args);
  parts.output.textContent = result.stdout + result.stderr;
  parts.exit.textContent = result.status === null ? 'The program did not finish.'
    : `Exit status ${result.status}${result.status === 0 ? '' : ': nothing to download.'}`;
}

// The page's own refusal or note, in the place of a program's output.
function showMessage(parts, message) {
  parts.box.hidden = false;
  parts.command.textContent = '';
  parts.output.textContent = message;
  parts.exit.textContent = '';
}

function tooLarge(file) {
  return file.size > LARGEST_FILE
    ? `${file.name} is ${file.size} bytes, too large for this page (at most ${LARGEST_FILE} bytes): ` +
      'it is not read.'
    : null;
}

async function readFile(file) {
  return new Uint8Array(await file.arrayBuffer());
}

// A file's own name, if a program can be given it in its folder: not one of
// the names the page uses itself, not empty, no folder separator.
function folderName(name, fallback) {
  return name === '' || name.includes('/') || RESERVED_NAMES.has(name) ? fallback : name;
}

function baseName(name) {
  const dot = name.lastIndexOf('.');
  return dot > 0 ? name.slice(0, dot) : name;
}

// ---- Tracker files --------------------------------------------------------

// The tracker files chosen at the top: a File each, read when a run needs it.
const trackerFiles = { template: null, rom: null };
const trackerInfo = { template: 'template-info', rom: 'rom-info' };

function showTrackerFile(key, remembered) {
  const file = trackerFiles[key];
  $(trackerInfo[key]).textContent = !file ? ''
    : tooLarge(file) || `${file.name}, ${file.size} bytes${remembered ? ', remembered' : ''}`;
}

// Remembering: the files themselves, kept in the browser's own storage
// (IndexedDB) only when the user asks, and gone when they are forgotten.
const STORE = 'tracker-files';

function openStore() {
  return new Promise((resolve, reject) => {
    const request = indexedDB.open('kexo-tools', 1);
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

async function rememberTrackerFiles() {
  const names = [];
  for (const key of Object.keys(trackerFiles)) {
    const file = trackerFiles[key];
    if (file && !tooLarge(file)) {
      await inStore('readwrite', (store) => store.put(file, key));
      names.push(file.name);
    }
  }
  $('remember-status').textContent = names.length === 0 ? 'Files chosen above will be remembered.'
    : `Remembered in this browser: ${names.join(', ')}.`;
}

async function recallTrackerFiles() {
  let remembered = false;
  for (const key of Object.keys(trackerFiles)) {
    const file = await inStore('readonly', (store) => store.get(key));
    if (file instanceof Blob) {
      trackerFiles[key] = file;
      remembered = true;
      showTrackerFile(key, true);
    }
  }
  $('remember').checked = remembered;
  if (remembered) $('remember-status').textContent = 'Remembered from your last visit.';
}

async function forgetTrackerFiles() {
  await inStore('readwrite', (store) => store.clear());
  $('remember').checked = false;
  for (const key of Object.keys(trackerFiles)) showTrackerFile(key, false);
  $('remember-status').textContent = 'Forgotten: this browser keeps no tracker file.';
}

async function chooseTrackerFile(key, input) {
  trackerFiles[key] = input.files[0] || null;
  showTrackerFile(key, false);
  if ($('remember').checked) await rememberTrackerFiles();
}

// Adds the chosen tracker files to a run's inputs under their fixed names.
// A file that is not chosen is simply not there, as in an empty folder: the
// program says what it misses. False, with the page's message, for a file
// too large to read.
async function addTrackerFiles(inputs, keys, parts) {
  const names = { template: TEMPLATE_NAME, rom: ROM_NAME };
  for (const key of keys) {
    const file = trackerFiles[key];
    if (!file) continue;
    if (tooLarge(file)) {
      showMessage(parts, tooLarge(file));
      return false;
    }
    inputs.set(names[key], await readFile(file));
  }
  return true;
}

// ---- Save file to NSF -----------------------------------------------------

const nsfParts = () => ({
  box: $('nsf-run'), command: $('nsf-command'), output: $('nsf-output'), exit: $('nsf-exit'),
});

function showTextBytes(input) {
  const used = byteLength(input.value);
  const shown = $(input.id + '-bytes');
  shown.textContent = used <= TEXT_FIELD_BYTES
    ? `${used} of ${TEXT_FIELD_BYTES} bytes`
    : `${TEXT_FIELD_BYTES} of ${TEXT_FIELD_BYTES} bytes: ${used} given, the rest is cut`;
  shown.classList.toggle('over', used > TEXT_FIELD_BYTES);
}

async function makeNsf() {
  const parts = nsfParts();
  const link = $('nsf-download');
  withdrawDownload(link);
  const inputs = new Map();
  if (!(await addTrackerFiles(inputs, ['template', 'rom'], parts))) return;
  const save = $('save-file').files[0];
  let saveName = 'save.sav';
  if (save) {
    if (tooLarge(save)) return showMessage(parts, tooLarge(save));
    saveName = folderName(save.name, 'save.sav');
    inputs.set(saveName, await readFile(save));
  }
  const nsfName = baseName(saveName) + '.nsf';
  const args = [saveName, nsfName, $('song-name').value, $('composer').value, $('copyright').value];
  const result = await runProgram('KEXO2NSF', args, inputs, [nsfName]);
  showRun(parts, 'KEXO2NSF', args, result);
  if (result.status === 0 && result.outputs.has(nsfName))
    offerDownload(link, result.outputs.get(nsfName), nsfName);
}

// ---- Sounds to DPCM samples -----------------------------------------------

let chosenSounds = [];

function setSounds(files) {
  chosenSounds = Array.from(files);
  $('sound-info').textContent = chosenSounds.length === 0 ? ''
    : `${chosenSounds.length} sound${chosenSounds.length === 1 ? '' : 's'}: ` +
      chosenSounds.map((file) => file.name).join(', ');
}

function element(tag, properties = {}, children = []) {
  const node = Object.assign(document.createElement(tag), properties);
  for (const child of children) node.append(child);
  return node;
}

let nextResultId = 0;

function player(caption, bytes, type) {
  const id = `player-${nextResultId++}`;
  const audio = element('audio', { controls: true, preload: 'auto' });
  audio.setAttribute('aria-labelledby', id);
  audio.src = URL.createObjectURL(new Blob([bytes], { type }));
  return element('figure', {}, [element('figcaption', { id, textContent: caption }), audio]);
}

async function makeSample(file) {
  const article = element('article', { className: 'sound' });
  const headingId = `sound-${nextResultId++}`;
  article.setAttribute('aria-labelledby', headingId);
  article.append(element('h3', { id: headingId, textContent: file.name }));
  $('sound-results').append(article);
  const output = element('pre');
  output.setAttribute('aria-label', `WAV2DMC output for ${file.name}`);
  if (tooLarge(file)) {
    output.textContent = tooLarge(file);
    article.append(output);
    return;
  }
  const inputName = folderName(file.name, 'sound.wav');
  const dmcName = baseName(inputName) + '.dmc';
  const previewName = baseName(inputName) + '-preview.wav';
  const bytes = await readFile(file);
  const args = [inputName, dmcName, '--rate', $('dmc-rate').value, '--gain', $('gain').value,
    '--start', $('start-level').value];
  // An empty end level is the program's own default: the start level.
  if ($('end-level').value !== '') args.push('--end', $('end-level').value);
  args.push('--preview', previewName);
  const result = await runProgram('WAV2DMC', args, new Map([[inputName, bytes]]),
                                  [dmcName, previewName]);
  output.textContent = result.stdout + result.stderr;
  article.append(element('p', { className: 'command', textContent: commandLine('WAV2DMC', args) }),
                 output,
                 element('p', { className: 'exit', textContent: `Exit status ${result.status}` }));
  if (result.status !== 0 || !result.outputs.has(dmcName)) return;

  const dmc = result.outputs.get(dmcName);
  article.append(element('div', { className: 'players' }, [
    player('Original', bytes, file.type || 'audio/wav'),
    player('As the NES plays it', result.outputs.get(previewName), 'audio/wav'),
  ]));
  const link = element('a', { textContent: `Download ${dmcName}` });
  offerDownload(link, dmc, dmcName);
  const previewLink = element('a', { textContent: `Download ${previewName}` });
  offerDownload(previewLink, result.outputs.get(previewName), previewName, 'audio/wav');
  const add = element('button', { type: 'button', textContent: 'Add to bank' });
  add.addEventListener('click', () => {
    addToBank(dmcName, dmc);
    $('sound-status').textContent = `${dmcName} added to the bank.`;
  });
  article.append(element('p', {}, [link, previewLink, add]));
}

async function makeSamples() {
  const status = $('sound-status');
  if (chosenSounds.length === 0) {
    status.textContent = 'Choose one or more sound files first.';
    return;
  }
  // The last run's sounds and downloads are let go with their results.
  for (const audio of $('sound-results').querySelectorAll('audio')) URL.revokeObjectURL(audio.src);
  for (const link of $('sound-results').querySelectorAll('a')) withdrawDownload(link);
  $('sound-results').replaceChildren();
  status.textContent = `Making ${chosenSounds.length} sample${chosenSounds.length === 1 ? '' : 's'}…`;
  for (const file of chosenSounds) await makeSample(file);
  status.textContent = 'Done.';
}

// ---- Sample bank to ROM ---------------------------------------------------

const bank = []; // { name, bytes }, in bank order

function addToBank(name, bytes) {
  bank.push({ name, bytes });
  showBank();
}

function padded(bytes) {
  const size = Math.ceil(bytes.length / SAMPLE_ALIGNMENT) * SAMPLE_ALIGNMENT;
  const copy = new Uint8Array(size).fill(PADDING_BYTE);
  copy.set(bytes);
  return copy;
}

function bankButton(label, name, action) {
  const button = element('button', { type: 'button', textContent: label });
  button.setAttribute('aria-describedby', name.id);
  button.addEventListener('click', action);
  return button;
}

function showBank() {
  const list = $('bank-list');
  const focused = document.activeElement;
  const refocus = focused && list.contains(focused)
    ? { index: Number(focused.closest('li').dataset.index), label: focused.textContent,
        sample: focused.closest('li').sample } : null;
  list.replaceChildren();
  bank.forEach((sample, index) => {
    const name = element('span', {
      className: 'name', id: `bank-name-${index}`, textContent: sample.name,
    });
    const item = element('li', {}, [name, ` ${sample.bytes.length} bytes`]);
    item.dataset.index = index;
    item.sample = sample;
    if (index > 0) {
      item.append(bankButton('Move up', name, () => {
        [bank[index - 1], bank[index]] = [bank[index], bank[index - 1]];
        showBank();
      }));
    }
    if (index + 1 < bank.length) {
      item.append(bankButton('Move down', name, () => {
        [bank[index], bank[index + 1]] = [bank[index + 1], bank[index]];
        showBank();
      }));
    }
    item.append(bankButton('Remove', name, () => {
      bank.splice(index, 1);
      showBank();
    }));
    if (sample.bytes.length % SAMPLE_ALIGNMENT !== 0) {
      item.append(element('span', {
        className: 'warning',
        textContent: ` Not a multiple of ${SAMPLE_ALIGNMENT} bytes: the next sample will start up ` +
          `to ${SAMPLE_ALIGNMENT - 1} bytes early, inside this one's tail.`,
      }));
      item.append(bankButton('Pad to 64 bytes', name, () => {
        sample.bytes = padded(sample.bytes);
        showBank();
      }));
    }
    list.append(item);
  });
  const total = bank.reduce((sum, sample) => sum + sample.bytes.length, 0);
  $('bank-bytes').textContent = `${total} of ${BANK_BYTES} bytes`;
  $('bank-bytes').classList.toggle('over', total > BANK_BYTES);
  $('bank-count').textContent = `${bank.length} of ${BANK_SAMPLES} samples`;
  $('bank-count').classList.toggle('over', bank.length > BANK_SAMPLES);
  // Keyboard users stay where they were: on the same button of the sample
  // they moved, wherever it went; after a removal, on the item that took
  // its place.
  if (refocus) {
    const items = list.querySelectorAll('li');
    const moved = bank.indexOf(refocus.sample);
    const item = items[moved >= 0 ? moved : Math.min(refocus.index, items.length - 1)];
    const buttons = item ? Array.from(item.querySelectorAll('button')) : [];
    (buttons.find((button) => button.textContent === refocus.label) || buttons[0] ||
      $('sample-files')).focus();
  }
}

// The name a sample has in the list DCM2KEXO reads: its own, unless a list
// line cannot carry it (empty, 127 bytes or more, a line break or NUL, a
// byte-order mark where the reader would skip it) or another sample or the
// page's own files already have it.
function listName(name, taken) {
  const carried = name !== '' && byteLength(name) < 127 && !/[\r\n\0]/.test(name) &&
    !name.startsWith('\uFEFF') && !name.includes('/') && !RESERVED_NAMES.has(name);
  if (carried && !taken.has(name)) return name;
  let n = 1;
  while (taken.has(`sample-${n}.dmc`)) ++n;
  return `sample-${n}.dmc`;
}

const bankParts = () => ({
  box: $('bank-run'), command: $('bank-command'), output: $('bank-output'), exit: $('bank-exit'),
});

async function patchRom() {
  const parts = bankParts();
  const link = $('bank-download');
  withdrawDownload(link);
  const notes = $('bank-notes');
  notes.replaceChildren();
  const inputs = new Map();
  if (!(await addTrackerFiles(inputs, ['rom'], parts))) return;
  const taken = new Set();
  const lines = [];
  for (const sample of bank) {
    const name = listName(sample.name, taken);
    if (name !== sample.name) {
      notes.append(element('li', {
        textContent: `${JSON.stringify(sample.name)} is listed as ${name}: ` +
          (taken.has(sample.name) ? 'another sample has that name.' : 'a list line cannot carry that name.'),
      }));
    }
    taken.add(name);
    lines.push(name + '\n');
    inputs.set(name, sample.bytes);
  }
  inputs.set(LIST_NAME, utf8.encode(lines.join('')));
  const args = [LIST_NAME, PATCHED_NAME];
  const result = await runProgram('DCM2KEXO', args, inputs, [PATCHED_NAME]);
  showRun(parts, 'DCM2KEXO', args, result);
  if (result.status === 0 && result.outputs.has(PATCHED_NAME))
    offerDownload(link, result.outputs.get(PATCHED_NAME), ROM_NAME);
}

async function addSampleFiles(input) {
  for (const file of Array.from(input.files)) {
    if (tooLarge(file)) {
      showMessage(bankParts(), tooLarge(file));
      continue;
    }
    bank.push({ name: file.name, bytes: await readFile(file) });
  }
  input.value = '';
  showBank();
}

// ---- Wiring ---------------------------------------------------------------

// A button runs one job at a time; the page stays usable after any outcome.
function onClick(button, job) {
  button.addEventListener('click', async () => {
    if (button.dataset.running) return;
    button.dataset.running = 'yes';
    try {
      await job();
    } finally {
      delete button.dataset.running;
    }
  });
}

function setUp() {
  const rate = $('dmc-rate');
  DMC_RATES_HZ.forEach((hz, index) => {
    rate.append(element('option', { value: String(index), textContent: `${index} (${hz} Hz)` }));
  });
  rate.value = '15';

  $('template-file').addEventListener('change', (event) =>
    chooseTrackerFile('template', event.target).catch(storageFailed));
  $('rom-file').addEventListener('change', (event) =>
    chooseTrackerFile('rom', event.target).catch(storageFailed));
  $('remember').addEventListener('change', (event) =>
    (event.target.checked ? rememberTrackerFiles() : forgetTrackerFiles()).catch(storageFailed));
  $('forget').addEventListener('click', () => forgetTrackerFiles().catch(storageFailed));
  for (const id of ['song-name', 'composer', 'copyright']) {
    $(id).addEventListener('input', (event) => showTextBytes(event.target));
    showTextBytes($(id));
  }
  $('sound-files').addEventListener('change', (event) => setSounds(event.target.files));
  $('sample-files').addEventListener('change', (event) => addSampleFiles(event.target));

  const soundPanel = $('sound-panel');
  soundPanel.addEventListener('dragover', (event) => {
    event.preventDefault();
    soundPanel.classList.add('dropping');
  });
  soundPanel.addEventListener('dragleave', () => soundPanel.classList.remove('dropping'));
  soundPanel.addEventListener('drop', (event) => {
    event.preventDefault();
    soundPanel.classList.remove('dropping');
    setSounds(event.dataTransfer.files);
  });

  onClick($('make-nsf'), makeNsf);
  onClick($('make-samples'), makeSamples);
  onClick($('patch-rom'), patchRom);
  showBank();
}

// A browser that keeps no storage for this page (a private window, a
// policy): the files are simply not remembered, and the page says so.
function storageFailed(error) {
  $('remember').checked = false;
  $('remember-status').textContent = `This browser cannot remember files here: ${error}`;
}

setUp();
recallTrackerFiles().catch(() => {});
loadPrograms().then(() => {
  $('loading').textContent = 'The programs are ready.';
  $('main').removeAttribute('aria-busy');
}, (error) => {
  $('loading').textContent = `The programs could not be loaded: ${error}`;
});
