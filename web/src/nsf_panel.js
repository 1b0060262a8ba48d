// Save file to NSF: KEXO2NSF with the save file, the three texts and the
// tracker files, and the NSF it wrote to download.
import { $, baseName, exitText, onClick, readFile, showMessage, showRun, tooLarge,
  withdrawDownload, offerDownload } from './view.js';
import { addTrackerFiles } from './tracker_panel.js';
import { runProgram } from './runner.js';
import { folderName } from './names.js';
import { programText, storedText } from './header_text.js';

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

async function makeNsf() {
  const parts = nsfParts();
  const status = $('nsf-status');
  const link = $('nsf-download');
  withdrawDownload(link);
  const inputs = new Map();
  await addTrackerFiles(inputs, ['template', 'rom']);
  const save = $('save-file').files[0];
  let saveName = 'save.sav';
  if (save) {
    if (tooLarge(save)) {
      showMessage(parts, tooLarge(save));
      status.textContent = 'The save file was not read: nothing was made.';
      return;
    }
    saveName = folderName(save.name, 'save.sav');
    inputs.set(saveName, await readFile(save));
  }
  const nsfName = baseName(saveName) + '.nsf';
  const texts = ['song-name', 'composer', 'copyright'].map((id) => programText($(id).value));
  const args = [saveName, nsfName, ...texts];
  status.textContent = 'Making the NSF…';
  const result = await runProgram('KEXO2NSF', args, inputs, [nsfName]);
  showRun(parts, 'KEXO2NSF', args, result);
  if (result.status === 0 && result.outputs.has(nsfName)) {
    offerDownload(link, result.outputs.get(nsfName), nsfName);
    status.textContent = `KEXO2NSF made ${nsfName}: "Download NSF" below.`;
  } else {
    status.textContent = exitText('KEXO2NSF', result) + ' Its message is below.';
  }
}

export function setUpNsfPanel() {
  for (const id of ['song-name', 'composer', 'copyright']) {
    $(id).addEventListener('input', (event) => showTextBytes(event.target));
    showTextBytes($(id));
  }
  onClick($('make-nsf'), $('nsf-status'), makeNsf);
}
