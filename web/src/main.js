// The page around the three programs. It only moves files: the user's files
// go into a program's in-memory file system under the names a console user
// would have, the program runs with the arguments that user would type, its
// standard output is shown as it is, and the files it wrote are offered for
// download. Every message, report, refusal and exit status is the program's.
import { $ } from './view.js';
import { loadPrograms } from './runner.js';
import { setUpTrackerPanel } from './tracker_panel.js';
import { setUpNsfPanel } from './nsf_panel.js';
import { setUpSoundPanel } from './sound_panel.js';
import { setUpBankPanel } from './bank_panel.js';

// The buttons that run a program: disabled in the page as it is sent, and
// enabled once the programs are ready.
const RUN_BUTTONS = ['make-nsf', 'make-samples', 'patch-rom'];

setUpTrackerPanel();
setUpNsfPanel();
setUpSoundPanel();
setUpBankPanel();
loadPrograms().then(() => {
  for (const id of RUN_BUTTONS) $(id).disabled = false;
  $('loading').textContent = 'The programs are ready.';
  $('main').removeAttribute('aria-busy');
}, (error) => {
  $('loading').textContent = `The programs could not be loaded: ${error}. Nothing can be made ` +
    'in this page; reloading it may help.';
  $('main').removeAttribute('aria-busy');
});
