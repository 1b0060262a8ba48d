// Save file to NSF: KEXO2NSF with the save file, the three texts and the
// tracker files, and the NSF it wrote to download and to hear in the
// panel's player (nsf_player.js).
import { $, baseName, exitText, judging, onClick, putFiles, readFile, showMessage, showNotes,
  showRun, takeDrops, tooLarge, withdrawDownload, offerDownload } from './view.js';
import { addTrackerFiles, trackerNotes } from './tracker_panel.js';
import { runProgram } from './runner.js';
import { folderName } from './names.js';
import { PLACES, kindOfFile, misplaced, unknownNote } from './file_kinds.js';
import { programText, storedText } from './header_text.js';
import { forgetMadeNsf, playNsf, setUpNsfPlayer } from './nsf_player.js';

const MADE_ABOVE = 'Made above.';

const nsfParts = () => ({
  box: $('nsf-run'), command: $('nsf-command'), output: $('nsf-output'), exit: $('nsf-exit'),
});

// The bytes KEXO2NSF will store of the text, and when it cuts the text, how
// many were given and the text as it will be stored.
function showTextBytes(input) {
  const text = storedText(input.value, RULES);
  const longest = RULES.headerTextLongest;
  const shown = $(input.id + '-bytes');
  shown.textContent = text.cut
    ? `${text.storedBytes} of ${longest} bytes: ${text.givenBytes} given, stored as “${text.text}”`
    : `${text.storedBytes} of ${longest} bytes`;
  shown.classList.toggle('over', text.cut);
}

// The last run's output goes when what it was made of changes: the save
// file, a text, a tracker file.
let nsfInputs = 0; // counts the changes, so that a run knows its own
function dropNsfRun() {
  nsfInputs += 1;
  withdrawDownload($('nsf-download'));
  $('nsf-run').hidden = true;
  showNotes($('nsf-notes'), []);
  $('nsf-status').textContent = '';
}

// A save file is judged by its content when it is chosen: one that is
// another kind of file is not taken, and the page says what it is.
async function chooseSave(input) {
  dropNsfRun();
  const file = input.files[0];
  $('save-info').textContent = '';
  if (!file || tooLarge(file)) return;
  const refusal = misplaced('save', file.name, await kindOfFile(file, RULES), RULES);
  if (refusal) {
    input.value = '';
    $('save-info').textContent = refusal;
  }
}

// What this page says beside KEXO2NSF's message: of each file it did not
// give the program, where it is chosen; of one it gave whose content the
// page cannot tell, what it should be.
function nsfNotes(save) {
  const notes = trackerNotes(['template', 'rom'], 'KEXO2NSF');
  if (!save) {
    notes.unshift(`No save file is chosen: choose the song's .SAV in "${PLACES.save.label}" ` +
      'above, or drop it on this panel.');
  } else {
    const note = unknownNote('save', save.name, save.size, RULES);
    if (note) notes.unshift(note);
  }
  return notes;
}

async function makeNsf() {
  const parts = nsfParts();
  const status = $('nsf-status');
  const link = $('nsf-download');
  withdrawDownload(link);
  showNotes($('nsf-notes'), []);
  const inputs = new Map();
  await addTrackerFiles(inputs, ['template', 'rom']);
  const save = $('save-file').files[0];
  let saveName = 'save.sav';
  if (save) {
    if (tooLarge(save)) {
      showMessage(parts, tooLarge(save));
      status.textContent = 'The save file was not read: nothing was made.';
      forgetMadeNsf(MADE_ABOVE);
      return;
    }
    saveName = folderName(save.name, 'save.sav');
    inputs.set(saveName, await readFile(save));
  }
  const nsfName = baseName(saveName) + '.nsf';
  const texts = ['song-name', 'composer', 'copyright'].map((id) => programText($(id).value));
  const args = [saveName, nsfName, ...texts];
  status.textContent = 'Making the NSF…';
  const made = nsfInputs;
  const result = await runProgram('KEXO2NSF', args, inputs, [nsfName]);
  if (made !== nsfInputs) return; // made of what the panel no longer holds
  showRun(parts, 'KEXO2NSF', args, result);
  if (result.status === 0 && result.outputs.has(nsfName)) {
    offerDownload(link, result.outputs.get(nsfName), nsfName);
    status.textContent = `KEXO2NSF made ${nsfName}: "Download NSF" below.`;
    // The player takes the NSF just made, in place of one chosen there.
    $('nsf-file').value = '';
    await playNsf(result.outputs.get(nsfName), nsfName, MADE_ABOVE);
  } else {
    forgetMadeNsf(MADE_ABOVE);
    const notes = nsfNotes(save);
    showNotes($('nsf-notes'), notes);
    status.textContent = exitText('KEXO2NSF', result) + ' Its message is below' +
      (notes.length > 0 ? ', with what to do in this page.' : '.');
  }
}

export function setUpNsfPanel() {
  for (const id of ['song-name', 'composer', 'copyright']) {
    $(id).addEventListener('input', (event) => {
      showTextBytes(event.target);
      dropNsfRun();
    });
    showTextBytes($(id));
  }
  $('save-file').addEventListener('change', (event) =>
    judging(chooseSave(event.target)).catch((error) => {
      $('save-info').textContent = `The chosen file could not be read: ${error}`;
    }));
  document.addEventListener('kexo-tracker-files', dropNsfRun);
  // A file dropped on the panel is its save file, or the NSF to play when
  // its content says it is an NSF (the player is in this panel).
  takeDrops($('nsf-panel'), (files) => judging((async () => {
    const file = files[0];
    const kind = tooLarge(file) ? null : await kindOfFile(file, RULES);
    putFiles($(kind && kind.kind === 'nsf' ? 'nsf-file' : 'save-file'), [file]);
  })()).catch((error) => {
    $('save-info').textContent = `The dropped file could not be read: ${error}`;
  }));
  onClick($('make-nsf'), $('nsf-status'), makeNsf);
  setUpNsfPlayer();
}
