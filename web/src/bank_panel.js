// Sample bank to ROM: the samples in bank order (chosen files and samples
// added from WAV2DMC's runs), their live figures, and DCM2KEXO run on them
// with the tracker ROM.
import { $, element, exitText, judging, onClick, putFiles, readFile, showMessage, showNotes, showRun,
  takeDrops, tooLarge, offerDownload, withdrawDownload } from './view.js';
import { bankFigures, bankList, isAligned, padded, withRows } from './bank_rules.js';
import { addTrackerFiles, trackerNotes } from './tracker_panel.js';
import { runProgram } from './runner.js';
import { LIST_NAME, PATCHED_NAME, RESERVED_NAMES, ROM_NAME } from './names.js';
import { kindOfFile, misplaced } from './file_kinds.js';

let bank = []; // { name, bytes, origin }, in bank order
let offeredSounds = []; // sound files chosen as samples, offered to WAV2DMC

// The last patch's output goes when the bank or the ROM changes: it was
// made of another.
let bankInputs = 0; // counts the changes, so that a run knows its own
function dropBankRun() {
  bankInputs += 1;
  withdrawDownload($('bank-download'));
  $('bank-run').hidden = true;
  $('bank-notes').replaceChildren();
  $('bank-status').textContent = '';
  $('bank-confirm').hidden = true;
}

// Adds samples (rows of { name, bytes, origin }) to the bank, in place of
// the rows of the same origins. Returns how many earlier rows they replaced.
export function addToBank(rows) {
  const added = withRows(bank, rows);
  bank = added.bank;
  showBank();
  return added.replaced;
}

function removeAll() {
  bank = [];
  showBank();
  $('sound-status').textContent = '';
}

function bankButton(label, name, action) {
  const button = element('button', { type: 'button', textContent: label });
  button.setAttribute('aria-describedby', name.id);
  button.addEventListener('click', action);
  return button;
}

function showBank() {
  dropBankRun();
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
    if (!isAligned(sample.bytes, RULES)) {
      const alignment = RULES.sampleAlignment;
      item.append(element('span', {
        className: 'warning',
        textContent: ` Not a multiple of ${alignment} bytes: the next sample will start up ` +
          `to ${alignment - 1} bytes early, inside this one's tail.`,
      }));
      // A new row: the one padded may also be held by the run that made it.
      item.append(bankButton(`Pad to ${alignment} bytes`, name, () => {
        bank[index] = { ...sample, bytes: padded(sample.bytes, RULES) };
        showBank();
      }));
    }
    list.append(item);
  });
  const figures = bankFigures(bank, RULES);
  $('bank-bytes').textContent = `${figures.bytes} of ${RULES.bankBytes} bytes`;
  $('bank-bytes').classList.toggle('over', figures.bytesOver);
  $('bank-count').textContent = `${figures.samples} of ${RULES.bankSampleCount} samples`;
  $('bank-count').classList.toggle('over', figures.samplesOver);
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

const bankParts = () => ({
  box: $('bank-run'), command: $('bank-command'), output: $('bank-output'), exit: $('bank-exit'),
});

// An empty bank is patched only when the user says so: the ROM would hold
// no samples.
async function patchRom({ empty = false } = {}) {
  const parts = bankParts();
  const status = $('bank-status');
  const link = $('bank-download');
  withdrawDownload(link);
  const notes = $('bank-notes');
  notes.replaceChildren();
  $('bank-confirm').hidden = true;
  if (bank.length === 0 && !empty) {
    $('bank-run').hidden = true;
    $('bank-confirm').hidden = false;
    status.textContent = 'The bank is empty: nothing was patched yet.';
    $('patch-empty').focus();
    return;
  }
  const inputs = new Map();
  await addTrackerFiles(inputs, ['rom']);
  const list = bankList(bank, RULES, RESERVED_NAMES);
  for (const note of list.notes) notes.append(element('li', { textContent: note }));
  for (const [name, bytes] of list.files) inputs.set(name, bytes);
  inputs.set(LIST_NAME, new TextEncoder().encode(list.text));
  const args = [LIST_NAME, PATCHED_NAME];
  status.textContent = 'Patching the ROM…';
  const made = bankInputs;
  const result = await runProgram('DCM2KEXO', args, inputs, [PATCHED_NAME]);
  if (made !== bankInputs) return; // made of what the panel no longer holds
  showRun(parts, 'DCM2KEXO', args, result);
  if (result.status === 0 && result.outputs.has(PATCHED_NAME)) {
    offerDownload(link, result.outputs.get(PATCHED_NAME), ROM_NAME);
    status.textContent = bank.length === 0
      ? 'DCM2KEXO patched the ROM with no samples, as you asked: "Download patched ROM" below.'
      : 'DCM2KEXO patched the ROM: "Download patched ROM" below.';
  } else {
    const missing = trackerNotes(['rom'], 'DCM2KEXO');
    for (const note of missing) notes.append(element('li', { textContent: note }));
    status.textContent = exitText('DCM2KEXO', result) + ' Its message is below' +
      (missing.length > 0 ? ', with what to do in this page.' : '.');
  }
}

// Each chosen file is judged by its content first: a sound file is offered
// to WAV2DMC, which makes samples of sounds, and any other kind of file is
// not a sample; neither is put in the bank, and the page says so.
async function addSampleFiles(input) {
  const rows = [];
  const large = [];
  const said = [];
  offeredSounds = [];
  for (const file of Array.from(input.files)) {
    if (tooLarge(file)) {
      large.push(tooLarge(file));
      continue;
    }
    const kind = await kindOfFile(file, RULES);
    const refusal = misplaced('sample', file.name, kind, RULES);
    if (refusal) {
      said.push(refusal);
      if (kind.kind === 'sound') offeredSounds.push(file);
      continue;
    }
    // A file chosen again is added again, as a list may name it twice.
    rows.push({ name: file.name, bytes: await readFile(file), origin: Symbol(file.name) });
  }
  input.value = '';
  if (rows.length > 0) addToBank(rows);
  if (large.length > 0) showMessage(bankParts(), large.join('\n'));
  $('sample-info').textContent = said.join(' ');
  $('offer-sounds').hidden = offeredSounds.length === 0;
  $('offer-sounds').textContent = offeredSounds.length === 1
    ? `Make a sample of ${offeredSounds[0].name} in "Sounds to DPCM samples"`
    : `Make samples of these ${offeredSounds.length} sounds in "Sounds to DPCM samples"`;
}

// The sounds offered go to the sounds panel's chooser, as if chosen there.
function offerSounds() {
  putFiles($('sound-files'), offeredSounds);
  offeredSounds = [];
  $('offer-sounds').hidden = true;
  $('sample-info').textContent = '';
  $('sound-status').textContent = 'The sounds from the bank panel are chosen here: "Make samples" ' +
    'makes their samples, and "Add to bank" puts them in the bank.';
  $('sound-panel').scrollIntoView();
  $('make-samples').focus();
}

export function setUpBankPanel() {
  $('sample-files').addEventListener('change', (event) =>
    judging(addSampleFiles(event.target)).catch((error) => {
      $('sample-info').textContent = `The chosen files could not be read: ${error}`;
    }));
  onClick($('patch-rom'), $('bank-status'), () => patchRom());
  onClick($('patch-empty'), $('bank-status'), () => patchRom({ empty: true }));
  $('keep-rom').addEventListener('click', () => {
    $('bank-confirm').hidden = true;
    $('bank-status').textContent = 'The ROM was not patched.';
    $('patch-rom').focus();
  });
  $('remove-all').addEventListener('click', removeAll);
  $('offer-sounds').addEventListener('click', offerSounds);
  document.addEventListener('kexo-tracker-files', dropBankRun);
  takeDrops($('bank-panel'), (files) => putFiles($('sample-files'), files));
  showBank();
}
