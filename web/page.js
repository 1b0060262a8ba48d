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
// BANK_FORMAT comes from the programs' own header, put in when the page is
// built.
const BANK_BYTES = BANK_FORMAT.bankBytes;
const BANK_SAMPLES = BANK_FORMAT.bankSamples;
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
// A kit is made as a console user would make it: WAV2DMC --out-dir kit
// --list kit.txt, in a folder holding the chosen sounds.
const KIT_FOLDER = 'kit';
const KIT_LIST = 'kit.txt';
const RESERVED_NAMES = new Set([TEMPLATE_NAME, ROM_NAME, LIST_NAME, PATCHED_NAME, '.', '..']);
const KIT_RESERVED_NAMES = new Set([...RESERVED_NAMES, KIT_FOLDER, KIT_LIST]);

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

// Runs a program in a folder of its own holding `inputs` (a Map of path to
// bytes; a path's folders are made), with `args` as its command line after
// the program's name. Returns its exit status, its standard output and error
// as text, and the bytes of those of `outputNames` it wrote: a list of
// paths, or a function that is given a reader of the folder's files (bytes,
// or null) and returns the list.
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
  for (const [path, bytes] of inputs) {
    const folders = path.split('/').slice(0, -1);
    folders.forEach((_, i) => {
      const folder = folders.slice(0, i + 1).join('/');
      if (!fs.analyzePath(folder).exists) fs.mkdir(folder);
    });
    fs.writeFile(path, bytes);
  }
  let status;
  try {
    status = module.callMain(args);
  } catch (error) {
    // Only a broken runtime gets here (such as memory exhausted).
    stderr.push(...utf8.encode(`\n${name} stopped: ${error}\n`));
    status = null;
  }
  const read = (path) => {
    try {
      return fs.readFile(path);
    } catch (error) {
      return null; // not written: the program said why
    }
  };
  const outputs = new Map();
  for (const path of typeof outputNames === 'function' ? outputNames(read) : outputNames) {
    const bytes = read(path);
    if (bytes) outputs.set(path, bytes);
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
function folderName(name, fallback, reserved = RESERVED_NAMES) {
  return name === '' || name.includes('/') || reserved.has(name) ? fallback : name;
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

// A result's article, headed by its name, in the results.
function resultArticle(className, heading) {
  const article = element('article', { className });
  const headingId = `${className}-${nextResultId++}`;
  article.setAttribute('aria-labelledby', headingId);
  article.append(element('h3', { id: headingId, textContent: heading }));
  $('sound-results').append(article);
  return article;
}

// The settings of the panel as WAV2DMC's options; an empty end level is the
// program's own default, the start level.
function soundOptions() {
  const options = ['--gain', $('gain').value, '--start', $('start-level').value];
  if ($('end-level').value !== '') options.push('--end', $('end-level').value);
  return options;
}

function fileOf(path) {
  return path.slice(path.lastIndexOf('/') + 1);
}

// One sound's sample: the original and the preview to listen to, and the
// sample and the preview to download, or the sample to add to the bank
// under its path as the program wrote it.
function showSample(article, file, original, sample, preview) {
  const dmcName = fileOf(sample.path);
  const previewName = fileOf(preview.path);
  article.append(element('div', { className: 'players' }, [
    player('Original', original, file.type || 'audio/wav'),
    player('As the NES plays it', preview.bytes, 'audio/wav'),
  ]));
  const link = element('a', { textContent: `Download ${dmcName}` });
  offerDownload(link, sample.bytes, dmcName);
  const previewLink = element('a', { textContent: `Download ${previewName}` });
  offerDownload(previewLink, preview.bytes, previewName, 'audio/wav');
  const add = element('button', { type: 'button', textContent: 'Add to bank' });
  add.addEventListener('click', () => {
    addToBank(sample.path, sample.bytes);
    $('sound-status').textContent = `${sample.path} added to the bank.`;
  });
  article.append(element('p', {}, [link, previewLink, add]));
}

function showProgramOutput(article, label, args, result) {
  const output = element('pre', { textContent: result.stdout + result.stderr });
  output.setAttribute('aria-label', label);
  article.append(element('p', { className: 'command', textContent: commandLine('WAV2DMC', args) }),
                 output,
                 element('p', { className: 'exit', textContent: `Exit status ${result.status}` }));
}

function showRefusal(article, label, message) {
  const output = element('pre', { textContent: message });
  output.setAttribute('aria-label', label);
  article.append(output);
}

async function makeSample(file) {
  const article = resultArticle('sound', file.name);
  const label = `WAV2DMC output for ${file.name}`;
  if (tooLarge(file)) return showRefusal(article, label, tooLarge(file));
  const inputName = folderName(file.name, 'sound.wav');
  const dmcName = baseName(inputName) + '.dmc';
  const previewName = baseName(inputName) + '-preview.wav';
  const bytes = await readFile(file);
  const args = [inputName, dmcName, '--rate', $('dmc-rate').value, ...soundOptions(),
    '--preview', previewName];
  const result = await runProgram('WAV2DMC', args, new Map([[inputName, bytes]]),
                                  [dmcName, previewName]);
  showProgramOutput(article, label, args, result);
  if (result.status !== 0 || !result.outputs.has(dmcName)) return;
  showSample(article, file, bytes,
             { path: dmcName, bytes: result.outputs.get(dmcName) },
             { path: previewName, bytes: result.outputs.get(previewName) });
}

// The preview WAV2DMC writes beside a kit's sample.
const previewPathOf = (samplePath) => samplePath.replace(/\.dmc$/, '') + '-preview.wav';

// Two or more sounds: one kit run of WAV2DMC, as a console user would run it
// in a folder holding the chosen files, in the order they were chosen. What
// the kit holds is what its list says; the kit's rules are the program's.
async function makeKit(files) {
  const article = resultArticle('kit', `Kit of ${files.length} sounds`);
  const label = 'WAV2DMC output for the kit';
  const large = files.map(tooLarge).filter((message) => message !== null);
  if (large.length > 0) return showRefusal(article, label, large.join('\n'));
  const names = files.map((file, index) =>
    folderName(file.name, `sound-${index + 1}.wav`, KIT_RESERVED_NAMES));
  const originals = await Promise.all(files.map(readFile));
  // Two sounds of one name are one file in the folder, named twice: the
  // program refuses them, as it would on the console.
  const inputs = new Map(names.map((name, index) => [name, originals[index]]));
  const args = ['--out-dir', KIT_FOLDER, '--list', KIT_LIST, '--previews'];
  if ($('fit-kit').checked) args.push('--fit');
  else args.push('--rate', $('dmc-rate').value);
  args.push(...soundOptions(), ...names);
  let samples = [];
  const result = await runProgram('WAV2DMC', args, inputs, (read) => {
    const list = read(KIT_LIST);
    samples = list ? new TextDecoder().decode(list).split('\n').filter((line) => line !== '') : [];
    return [KIT_LIST, ...samples, ...samples.map(previewPathOf)];
  });
  showProgramOutput(article, label, args, result);
  if (result.status !== 0 || !result.outputs.has(KIT_LIST)) return;

  const listLink = element('a', { textContent: `Download ${KIT_LIST}` });
  offerDownload(listLink, result.outputs.get(KIT_LIST), KIT_LIST, 'text/plain');
  // The layout the console writes: unpacked into the song folder, the list
  // works there as it is.
  const zipped = { [KIT_LIST]: result.outputs.get(KIT_LIST) };
  for (const path of samples) zipped[path] = result.outputs.get(path);
  const zipLink = element('a', { textContent: `Download ${KIT_FOLDER}.zip` });
  offerDownload(zipLink, fflate.zipSync(zipped), `${KIT_FOLDER}.zip`, 'application/zip');
  const addKit = element('button', { type: 'button', textContent: 'Add the kit to the bank' });
  addKit.addEventListener('click', () => {
    for (const path of samples) addToBank(path, result.outputs.get(path));
    $('sound-status').textContent = `${samples.length} samples of the kit added to the bank.`;
  });
  article.append(element('p', {}, [listLink, zipLink, addKit]));
  samples.forEach((path, index) => {
    showSample(resultArticle('sound', files[index].name), files[index], originals[index],
               { path, bytes: result.outputs.get(path) },
               { path: previewPathOf(path), bytes: result.outputs.get(previewPathOf(path)) });
  });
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
  if (chosenSounds.length === 1) {
    status.textContent = 'Making 1 sample…';
    await makeSample(chosenSounds[0]);
  } else {
    status.textContent = `Making a kit of ${chosenSounds.length} samples…`;
    await makeKit(chosenSounds);
  }
  status.textContent = 'Done.';
}

// ---- Sample bank to ROM ---------------------------------------------------

const bank = []; // { name, bytes }, in bank order

function addToBank(name, bytes) {
  bank.push({ name, bytes });
  showBank();
}

function removeAll() {
  bank.length = 0;
  showBank();
  $('sound-status').textContent = '';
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

// Whether two list names would need one path as a file and as a folder.
const clashes = (name, other) =>
  name === other || name.startsWith(other + '/') || other.startsWith(name + '/');

// The name a sample has in the list DCM2KEXO reads: its own (a kit's sample
// keeps its folder, kit/kick.dmc), unless a list line cannot carry it
// (empty, a list piece long or more, a line break or NUL, a byte-order mark where
// the reader would skip it, a folder part that is empty, . or ..) or another
// sample or the page's own files already have it.
function listName(name, taken) {
  const parts = name.split('/');
  const carried = name !== '' && byteLength(name) < BANK_FORMAT.listPieceLength && !/[\r\n\0]/.test(name) &&
    !name.startsWith('\uFEFF') && parts.every((part) => part !== '' && part !== '.' && part !== '..') &&
    !RESERVED_NAMES.has(parts[0]);
  if (carried && ![...taken].some((other) => clashes(name, other))) return name;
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
  $('remove-all').addEventListener('click', removeAll);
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
