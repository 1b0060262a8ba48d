// Files as users give them: a file chosen in the wrong place is told by its
// content and gets the page's sentence of what it is and where it goes
// before any program runs (a sound chosen as a sample is offered to
// WAV2DMC); every panel takes the files dropped on it, and a drop outside
// them does not take the page away; after a reload the choosers hold what
// the page holds; a run pressed at once after a choice waits for it to be
// judged. The screenshots of the page's sentences at 390 px are taken here.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import * as web from './browser.mjs';

let browser;
let folder;

before(async () => {
  folder = web.temporaryFolder();
  web.makeExamples(folder); // tone.wav, kexo.nes, ROZEZUZ.BIN, example.sav, kick.wav...
  const flac = spawnSync('flac', ['--silent', '-o', 'kick.flac', 'kick.wav'], { cwd: folder });
  assert.equal(flac.status, 0, String(flac.stderr));
  // The musician's own NSF, a sample, and a long text (notes of a session).
  assert.equal(web.runConsole('KEXO2NSF', ['example.sav', 'song.nsf', 'Song', 'Me', '2026'], folder).status, 0);
  assert.equal(web.runConsole('WAV2DMC', ['tone.wav', 'tone.dmc'], folder).status, 0);
  writeFileSync(join(folder, 'notes.txt'), 'Kick a little louder, the snare fine, the hat -3 dB.\n'.repeat(1150));
  browser = await web.launch();
});

after(async () => {
  await web.closeBrowser(browser);
});

const textOfId = (page, id) => page.$eval(`#${id}`, (node) => node.textContent);
const bankNames = (page) => page.$$eval('#bank-list li .name', (names) => names.map((n) => n.textContent));

async function phonePage() {
  const page = await web.openPage(browser);
  await page.setViewport({ width: 390, height: 900 });
  await web.watchRuns(page);
  return page;
}

test('a file chosen in the wrong place gets the page\'s sentence, and no program runs', async () => {
  const cases = [
    { chooser: 'Save file (.SAV)', file: 'tone.wav', info: 'save-info', panel: '#nsf-panel',
      shot: 'message-wav-as-save-390.png',
      said: 'tone.wav is a sound file (WAV), not a save file (an uncompressed .SAV of 8192 bytes): ' +
        'it goes in "Sound files" under "Sounds to DPCM samples". It was not taken here.' },
    { chooser: 'Sound files', file: 'kexo.nes', info: 'sound-info', panel: '#sound-panel',
      shot: 'message-rom-as-sound-390.png',
      said: 'kexo.nes is a NES ROM (it starts with the iNES mark), not a sound: it goes in ' +
        '"Tracker ROM (kexo.nes)" under "Tracker files". It was not taken here.' },
    { chooser: 'Tracker ROM (kexo.nes)', file: 'kick.flac', info: 'rom-info', panel: '#tracker',
      shot: 'message-flac-as-rom-390.png',
      said: 'kick.flac is a sound file (FLAC), not a tracker ROM: it goes in "Sound files" under ' +
        '"Sounds to DPCM samples". It was not taken here.' },
    { chooser: 'NSF template (ROZEZUZ.BIN)', file: 'example.sav', info: 'template-info', panel: '#tracker',
      said: 'example.sav is the size of a save file (8192 bytes), not an NSF template (32896 bytes, ' +
        'starting with "NESM"): it goes in "Save file (.SAV)" under "Save file to NSF". It was not ' +
        'taken here.' },
  ];
  for (const c of cases) {
    const page = await phonePage();
    await web.choose(page, c.chooser, join(folder, c.file));
    await page.waitForFunction((id) => document.getElementById(id).textContent !== '', {}, c.info);
    assert.equal(await textOfId(page, c.info), c.said);
    // The chooser holds what the page took: nothing.
    assert.deepEqual(await web.chosenNames(page, c.chooser), []);
    if (c.shot) await web.screenshot(page, c.panel, c.shot);
    assert.equal(await web.runs(page), 0, c.file);
    await web.closePage(page);
  }
  // A kit with a ROM among its sounds: the sounds are kept, the ROM is not.
  const page = await phonePage();
  await web.choose(page, 'Sound files', ['kick.wav', 'kexo.nes', 'tone.wav'].map((n) => join(folder, n)));
  await page.waitForFunction(() => document.getElementById('sound-info').textContent !== '');
  assert.match(await textOfId(page, 'sound-info'), /^2 sounds: kick\.wav, tone\.wav\. kexo\.nes is a NES ROM/);
  assert.deepEqual(await web.chosenNames(page, 'Sound files'), ['kick.wav', 'tone.wav']);
  assert.equal(await web.runs(page), 0);
  await web.closePage(page);
});

// Where each chooser says what it made of a file.
const INFO = { 'NSF template (ROZEZUZ.BIN)': 'template-info', 'Tracker ROM (kexo.nes)': 'rom-info',
  'Save file (.SAV)': 'save-info', 'Sound files': 'sound-info', 'Sample files (.dmc)': 'sample-info',
  'NSF to play': 'nsf-song' };

test('the musician\'s NSF, a sample and a text file in each chooser that does not take them are said in the page\'s words', async () => {
  const said = {
    'song.nsf in NSF template (ROZEZUZ.BIN)': 'song.nsf is an NSF, a song to hear, not an NSF template ' +
      '(32896 bytes, starting with "NESM"): it goes in "NSF to play" under "Hear the NSF". An NSF that ' +
      'KEXO2NSF made is the template with a song laid in; the template itself is the tracker\'s ' +
      'ROZEZUZ.BIN. It was not taken here.',
    'tone.dmc in Sound files': 'tone.dmc is a DPCM sample (it has no sound file\'s mark), not a sound: ' +
      'it goes in "Sample files (.dmc)" under "Sample bank to ROM". It was not taken here.',
    'notes.txt in Sample files (.dmc)': 'notes.txt is a text file, not a DPCM sample: no chooser of ' +
      'this page takes text (a song\'s name, composer and copyright are typed under "Save file to ' +
      'NSF"). It was not taken here.',
    'notes.txt in NSF to play': 'notes.txt is a text file, not an NSF: no chooser of this page takes ' +
      'text (a song\'s name, composer and copyright are typed under "Save file to NSF"). It was not ' +
      'taken here.',
    'tone.dmc in NSF to play': 'tone.dmc is a DPCM sample (it has no sound file\'s mark), not an NSF: ' +
      'it goes in "Sample files (.dmc)" under "Sample bank to ROM". It was not taken here.',
  };
  const offered = { 'song.nsf': Object.keys(INFO).filter((label) => label !== 'NSF to play'),
    'notes.txt': Object.keys(INFO), 'tone.dmc': ['Sound files', 'NSF to play', 'Save file (.SAV)'] };
  const page = await phonePage();
  for (const [file, choosers] of Object.entries(offered)) {
    for (const chooser of choosers) {
      const info = INFO[chooser];
      await page.$eval(`#${info}`, (node) => { node.textContent = ''; });
      await web.choose(page, chooser, join(folder, file));
      await page.waitForFunction((id) => document.getElementById(id).textContent !== '', {}, info);
      const text = await textOfId(page, info);
      const sentence = said[`${file} in ${chooser}`];
      if (sentence) assert.equal(text, sentence);
      else assert.match(text, new RegExp(`^${file.replace('.', '\\.')} is .+, not .+: .+ under "[^"]+".* It was not taken here\\.$`), chooser);
      assert.deepEqual(await web.chosenNames(page, chooser), [], `${chooser} holds ${file}`);
      if (file === 'song.nsf' && chooser.startsWith('NSF template'))
        await web.screenshot(page, '#tracker', 'message-nsf-as-template-390.png');
    }
  }
  assert.deepEqual(await bankNames(page), []);
  assert.equal(await web.runs(page), 0);
  await web.closePage(page);
});

test('the musician\'s NSF dropped on "Save file to NSF" goes to its player, not to the template', async () => {
  const page = await phonePage();
  assert.equal(await web.drop(await web.control(page, 'Save file to NSF', 'region'),
    { 'song.nsf': readFileSync(join(folder, 'song.nsf')) }), true);
  await page.waitForFunction(() => document.getElementById('nsf-song').textContent.startsWith('song.nsf'));
  assert.equal(await textOfId(page, 'nsf-song'), 'song.nsf: "Song", by Me, 2026; 8 tracks. Chosen here.');
  assert.deepEqual(await web.chosenNames(page, 'NSF to play'), ['song.nsf']);
  for (const chooser of ['NSF template (ROZEZUZ.BIN)', 'Save file (.SAV)'])
    assert.deepEqual(await web.chosenNames(page, chooser), [], chooser);
  assert.equal(await textOfId(page, 'save-info'), '');
  // Dropped on the tracker files, it is said what it is and where it goes.
  assert.equal(await web.drop(await web.control(page, 'Tracker files', 'region'),
    { 'song.nsf': readFileSync(join(folder, 'song.nsf')) }), true);
  await page.waitForFunction(() => document.getElementById('tracker-drop').textContent !== '');
  assert.match(await textOfId(page, 'tracker-drop'), /^song\.nsf is an NSF, a song to hear, not a tracker ROM: it goes in "NSF to play" under "Hear the NSF"\./);
  assert.deepEqual(await web.chosenNames(page, 'NSF template (ROZEZUZ.BIN)'), []);
  await web.closePage(page);
});

test('a sound chosen as a sample is offered to WAV2DMC, whose sample goes into the bank', async () => {
  const page = await phonePage();
  await web.choose(page, 'Sample files (.dmc)', [join(folder, 'tone.wav')]);
  await page.waitForFunction(() => document.getElementById('sample-info').textContent !== '');
  assert.deepEqual(await bankNames(page), []);
  assert.equal(await textOfId(page, 'sample-info'), 'tone.wav is a sound file (WAV), not a DPCM ' +
    'sample: it goes in "Sound files" under "Sounds to DPCM samples", where WAV2DMC makes a DPCM ' +
    'sample of it for the bank ("Add to bank"). It was not taken here.');
  assert.equal(await web.runs(page), 0);
  await web.screenshot(page, '#bank-panel', 'message-wav-as-sample-390.png');
  await web.press(page, 'Make a sample of tone.wav in "Sounds to DPCM samples"');
  assert.deepEqual(await web.chosenNames(page, 'Sound files'), ['tone.wav']);
  await page.waitForFunction(() => document.getElementById('sound-info').textContent === '1 sound: tone.wav.');
  await web.press(page, 'Make samples');
  await web.settle(page);
  assert.equal(await textOfId(page, 'sound-status'), 'WAV2DMC made tone.dmc.');
  await web.press(await web.control(page, 'tone.wav', 'article'), 'Add to bank');
  assert.deepEqual(await bankNames(page), ['tone.dmc']);
  await web.closePage(page);
});

test('every panel takes the files dropped on it; a drop outside them is not the browser\'s', async () => {
  const page = await web.openPage(browser);
  const region = (name) => web.control(page, name, 'region');
  const bytes = (name) => readFileSync(join(folder, name));
  // The tracker files, dropped together, each go to its chooser by content.
  assert.equal(await web.drop(await region('Tracker files'),
    { 'my-rom.nes': bytes('kexo.nes'), 'template.bin': bytes('ROZEZUZ.BIN') }), true);
  await page.waitForFunction(() => document.getElementById('template-info').textContent !== '');
  assert.deepEqual(await web.chosenNames(page, 'Tracker ROM (kexo.nes)'), ['my-rom.nes']);
  assert.deepEqual(await web.chosenNames(page, 'NSF template (ROZEZUZ.BIN)'), ['template.bin']);
  assert.equal(await textOfId(page, 'rom-info'), 'my-rom.nes, 131088 bytes');
  // A save dropped on its panel makes the console program's NSF.
  assert.equal(await web.drop(await region('Save file to NSF'), { 'example.sav': bytes('example.sav') }), true);
  assert.deepEqual(await web.chosenNames(page, 'Save file (.SAV)'), ['example.sav']);
  await web.press(page, 'Make NSF');
  await web.settle(page);
  const console = web.runConsole('KEXO2NSF', ['example.sav', 'example.nsf', '', '', ''], folder);
  assert.equal(await web.textOf(page, 'KEXO2NSF output', 'status'), console.stdout);
  assert.ok((await web.download(page, page, 'Download NSF')).bytes.equals(
    readFileSync(join(folder, 'example.nsf'))));
  // Samples dropped on the bank go into it; a sound dropped there is offered.
  const sample = Buffer.alloc(128, 0x55);
  assert.equal(await web.drop(await region('Sample bank to ROM'),
    { 'snare.dmc': sample, 'kick.wav': bytes('kick.wav') }), true);
  await page.waitForFunction(() => document.querySelectorAll('#bank-list li').length === 1);
  assert.deepEqual(await bankNames(page), ['snare.dmc']);
  assert.ok(await web.shown(page, 'Make a sample of kick.wav in "Sounds to DPCM samples"'));
  // Outside the panels: the page keeps the drop from the browser, and
  // nothing is taken.
  assert.equal(await web.drop(await page.$('header'), { 'kick.wav': bytes('kick.wav') }), true);
  assert.equal(await textOfId(page, 'sound-info'), '');
  await web.closePage(page);
});

test('after a reload the choosers hold what the page holds: nothing', async () => {
  const page = await web.openPage(browser);
  await web.choose(page, 'Sound files', ['kick.wav', 'tone.wav'].map((n) => join(folder, n)));
  await web.choose(page, 'Save file (.SAV)', join(folder, 'example.sav'));
  await web.choose(page, 'Tracker ROM (kexo.nes)', join(folder, 'kexo.nes'));
  await page.waitForFunction(() => document.getElementById('sound-info').textContent !== '');
  assert.deepEqual(await web.chosenNames(page, 'Sound files'), ['kick.wav', 'tone.wav']);
  await page.reload();
  await page.waitForSelector('main:not([aria-busy])');
  for (const chooser of ['Sound files', 'Save file (.SAV)', 'Tracker ROM (kexo.nes)',
    'NSF template (ROZEZUZ.BIN)', 'Sample files (.dmc)']) {
    assert.deepEqual(await web.chosenNames(page, chooser), [], chooser);
  }
  assert.equal(await textOfId(page, 'sound-info'), '');
  assert.equal(await textOfId(page, 'rom-info'), '');
  await web.press(page, 'Make samples');
  await web.settle(page);
  assert.equal(await textOfId(page, 'sound-status'), 'Choose one or more sound files first: in ' +
    '"Sound files", or drop them on this panel.');
  await web.closePage(page);
});

test('a run pressed at once after a choice waits for the page to judge the chosen files', async () => {
  // Every read of a file's bytes takes a second, as from a slow disk or a
  // network folder: the page judges each chosen file by its content first.
  const slowReads = () => {
    const read = Blob.prototype.arrayBuffer;
    Blob.prototype.arrayBuffer = function slowly() {
      return new Promise((done) => setTimeout(done, 1000)).then(() => read.call(this));
    };
  };
  const page = await web.openPage(browser, { before: slowReads });
  await web.choose(page, 'NSF template (ROZEZUZ.BIN)', join(folder, 'ROZEZUZ.BIN'));
  await web.choose(page, 'Tracker ROM (kexo.nes)', join(folder, 'kexo.nes'));
  await web.choose(page, 'Save file (.SAV)', join(folder, 'example.sav'));
  await web.press(page, 'Make NSF');
  await web.settle(page);
  const console = web.runConsole('KEXO2NSF', ['example.sav', 'example.nsf', '', '', ''], folder);
  assert.equal(await web.textOf(page, 'KEXO2NSF output', 'status'), console.stdout);
  assert.equal(await textOfId(page, 'nsf-status'), 'KEXO2NSF made example.nsf: "Download NSF" below.');
  // A sample chosen and "Patch ROM" pressed: the bank holds it, not nothing.
  await web.choose(page, 'Sample files (.dmc)', join(folder, 'tone.dmc'));
  await web.press(page, 'Patch ROM');
  await web.settle(page);
  assert.deepEqual(await bankNames(page), ['tone.dmc']);
  assert.equal(await textOfId(page, 'bank-status'),
    'DCM2KEXO patched the ROM: "Download patched ROM" below.');
  await web.closePage(page);
});
