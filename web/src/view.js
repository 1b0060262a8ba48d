// What every panel shows in the same way: elements, downloads, a program's
// run with its command line, output and exit status, and the page's own
// refusals of files it will not read.

// The page's own refusal, before a file is read: anything larger is not a
// tracker file, a sample or a sound the bank could hold.
export const LARGEST_FILE = 256 * 1024 * 1024;

export const $ = (id) => document.getElementById(id);
export const utf8 = new TextEncoder();

export function element(tag, properties = {}, children = []) {
  const node = Object.assign(document.createElement(tag), properties);
  for (const child of children) node.append(child);
  return node;
}

let nextId = 0;
// An id no other element of the page has, for aria-labelledby and the like.
export const uniqueId = (prefix) => `${prefix}-${nextId++}`;

// A console user's command line for the same run, to show above the output.
export function commandLine(name, args) {
  const quote = (arg) => (/^[\w.,/+=:@%-]+$/.test(arg) ? arg : `"${arg.replace(/(["\\$`])/g, '\\$1')}"`);
  return [name, ...args].map(quote).join(' ');
}

const downloadUrls = new Map(); // link element -> object URL

export function offerDownload(link, bytes, fileName, type = 'application/octet-stream') {
  if (downloadUrls.has(link)) URL.revokeObjectURL(downloadUrls.get(link));
  const url = URL.createObjectURL(new Blob([bytes], { type }));
  downloadUrls.set(link, url);
  link.href = url;
  link.download = fileName;
  link.hidden = false;
}

// A link that no longer offers anything is not shown at all: no href, no
// download name, hidden.
export function withdrawDownload(link) {
  if (downloadUrls.has(link)) URL.revokeObjectURL(downloadUrls.get(link));
  downloadUrls.delete(link);
  link.removeAttribute('href');
  link.removeAttribute('download');
  link.hidden = true;
}

// How a run ended, in words: what the exit line and the panel's status say.
export function exitText(name, result) {
  if (result.status === null) return `${name} did not finish: nothing to download.`;
  if (result.status === 0) return 'Exit status 0';
  return `Exit status ${result.status}: ${name} refused, nothing to download.`;
}

export function showRun(parts, name, args, result) {
  parts.box.hidden = false;
  parts.command.textContent = commandLine(name, args);
  parts.output.textContent = result.stdout + result.stderr;
  parts.exit.textContent = exitText(name, result);
}

// The page's own refusal or note, in the place of a program's output.
export function showMessage(parts, message) {
  parts.box.hidden = false;
  parts.command.textContent = '';
  parts.output.textContent = message;
  parts.exit.textContent = '';
}

export function tooLarge(file) {
  return file.size > LARGEST_FILE
    ? `${file.name} is ${file.size} bytes, too large for this page (at most ${LARGEST_FILE} bytes): ` +
      'it is not read.'
    : null;
}

export async function readFile(file) {
  return new Uint8Array(await file.arrayBuffer());
}

export function baseName(name) {
  const dot = name.lastIndexOf('.');
  return dot > 0 ? name.slice(0, dot) : name;
}

// A chosen or dropped file is judged by its content (read first, which
// takes a moment) before the page takes it. A run started meanwhile waits
// for every judgement under way, so that it runs with what the user chose,
// as the page shows it once judged, and no late judgement drops its
// output. `judging` registers one and returns it.
const judgements = new Set();
export function judging(work) {
  const judgement = Promise.resolve(work);
  judgements.add(judgement);
  const done = () => judgements.delete(judgement);
  judgement.then(done, done);
  return judgement;
}

async function judgementsDone() {
  // A judgement may put files into another chooser, which starts another.
  while (judgements.size > 0) await Promise.allSettled([...judgements]);
}

// A button runs one job at a time and is released after any outcome: a job
// that throws (the page's own fault, or a program that could not be
// started) ends with its reason in the panel's status. With `cancel` (which
// ends the program's run, whose promise then rejects with an error named
// RunCancelled), a "Cancel" button beside it is shown while the job runs;
// a cancelled job ends with that said, after `cancelled` has taken away
// what it had shown.
export function onClick(button, status, job, { cancel = null, cancelled = () => {} } = {}) {
  const cancelButton = cancel ? element('button', { type: 'button', textContent: 'Cancel', hidden: true })
    : null;
  if (cancelButton) {
    cancelButton.addEventListener('click', () => cancel());
    button.after(' ', cancelButton);
  }
  button.addEventListener('click', async () => {
    if (button.dataset.running) return;
    button.dataset.running = 'yes';
    try {
      await judgementsDone();
      if (cancelButton) cancelButton.hidden = false;
      await job();
    } catch (error) {
      if (error && error.name === 'RunCancelled') {
        cancelled();
        status.textContent = 'Cancelled: the program was stopped, and nothing was made.';
      } else {
        status.textContent = `The page could not finish this run: ${error && error.message || error}. ` +
          'Nothing was made.';
      }
    } finally {
      delete button.dataset.running;
      if (cancelButton) {
        if (document.activeElement === cancelButton) button.focus();
        cancelButton.hidden = true;
      }
    }
  });
}

// Puts `files` into a file chooser, as if they had been chosen in it, so
// that the chooser shows what the page holds; its change handler runs.
export function putFiles(input, files) {
  const transfer = new DataTransfer();
  for (const file of files) transfer.items.add(file);
  input.files = transfer.files;
  input.dispatchEvent(new Event('change', { bubbles: true }));
}

// Keeps in a chooser only `files` (some of those chosen), without running
// its change handler again.
export function keepFiles(input, files) {
  const transfer = new DataTransfer();
  for (const file of files) transfer.items.add(file);
  input.files = transfer.files;
}

// A panel takes the files dropped on it: `take` is given them.
export function takeDrops(panel, take) {
  panel.addEventListener('dragover', (event) => {
    event.preventDefault();
    panel.classList.add('dropping');
  });
  panel.addEventListener('dragleave', () => panel.classList.remove('dropping'));
  panel.addEventListener('drop', (event) => {
    event.preventDefault();
    event.stopPropagation();
    panel.classList.remove('dropping');
    if (event.dataTransfer && event.dataTransfer.files.length > 0) take(Array.from(event.dataTransfer.files));
  });
}

// The page's own notes beside a program's message: what to do in this
// page. An empty list is not shown.
export function showNotes(list, notes) {
  list.replaceChildren(...notes.map((note) => element('li', { textContent: note })));
  list.hidden = notes.length === 0;
}

// How long the browser's sound output may take to start before the page
// says it has not (a browser starts it within a second where it can), and
// what it says then: `instead` is what else the panel offers to hear it.
export const SOUND_START_PATIENCE_MS = 4000;
export function soundNotStarted(instead) {
  return `This browser's sound output has not started after ${SOUND_START_PATIENCE_MS / 1000} ` +
    'seconds, so nothing is heard yet. Try: Pause and Play again; check that this tab is not ' +
    'muted and that the computer has a sound output that is on and not held by another program; ' +
    `or reload the page. ${instead}`;
}
