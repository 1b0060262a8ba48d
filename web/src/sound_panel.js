// Sounds to DPCM samples: WAV2DMC on one sound, or on two or more as one
// kit, with the panel's settings as its options. For each sample made: its
// reference and preview to hear and to see over each other, its files to
// download, and a button that puts it in the bank.
import { $, SOUND_START_PATIENCE_MS, baseName, commandLine, element, exitText, judging, keepFiles,
  offerDownload, onClick, putFiles, readFile, soundNotStarted, takeDrops, tooLarge, uniqueId,
  withdrawDownload } from './view.js';
import { cancelRun, runProgram } from './runner.js';
import { addToBank } from './bank_panel.js';
import { bankFigures } from './bank_rules.js';
import { kindOfFile, misplaced } from './file_kinds.js';
import { waveformFigure } from './waveform.js';
import { fieldNumber } from './numbers.js';
import { kitFacts, rateText, refusalFacts, sampleFacts, settingsRefused } from './report.js';
import { KIT_FOLDER, KIT_LIST, KIT_RESERVED_NAMES, REPORT_NAME, SOUND_RESERVED_NAMES, argumentName,
  folderName, sampleFiles } from './names.js';

let chosenSounds = [];
let soundGainFields = []; // for a kit: each sound's own gain, in the order chosen

// A kit's sounds each get a field for a gain of their own (empty: the kit's
// "Gain (dB)"); a sound chosen again under the same name keeps what was
// typed for it.
function showSoundGains() {
  const typed = new Map(soundGainFields.map((field) => [field.dataset.sound, field.value]));
  const kit = chosenSounds.length >= 2;
  soundGainFields = kit ? chosenSounds.map((file) => {
    const field = element('input', { type: 'text', id: uniqueId('gain-of'),
      value: typed.get(file.name) || '' });
    field.inputMode = 'decimal';
    field.dataset.sound = file.name;
    field.setAttribute('aria-describedby', 'sound-gains-hint');
    return field;
  }) : [];
  $('sound-gain-fields').replaceChildren(...soundGainFields.map((field) =>
    element('div', { className: 'field' }, [element('label', { htmlFor: field.id,
      textContent: `Gain of ${field.dataset.sound} (dB)` }), field])));
  $('sound-gains').hidden = !kit;
}

// The last run's results (its sounds, downloads and "Add to bank"
// buttons) go when what they were made of changes: the sounds or a
// setting.
let soundInputs = 0; // counts the changes, so that a run knows its own
function dropSoundResults() {
  soundInputs += 1;
  for (const audio of $('sound-results').querySelectorAll('audio')) URL.revokeObjectURL(audio.src);
  for (const link of $('sound-results').querySelectorAll('a')) withdrawDownload(link);
  $('sound-results').replaceChildren();
  $('sound-status').textContent = '';
}

// The chosen files are judged by their content: one that is another kind
// of file (a ROM, a save, a template) is not taken, and the page says what
// it is and where it goes; the chooser keeps the sounds taken.
async function setSounds(input) {
  const files = Array.from(input.files);
  const taken = [];
  const said = [];
  for (const file of files) {
    const refusal = tooLarge(file) ? null
      : misplaced('sound', file.name, await kindOfFile(file, RULES), RULES);
    if (refusal) said.push(refusal);
    else taken.push(file);
  }
  if (taken.length !== files.length) keepFiles(input, taken);
  chosenSounds = taken;
  $('sound-info').textContent = [chosenSounds.length === 0 ? ''
    : `${chosenSounds.length} sound${chosenSounds.length === 1 ? '' : 's'}: ` +
      chosenSounds.map((file) => file.name).join(', ') + '.', ...said].join(' ').trim();
  showSoundGains();
  showApplicableOptions();
}

// Only the options a run would be given can be changed: the kit's two
// choices of rates with two or more sounds (one sound is made at "DMC
// rate"), and "DMC rate" unless one of those chooses the kit's rates.
function showApplicableOptions() {
  const kit = chosenSounds.length >= 2;
  $('fit-kit').disabled = !kit;
  $('fit-each').disabled = !kit;
  $('dmc-rate').disabled = kit && ($('fit-kit').checked || $('fit-each').checked);
}

// "Keep the whole sound": a sound longer than one start of the DMC plays is
// kept whole, not cut to it and faded out.
const wholeOption = () => ($('full-length').checked ? ['--full-length'] : []);

const DB = { units: ['dB', 'db'] };
const LEVEL = { whole: true };

// The panel's numbers as the program is given them, read as people type
// them (numbers.js): { options } (--gain and its value first, then --start
// and --end; an empty end level is the program's own default, the start
// level) and { gainsOf } (each sound's own gain, or null), or { refusal },
// the page's sentence for a field that holds no number.
function soundNumbers() {
  const gain = fieldNumber($('gain').value, 'Gain (dB)', 'type the gain in dB, such as -6 for ' +
    'quieter, 3 for louder, or 0 to keep the sound\'s level. Nothing was made.', DB);
  if (gain.refusal) return gain;
  const start = fieldNumber($('start-level').value, 'Start level', `type a level from 0 to ` +
    `${RULES.counterMax}, such as ${RULES.startLevel}. Nothing was made.`, LEVEL);
  if (start.refusal) return start;
  const options = ['--gain', gain.number, '--start', start.number];
  const endTyped = $('end-level').value.trim();
  if (endTyped.toLowerCase() === 'free') {
    options.push('--end', 'free');
  } else if (endTyped !== '') {
    const end = fieldNumber(endTyped, 'End level', `type a level from 0 to ${RULES.counterMax}, ` +
      '"free", or nothing for the start level. Nothing was made.', LEVEL);
    if (end.refusal) return end;
    options.push('--end', end.number);
  }
  const gainsOf = [];
  for (const field of soundGainFields) {
    if (field.value.trim() === '') {
      gainsOf.push(null);
      continue;
    }
    const own = fieldNumber(field.value, `Gain of ${field.dataset.sound} (dB)`, 'type a gain in dB ' +
      'for this sound, such as -4, or leave it empty for the kit\'s "Gain (dB)". Nothing was made.', DB);
    if (own.refusal) return own;
    gainsOf.push(own.number);
  }
  return { options, gainsOf };
}

// What a run's options mean in this page, where it has fields and buttons
// in place of options and a zip in place of a folder. A run refused for its
// settings (its command line, refused before any report, or, as its report
// says, a refusal that other settings answer) gets a note for each option it
// was given that is a field here (the field carries the option as
// data-option), since its message may name any of them; a run whose report
// names a kit's list, one for the folder the list is read from.
function notesFor(args, result, report) {
  const notes = [];
  if (result.status !== 0 && (report === null || settingsRefused(report))) {
    for (const field of document.querySelectorAll('#sound-panel [data-option]')) {
      const option = field.dataset.option;
      if (args.includes(option)) {
        const label = document.querySelector(`label[for="${field.id}"]`).textContent.trim();
        notes.push(`${option} is "${label}" here.`);
      }
    }
    if (args.includes('--gain-of'))
      notes.push('--gain-of SOUND DB is "Gain of SOUND (dB)" here, one for each sound of a kit.');
    if (args.includes('--out-dir'))
      notes.push(`--out-dir is the kit's folder, which this page names ${KIT_FOLDER}.`);
  }
  if (report && report.kit && report.kit.list !== null) {
    notes.push(`"This folder" is the one ${KIT_FOLDER}.zip is unpacked into: it holds ${KIT_LIST} ` +
      `and the ${KIT_FOLDER} folder. Here, "Add the kit to the bank" puts the same samples in ` +
      'the bank below.');
  }
  return notes;
}

const NOT_STARTED_INSTEAD = 'Its WAV file is among the downloads below, to hear in another player.';
const NOT_STARTED_ORIGINAL = 'It is the file you chose, to hear in another player.';

// A player with one control, its Play button (named "Play CAPTION"), so
// that it takes one Tab stop; the sound itself is an audio element without
// controls of its own. `type` is the sound's media type (a WAV by default);
// with `instead` ({ bytes, note }), a sound this browser cannot play is
// replaced by that WAV, and the player says so with `note`; `unheard` says
// where else to hear it when the browser's sound does not start.
function player(caption, bytes, { type = 'audio/wav', instead = null, unheard = NOT_STARTED_INSTEAD } = {}) {
  const captionId = uniqueId('player');
  const buttonId = uniqueId('play');
  const audio = element('audio', { preload: 'auto' });
  audio.src = URL.createObjectURL(new Blob([bytes], type ? { type } : {}));
  const button = element('button', { type: 'button', id: buttonId, textContent: 'Play' });
  button.setAttribute('aria-labelledby', `${buttonId} ${captionId}`);
  button.className = 'play';
  const time = element('span', { className: 'info' });
  const showTime = () => {
    const length = Number.isFinite(audio.duration) ? audio.duration.toFixed(3) : '…';
    time.textContent = `${audio.currentTime.toFixed(3)} of ${length} s`;
  };
  button.addEventListener('click', () => {
    if (audio.paused) {
      // Only one sound plays at a time.
      for (const other of document.querySelectorAll('#sound-results audio')) {
        if (other !== audio && !other.paused) other.pause();
      }
      // Said at once: the play event comes a moment later, and if the
      // sound has not started after a few seconds, the page says so.
      button.textContent = 'Pause';
      let started = false;
      const late = setTimeout(() => {
        if (button.textContent === 'Pause' && !started) time.textContent = soundNotStarted(unheard);
      }, SOUND_START_PATIENCE_MS);
      audio.addEventListener('playing', () => { started = true; clearTimeout(late); }, { once: true });
      audio.addEventListener('pause', () => clearTimeout(late), { once: true });
      audio.play().catch((error) => {
        clearTimeout(late);
        button.textContent = 'Play';
        time.textContent = `It could not be played: ${error.message}`;
      });
    } else {
      audio.pause();
    }
  });
  audio.addEventListener('play', () => { button.textContent = 'Pause'; });
  audio.addEventListener('pause', () => { button.textContent = 'Play'; });
  audio.addEventListener('ended', () => { audio.currentTime = 0; });
  const note = element('span', { className: 'info' });
  audio.addEventListener('error', () => {
    button.textContent = 'Play';
    if (instead !== null) {
      URL.revokeObjectURL(audio.src);
      audio.src = URL.createObjectURL(new Blob([instead.bytes], { type: 'audio/wav' }));
      note.textContent = instead.note;
      instead = null;
      unheard = NOT_STARTED_INSTEAD; // the reference is among the downloads
      return;
    }
    time.textContent = `This browser could not play it: ${audio.error && audio.error.message}`;
  });
  for (const event of ['loadedmetadata', 'timeupdate', 'seeked']) audio.addEventListener(event, showTime);
  showTime();
  return element('figure', { className: 'player' },
    [element('figcaption', { id: captionId, textContent: caption }), button, time, note, audio]);
}

// A result's article, headed by its name, in the results.
function resultArticle(className, heading) {
  const article = element('article', { className });
  const headingId = uniqueId(className);
  article.setAttribute('aria-labelledby', headingId);
  article.append(element('h3', { id: headingId, textContent: heading }));
  $('sound-results').append(article);
  return article;
}

const fileOf = (path) => path.slice(path.lastIndexOf('/') + 1);

function downloadLink(file, type) {
  const link = element('a', { textContent: `Download ${fileOf(file.path)}` });
  offerDownload(link, file.bytes, fileOf(file.path), type);
  return link;
}

// Terms and what the program's report says of each, as a list; a term the
// report says nothing of is left out.
function showFacts(article, facts) {
  const list = element('dl', { className: 'facts' });
  for (const [term, value] of facts) {
    if (value !== null) list.append(element('dt', { textContent: term }), element('dd', { textContent: value }));
  }
  article.append(list);
}

// What the run's report says of a sample: the rate it was made at, and
// what was done to the sound, in one line (its trimming, its cut to one
// start and the fade out, its gain: its own, or the run's --gain `gain`,
// which in a kit is the kit's). A cut sound's line says which setting keeps
// it whole.
function showSampleFacts(article, sample, gain, kit) {
  const facts = sampleFacts(sample, Number(gain), kit);
  const keep = sample.cutSeconds ? ` "${$('full-length').labels[0].textContent}" keeps it whole.` : '';
  showFacts(article, [['Rate to play it at', facts.rate], ['What was done', facts.done + keep]]);
}

// One sound's sample: the picture, the sound as it was chosen ("Original",
// the whole recording, which the program may have trimmed and cut) and the
// preview to listen to, the three files to download, and the sample to add
// to the bank under its path as the program wrote it. A recording this
// browser cannot play is heard as the reference, the sound the sample aims
// at. Returns that row of the bank ({ name, bytes, origin }), which a kit
// adds with its others, and the preview's audio element.
function showSample(article, made) {
  const { sample, preview, reference, original } = made;
  article.append(waveformFigure(article.querySelector('h3').textContent, reference.bytes,
    preview.bytes));
  const previewPlayer = player('As the NES plays it', preview.bytes);
  article.append(element('div', { className: 'players' }, [
    player('Original', original.bytes, { type: original.type, unheard: NOT_STARTED_ORIGINAL,
      instead: { bytes: reference.bytes,
        note: `This browser cannot play ${original.name}: this is the sound the sample aims at.` } }),
    previewPlayer,
  ]));
  const add = element('button', { type: 'button', textContent: 'Add to bank' });
  const row = { name: sample.path, bytes: sample.bytes, origin: Symbol(sample.path) };
  add.addEventListener('click', () => {
    const replaced = addToBank([row]);
    $('sound-status').textContent = replaced > 0 ? `${sample.path} is in the bank once, as before: ` +
      'its row was replaced.' : `${sample.path} added to the bank.`;
  });
  article.append(element('p', { className: 'downloads' }, [downloadLink(sample),
    downloadLink(reference, 'audio/wav'), downloadLink(preview, 'audio/wav'), add]));
  return { row, audio: previewPlayer.querySelector('audio') };
}

// One control that plays the kit's previews one after another, in the
// list's order, each in its own player (whose button says Pause meanwhile),
// with what it is doing beside it. Pressed again, or when any player is
// paused or another started, the kit stops where it is.
function kitPlayer(samples) {
  const button = element('button', { type: 'button', textContent: 'Play the kit' });
  button.className = 'play';
  const state = element('span', { className: 'info' });
  state.setAttribute('aria-live', 'polite');
  const count = samples.length;
  let playing = -1; // the sample playing, -1 for none
  const stop = (text) => {
    playing = -1;
    button.textContent = 'Play the kit';
    state.textContent = text;
  };
  const playFrom = (index) => {
    if (index === count) {
      stop(`The kit's ${count} samples played, one after another.`);
      return;
    }
    playing = index;
    const { name, audio } = samples[index];
    state.textContent = `Playing ${index + 1} of ${count}: ${name}`;
    audio.currentTime = 0;
    audio.play().catch((error) => {
      if (playing === index) stop(`${name} could not be played: ${error.message}`);
    });
  };
  samples.forEach(({ name, audio }, index) => {
    audio.addEventListener('ended', () => { if (playing === index) playFrom(index + 1); });
    // A pause that a play since has overtaken is not a stop.
    audio.addEventListener('pause', () => {
      if (playing === index && audio.paused && !audio.ended) stop(`Stopped at ${index + 1} of ${count}: ${name}.`);
    });
    audio.addEventListener('error', () => {
      if (playing === index) stop(`This browser could not play ${name}.`);
    });
  });
  button.addEventListener('click', () => {
    if (playing >= 0) {
      const { name, audio } = samples[playing];
      stop(`Stopped at ${playing + 1} of ${count}: ${name}.`);
      audio.pause();
      return;
    }
    for (const other of document.querySelectorAll('#sound-results audio')) {
      if (!other.paused) other.pause();
    }
    // Said at once: the first sample's play event comes a moment later.
    button.textContent = 'Stop the kit';
    playFrom(0);
  });
  return element('p', { className: 'kit-player' }, [button, state]);
}

// The run's JSON report, when it wrote one.
function reportOf(result) {
  const bytes = result.outputs.get(REPORT_NAME);
  return bytes ? JSON.parse(new TextDecoder().decode(bytes)) : null;
}

function showProgramOutput(article, label, args, result) {
  const output = element('pre', { textContent: result.stdout + result.stderr });
  output.setAttribute('aria-label', label);
  article.append(element('p', { className: 'command', textContent: commandLine('WAV2DMC', args) }),
    output, element('p', { className: 'exit', textContent: exitText('WAV2DMC', result) }));
  const report = reportOf(result);
  // A refused run's report says what was refused and why.
  if (report && report.refusals.length > 0) {
    const list = element('ul', { className: 'refusals' },
      refusalFacts(report).map((fact) => element('li', { textContent: fact })));
    list.setAttribute('aria-label', 'Refused');
    article.append(list);
  }
  const notes = notesFor(args, result, report);
  if (notes.length > 0) {
    const list = element('ul', { className: 'notes' }, notes.map((note) => element('li', { textContent: note })));
    list.setAttribute('aria-label', 'In this page');
    article.append(list);
  }
}

function showRefusal(article, label, message) {
  const output = element('pre', { textContent: message });
  output.setAttribute('aria-label', label);
  article.append(output);
}

// The status after a run, for a screen reader as for the eye: what was
// made, or that the program refused and nothing was.
function runStatus(result, what, made) {
  if (result.status === 0) return made;
  if (result.status === null) return `WAV2DMC did not finish ${what}: nothing was made.`;
  return `WAV2DMC refused ${what} (exit status ${result.status}): nothing was made. ` +
    'Its message is below.';
}

async function makeSample(file) {
  const article = resultArticle('sound', file.name);
  const label = `WAV2DMC output for ${file.name}`;
  if (tooLarge(file)) {
    showRefusal(article, label, tooLarge(file));
    return `${file.name} was not read: nothing was made.`;
  }
  const inputName = folderName(file.name, 'sound.wav', SOUND_RESERVED_NAMES);
  const stem = baseName(inputName);
  const names = sampleFiles(stem);
  const { options } = soundNumbers();
  const args = [argumentName(inputName), argumentName(names.sample), '--rate', $('dmc-rate').value,
    ...options, ...wholeOption(), '--preview', argumentName(names.preview), '--reference',
    argumentName(names.reference), '--report-json', REPORT_NAME];
  const bytes = await readFile(file);
  const result = await runProgram('WAV2DMC', args, new Map([[inputName, bytes]]),
    [...Object.values(names), REPORT_NAME]);
  showProgramOutput(article, label, args, result);
  if (result.status !== 0 || !result.outputs.has(names.sample))
    return runStatus(result, file.name, 'WAV2DMC wrote no sample.');
  const made = {};
  for (const [key, path] of Object.entries(names)) made[key] = { path, bytes: result.outputs.get(path) };
  made.original = { name: file.name, bytes, type: file.type };
  showSampleFacts(article, reportOf(result).samples[0], options[1], false);
  showSample(article, made);
  return `WAV2DMC made ${names.sample}.`;
}

// Two or more sounds: one kit run of WAV2DMC, as a console user would run it
// in a folder holding the chosen files, in the order they were chosen. What
// the kit holds is what its list says; the kit's rules are the program's.
async function makeKit(files) {
  const article = resultArticle('kit', `Kit of ${files.length} sounds`);
  const label = 'WAV2DMC output for the kit';
  const large = files.map(tooLarge).filter((message) => message !== null);
  if (large.length > 0) {
    showRefusal(article, label, large.join('\n'));
    return 'The kit was not read: nothing was made.';
  }
  const names = files.map((file, index) =>
    folderName(file.name, `sound-${index + 1}.wav`, KIT_RESERVED_NAMES));
  // Two sounds of one name are one file in the folder, named twice: the
  // program refuses them, as it would on the console.
  const inputs = new Map();
  for (const [index, file] of files.entries()) inputs.set(names[index], await readFile(file));
  const args = ['--out-dir', KIT_FOLDER, '--list', KIT_LIST, '--previews', '--references',
    '--report-json', REPORT_NAME];
  if ($('fit-each').checked) args.push('--fit-each');
  else if ($('fit-kit').checked) args.push('--fit');
  else args.push('--rate', $('dmc-rate').value);
  const { options, gainsOf } = soundNumbers();
  args.push(...options, ...wholeOption());
  gainsOf.forEach((gain, index) => {
    if (gain !== null) args.push('--gain-of', argumentName(names[index]), gain);
  });
  args.push(...names.map(argumentName));
  // The files the run wrote, as its report names them.
  const result = await runProgram('WAV2DMC', args, inputs, (read) => {
    const report = read(REPORT_NAME);
    if (!report) return [];
    const made = JSON.parse(new TextDecoder().decode(report)).samples;
    return [REPORT_NAME, KIT_LIST, ...made.flatMap((sample) => [sample.sample, sample.preview,
      sample.reference]).filter((path) => path !== null)];
  });
  showProgramOutput(article, label, args, result);
  if (result.status !== 0 || !result.outputs.has(KIT_LIST) || !result.outputs.has(REPORT_NAME))
    return runStatus(result, 'the kit', 'WAV2DMC wrote no list.');
  const report = reportOf(result);
  const samples = report.samples.map((sample) => sample.sample);

  const file = (path) => ({ path, bytes: result.outputs.get(path) });
  // The layout the console writes: unpacked into the song folder, the list
  // works there as it is.
  // Each entry made on Unix with its mode (rw-r--r--): fflate marks a
  // non-ASCII name as UTF-8, which Windows' unpacker reads as it is, while
  // Info-ZIP's unzip takes the names of an archive made on MS-DOS (fflate's
  // default) as code page 437 whatever the mark, and garbles them.
  const entry = (bytes) => [bytes, { os: 3, attrs: (0o100644 << 16) >>> 0 }];
  const zipped = { [KIT_LIST]: entry(result.outputs.get(KIT_LIST)) };
  for (const path of samples) zipped[path] = entry(result.outputs.get(path));
  const zipLink = element('a', { textContent: `Download ${KIT_FOLDER}.zip` });
  offerDownload(zipLink, fflate.zipSync(zipped), `${KIT_FOLDER}.zip`, 'application/zip');
  const addKit = element('button', { type: 'button', textContent: 'Add the kit to the bank' });
  const summary = kitFacts(report.kit);
  showFacts(article, [['Kit', summary.bank], ['Heard quality', summary.quality],
    ['Trimming saved', summary.trimmed]]);
  article.append(element('p', { className: 'downloads' },
    [downloadLink(file(KIT_LIST), 'text/plain'), zipLink, addKit]));
  // One sample's article at a time, the page answering in between: a big
  // kit's pictures take a while to draw.
  const shown = [];
  for (const [index, sample] of report.samples.entries()) {
    if (index > 0) await new Promise((done) => setTimeout(done, 0));
    const sampleArticle = resultArticle('sound', files[index].name);
    showSampleFacts(sampleArticle, sample, options[1], true);
    shown.push(showSample(sampleArticle, { sample: file(sample.sample), preview: file(sample.preview),
      reference: file(sample.reference), original: { name: files[index].name,
        bytes: inputs.get(names[index]), type: files[index].type } }));
  }
  const rows = shown.map((made) => made.row);
  // What the kit's samples, as written, take of the bank: a kit made at one
  // rate may not fit, and the page says so here, not only in the report.
  const figures = bankFigures(rows, RULES);
  article.append(kitPlayer(shown.map((made, index) => ({ name: files[index].name, audio: made.audio }))));
  addKit.addEventListener('click', () => {
    const replaced = addToBank(rows);
    $('sound-status').textContent = replaced > 0
      ? `The kit's ${samples.length} samples are in the bank once, as before: they replaced ` +
        `${replaced} earlier row${replaced === 1 ? '' : 's'}.`
      : `${samples.length} samples of the kit added to the bank.`;
  });
  const made = `WAV2DMC made the kit: ${samples.length} samples and ${KIT_LIST}.`;
  const fits = args.includes('--fit') || args.includes('--fit-each') ? ''
    : ' "Fit the kit to the bank" makes it fit, or a lower "DMC rate".';
  if (figures.bytesOver) {
    return `${made} Its samples take ${figures.bytes} bytes, more than the bank's ` +
      `${RULES.bankBytes}: the bank cannot hold the whole kit.${fits}`;
  }
  if (figures.samplesOver) {
    return `${made} It has ${figures.samples} samples, more than the bank's ` +
      `${RULES.bankSampleCount}: the bank cannot hold the whole kit.`;
  }
  return made;
}

async function makeSamples() {
  const status = $('sound-status');
  // The last run's sounds and downloads are let go with their results.
  dropSoundResults();
  if (chosenSounds.length === 0) {
    status.textContent = 'Choose one or more sound files first: in "Sound files", or drop them ' +
      'on this panel.';
    return;
  }
  const { refusal } = soundNumbers();
  if (refusal) {
    status.textContent = refusal;
    return;
  }
  // A sound or a setting changed while the program ran (the page answers
  // meanwhile): what it made is not what the panel now says, and goes.
  const made = soundInputs;
  let said;
  if (chosenSounds.length === 1) {
    status.textContent = 'Making 1 sample…';
    said = await makeSample(chosenSounds[0]);
  } else {
    status.textContent = `Making a kit of ${chosenSounds.length} samples…`;
    said = await makeKit(chosenSounds);
  }
  if (made !== soundInputs) dropSoundResults();
  else status.textContent = said;
}

export function setUpSoundPanel() {
  const rate = $('dmc-rate');
  RULES.dmcRateHz.forEach((hz, index) => {
    rate.append(element('option', { value: String(index), textContent: rateText(index, hz) }));
  });
  rate.value = String(RULES.dmcRateHz.length - 1);
  // One rate for the kit, or one for each sample: choosing one lets go of
  // the other, as the program takes only one of them.
  $('fit-kit').addEventListener('change', () => {
    if ($('fit-kit').checked) $('fit-each').checked = false;
    showApplicableOptions();
  });
  $('fit-each').addEventListener('change', () => {
    if ($('fit-each').checked) $('fit-kit').checked = false;
    showApplicableOptions();
  });
  showApplicableOptions();
  $('sound-files').addEventListener('change', (event) => {
    dropSoundResults();
    judging(setSounds(event.target)).catch((error) => {
      $('sound-info').textContent = `The chosen files could not be read: ${error}`;
    });
  });
  // Any other setting changed: the results were made with the one before.
  const soundPanel = $('sound-panel');
  for (const type of ['input', 'change']) {
    soundPanel.addEventListener(type, (event) => {
      if (event.target.matches('input:not([type="file"]), select')) dropSoundResults();
    });
  }
  // Files dropped on the panel go into its chooser, as if chosen there.
  takeDrops(soundPanel, (files) => putFiles($('sound-files'), files));
  onClick($('make-samples'), $('sound-status'), makeSamples,
    { cancel: cancelRun, cancelled: dropSoundResults });
}
