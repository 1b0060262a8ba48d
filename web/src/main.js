// The page around the three programs. It only moves files: the user's files
// go into a program's in-memory file system under the names a console user
// would have, the program runs with the arguments that user would type, its
// standard output is shown as it is, and the files it wrote are offered for
// download. Every message, report, refusal and exit status is the program's;
// beside them the page says in its own words what a chosen file is, where it
// goes and what to do in the page, keyed on what it gave the program.
import { $ } from './view.js';
import { loadPrograms } from './runner.js';
import { setUpTrackerPanel } from './tracker_panel.js';
import { setUpNsfPanel } from './nsf_panel.js';
import { setUpSoundPanel } from './sound_panel.js';
import { setUpBankPanel } from './bank_panel.js';

// The buttons that run a program: disabled in the page as it is sent, and
// enabled once the programs are ready.
const RUN_BUTTONS = ['make-nsf', 'make-samples', 'patch-rom'];

// A browser may fill the file choosers again after a reload (Firefox
// does), while the page holds none of those files: they start empty, as
// the page does.
for (const input of document.querySelectorAll('input[type="file"]')) input.value = '';
// A file dropped outside the panels is not opened by the browser in the
// page's place: only the panels take files.
for (const type of ['dragover', 'drop']) {
  document.addEventListener(type, (event) => {
    event.preventDefault();
    if (event.dataTransfer && !event.target.closest('section')) event.dataTransfer.dropEffect = 'none';
  });
}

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
