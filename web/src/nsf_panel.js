// Save file to NSF: KEXO2NSF with the save file, the three texts and the
// tracker files, and the NSF it wrote to download and to hear in the
// panel's player (nsf_player.js).
import { $, baseName, byteLength, exitText, onClick, readFile, showMessage, showRun, tooLarge,
  withdrawDownload, offerDownload } from './view.js';
import { addTrackerFiles } from './tracker_panel.js';
import { runProgram } from './runner.js';
import { folderName } from './names.js';
import { forgetMadeNsf, playNsf, setUpNsfPlayer } from './nsf_player.js';

const MADE_ABOVE = 'Made above.';

const TEXT_FIELD_BYTES = 31;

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
      forgetMadeNsf(MADE_ABOVE);
      return;
    }
    saveName = folderName(save.name, 'save.sav');
    inputs.set(saveName, await readFile(save));
  }
  const nsfName = baseName(saveName) + '.nsf';
  const args = [saveName, nsfName, $('song-name').value, $('composer').value, $('copyright').value];
  status.textContent = 'Making the NSF…';
  const result = await runProgram('KEXO2NSF', args, inputs, [nsfName]);
  showRun(parts, 'KEXO2NSF', args, result);
  if (result.status === 0 && result.outputs.has(nsfName)) {
    offerDownload(link, result.outputs.get(nsfName), nsfName);
    status.textContent = `KEXO2NSF made ${nsfName}: "Download NSF" below.`;
    // The player takes the NSF just made, in place of one chosen there.
    $('nsf-file').value = '';
    await playNsf(result.outputs.get(nsfName), nsfName, MADE_ABOVE);
  } else {
    status.textContent = exitText('KEXO2NSF', result) + ' Its message is below.';
    forgetMadeNsf(MADE_ABOVE);
  }
}

export function setUpNsfPanel() {
  for (const id of ['song-name', 'composer', 'copyright']) {
    $(id).addEventListener('input', (event) => showTextBytes(event.target));
    showTextBytes($(id));
  }
  onClick($('make-nsf'), $('nsf-status'), makeNsf);
  setUpNsfPlayer();
}
