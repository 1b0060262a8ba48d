// Beside the programs' own text, the page says in its words what to do,
// keyed on what it asked of them: the choosers it left empty, a setting
// with no number, an empty bank (which it asks about first), a kit over the
// bank; and no panel keeps a run's output under inputs that have changed
// since. The screenshots of these sentences at 390 px are taken here.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import * as web from './browser.mjs';
import { tone, wav } from './sounds.mjs';

let browser;
let folder;

before(async () => {
  folder = web.temporaryFolder();
  web.makeExamples(folder); // tone.wav, blip.wav, kexo.nes, ROZEZUZ.BIN, example.sav...
  web.writeFiles(folder, {
    'a.dmc': Buffer.alloc(512, 0x55), 'b.dmc': Buffer.alloc(256, 0x33),
    // Four long tones: at the highest rate, more than the bank holds.
    'low.wav': wav(tone(1.5, 22050, [[110, 12000]]), 22050),
    'mid.wav': wav(tone(1.5, 22050, [[220, 12000]]), 22050),
    'high.wav': wav(tone(1.5, 22050, [[440, 12000]]), 22050),
    'top.wav': wav(tone(1.5, 22050, [[880, 12000]]), 22050),
  });
  // Other files of the same kinds, for a choice that changes.
  web.writeFiles(folder, { 'other.sav': readFileSync(join(folder, 'example.sav')),
    'other.nes': readFileSync(join(folder, 'kexo.nes')) });
  browser = await web.launch();
});

after(async () => {
  await web.closeBrowser(browser);
});

const textOfId = (page, id) => page.$eval(`#${id}`, (node) => node.textContent);
const notesIn = async (page, id) => page.$$eval(`#${id} li`, (items) => items.map((item) => item.textContent));

async function phonePage() {
  const page = await web.openPage(browser);
  await page.setViewport({ width: 390, height: 900 });
  await web.watchRuns(page);
  return page;
}

test('"Make NSF" with nothing chosen: the program\'s message, and the page\'s choosers named', async () => {
  const page = await phonePage();
  await web.press(page, 'Make NSF');
  await web.settle(page);
  const bare = web.temporaryFolder();
  const console = web.runConsole('KEXO2NSF', ['save.sav', 'save.nsf', '', '', ''], bare);
  assert.equal(await web.textOf(page, 'KEXO2NSF output', 'status'), console.stdout);
  assert.deepEqual(await notesIn(page, 'nsf-notes'), [
    'No save file is chosen: choose the song\'s .SAV in "Save file (.SAV)" above, or drop it on this panel.',
    'No NSF template is chosen: KEXO2NSF reads ROZEZUZ.BIN, which this page takes from "NSF ' +
      'template (ROZEZUZ.BIN)" under "Tracker files".',
    'No tracker ROM is chosen: KEXO2NSF reads kexo.nes, which this page takes from "Tracker ROM ' +
      '(kexo.nes)" under "Tracker files".',
  ]);
  assert.equal(await textOfId(page, 'nsf-status'), `Exit status ${console.status}: KEXO2NSF refused, ` +
    'nothing to download. Its message is below, with what to do in this page.');
  await web.screenshot(page, '#nsf-panel', 'message-nsf-nothing-chosen-390.png');
  // With everything chosen there is nothing to say beside the NSF.
  await web.choose(page, 'NSF template (ROZEZUZ.BIN)', join(folder, 'ROZEZUZ.BIN'));
  await web.choose(page, 'Tracker ROM (kexo.nes)', join(folder, 'kexo.nes'));
  await web.choose(page, 'Save file (.SAV)', join(folder, 'example.sav'));
  await web.press(page, 'Make NSF');
  await web.settle(page);
  assert.deepEqual(await notesIn(page, 'nsf-notes'), []);
  assert.ok(await web.shown(page, 'Download NSF'));

  // DCM2KEXO with a sample and no ROM: likewise.
  const fresh = await phonePage();
  await web.choose(fresh, 'Sample files (.dmc)', [join(folder, 'a.dmc')]);
  await fresh.waitForFunction(() => document.querySelectorAll('#bank-list li').length === 1);
  await web.press(fresh, 'Patch ROM');
  await web.settle(fresh);
  const run = web.temporaryFolder();
  web.writeFiles(run, { 'a.dmc': readFileSync(join(folder, 'a.dmc')), 'samples.txt': 'a.dmc\n' });
  assert.equal(await web.textOf(fresh, 'DCM2KEXO output', 'status'),
    web.runConsole('DCM2KEXO', ['samples.txt', 'kexo-new.nes'], run).stdout);
  assert.deepEqual(await notesIn(fresh, 'bank-notes'), ['No tracker ROM is chosen: DCM2KEXO reads ' +
    'kexo.nes, which this page takes from "Tracker ROM (kexo.nes)" under "Tracker files".']);
  await web.closePage(fresh);
  await web.closePage(page);
});

test('a gain or start level with no number is caught by the page before WAV2DMC runs', async () => {
  const cases = [
    ['Gain (dB)', '"Gain (dB)" holds no number: type the gain in dB, such as -6 for quieter, 3 for ' +
      'louder, or 0 to keep the sound\'s level. Nothing was made.', 'message-empty-gain-390.png'],
    ['Start level', '"Start level" holds no number: type a level from 0 to 127, such as 64. ' +
      'Nothing was made.', null],
  ];
  for (const [field, said, shot] of cases) {
    const page = await phonePage();
    await web.choose(page, 'Sound files', join(folder, 'tone.wav'));
    await web.typeInto(page, field, '');
    await web.press(page, 'Make samples');
    await web.settle(page);
    assert.equal(await textOfId(page, 'sound-status'), said);
    assert.equal(await web.runs(page), 0);
    if (shot) await web.screenshot(page, '#sound-panel', shot);
    await web.closePage(page);
  }
});

test('the options that do not apply to the sounds chosen cannot be changed', async () => {
  const page = await phonePage();
  const disabled = (label) => web.control(page, label).then((node) => node.evaluate((n) => n.disabled));
  const states = async () => Promise.all(['DMC rate', 'Fit the kit to the bank', 'A rate for each sample']
    .map(disabled));
  // No sound, or one: it is made at "DMC rate"; the kit's choices wait.
  assert.deepEqual(await states(), [false, true, true]);
  await web.choose(page, 'Sound files', join(folder, 'tone.wav'));
  await page.waitForFunction(() => document.getElementById('sound-info').textContent !== '');
  assert.deepEqual(await states(), [false, true, true]);
  // A kit: the kit's choices of rates, and "DMC rate" while neither is made.
  await web.choose(page, 'Sound files', ['tone.wav', 'blip.wav'].map((name) => join(folder, name)));
  await web.soundGainFieldsShown(page, 2);
  assert.deepEqual(await states(), [false, false, false]);
  await web.press(page, 'A rate for each sample');
  assert.deepEqual(await states(), [true, false, false]);
  await web.press(page, 'Fit the kit to the bank');
  assert.deepEqual(await states(), [true, false, false]);
  await web.press(page, 'Fit the kit to the bank');
  assert.deepEqual(await states(), [false, false, false]);
  await web.press(page, 'A rate for each sample');
  await web.screenshot(page, '#sound-panel', 'options-each-rate-390.png');
  await web.choose(page, 'Sound files', join(folder, 'tone.wav'));
  await page.waitForFunction(() => document.querySelectorAll('#sound-gain-fields input').length === 0);
  assert.deepEqual(await states(), [false, true, true]);
  await web.closePage(page);
});

test('an empty bank is patched only when the user says so', async () => {
  const page = await phonePage();
  await web.choose(page, 'Tracker ROM (kexo.nes)', join(folder, 'kexo.nes'));
  await web.press(page, 'Patch ROM');
  await web.settle(page);
  assert.equal(await web.runs(page), 0);
  const question = await web.control(page, 'The bank is empty: the patched ROM would hold no ' +
    'samples, and the tracker would play none. Patch the ROM with no samples?', 'group');
  assert.equal(await textOfId(page, 'bank-status'), 'The bank is empty: nothing was patched yet.');
  assert.equal(await web.shown(page, 'Download patched ROM'), false);
  await web.screenshot(page, '#bank-panel', 'message-empty-bank-390.png');
  await web.press(question, 'Keep the ROM as it is');
  assert.equal(await textOfId(page, 'bank-status'), 'The ROM was not patched.');
  assert.equal(await web.shown(page, 'Patch with no samples'), false);
  assert.equal(await web.runs(page), 0);

  await web.press(page, 'Patch ROM');
  await web.settle(page);
  await web.press(page, 'Patch with no samples');
  await web.settle(page);
  assert.equal(await web.runs(page), 1);
  const run = web.temporaryFolder();
  web.writeFiles(run, { 'kexo.nes': readFileSync(join(folder, 'kexo.nes')), 'samples.txt': '' });
  const console = web.runConsole('DCM2KEXO', ['samples.txt', 'kexo-new.nes'], run);
  assert.equal(console.status, 0);
  assert.equal(await web.textOf(page, 'DCM2KEXO output', 'status'), console.stdout);
  assert.equal(await textOfId(page, 'bank-status'), 'DCM2KEXO patched the ROM with no samples, as ' +
    'you asked: "Download patched ROM" below.');
  assert.ok((await web.download(page, page, 'Download patched ROM')).bytes.equals(
    readFileSync(join(run, 'kexo-new.nes'))));
  await web.closePage(page);
});

test('a kit made at one rate over the bank says so in the status, from its samples\' sizes', async () => {
  const names = ['low.wav', 'mid.wav', 'high.wav', 'top.wav'];
  const page = await phonePage();
  for (const fit of [false, true]) {
    await web.choose(page, 'Sound files', names.map((name) => join(folder, name)));
    if (fit) await web.press(page, 'Fit the kit to the bank');
    await web.press(page, 'Make samples');
    await web.settle(page);
    // The console user's kit, and what its samples take.
    const run = web.temporaryFolder();
    web.writeFiles(run, Object.fromEntries(names.map((name) => [name, readFileSync(join(folder, name))])));
    const console = web.runConsole('WAV2DMC', ['--out-dir', 'kit', '--list', 'kit.txt', '--previews',
      '--references', ...(fit ? ['--fit'] : ['--rate', '15']), '--gain', '0', '--start', '64', ...names], run);
    assert.equal(console.status, 0, console.stdout);
    assert.equal(await web.textOf(await web.control(page, 'Kit of 4 sounds', 'article'),
      'WAV2DMC output for the kit'), console.stdout);
    const listed = readFileSync(join(run, 'kit.txt'), 'utf8').split('\n').filter(Boolean);
    const bytes = listed.reduce((sum, path) => sum + readFileSync(join(run, path)).length, 0);
    const made = 'WAV2DMC made the kit: 4 samples and kit.txt.';
    if (fit) {
      assert.ok(bytes <= 13568, String(bytes));
      assert.equal(await textOfId(page, 'sound-status'), made);
    } else {
      assert.ok(bytes > 13568, String(bytes));
      assert.equal(await textOfId(page, 'sound-status'), `${made} Its samples take ${bytes} bytes, ` +
        'more than the bank\'s 13568: the bank cannot hold the whole kit. "Fit the kit to the ' +
        'bank" makes it fit, or a lower "DMC rate".');
      await web.screenshotTop(page, '#sound-panel', '#sound-status', 'message-kit-over-bank-390.png');
    }
  }
  await web.closePage(page);
});

test('no panel keeps its last output once what it was made of changes', async () => {
  const page = await web.openPage(browser);
  const nsfShown = async () => (await web.shown(page, 'Download NSF')) ||
    !(await page.$eval('#nsf-run', (node) => node.hidden));
  await web.choose(page, 'NSF template (ROZEZUZ.BIN)', join(folder, 'ROZEZUZ.BIN'));
  for (const change of [
    () => web.typeInto(page, 'Song name', 'Other song'),
    () => web.choose(page, 'Save file (.SAV)', join(folder, 'other.sav')),
    () => web.choose(page, 'Tracker ROM (kexo.nes)', join(folder, 'other.nes')),
  ]) {
    await web.choose(page, 'Tracker ROM (kexo.nes)', join(folder, 'kexo.nes'));
    await web.choose(page, 'Save file (.SAV)', join(folder, 'example.sav'));
    await web.press(page, 'Make NSF');
    await web.settle(page);
    assert.ok(await web.shown(page, 'Download NSF'));
    await change();
    await page.waitForFunction(() => document.getElementById('nsf-run').hidden);
    assert.equal(await nsfShown(), false);
    assert.equal(await textOfId(page, 'nsf-status'), '');
  }

  const bankShown = async () => (await web.shown(page, 'Download patched ROM')) ||
    !(await page.$eval('#bank-run', (node) => node.hidden));
  for (const change of [
    () => web.choose(page, 'Sample files (.dmc)', [join(folder, 'b.dmc')]),
    async () => web.press(await page.$('#bank-list li'), 'Move down'),
    async () => web.press(await page.$('#bank-list li'), 'Remove'),
    () => web.choose(page, 'Tracker ROM (kexo.nes)', join(folder, 'kexo.nes')),
  ]) {
    await web.choose(page, 'Sample files (.dmc)', [join(folder, 'a.dmc'), join(folder, 'b.dmc')]);
    await page.waitForFunction(() => document.querySelectorAll('#bank-list li').length === 2);
    await web.press(page, 'Patch ROM');
    await web.settle(page);
    assert.ok(await web.shown(page, 'Download patched ROM'));
    await change();
    await page.waitForFunction(() => document.getElementById('bank-run').hidden);
    assert.equal(await bankShown(), false);
    assert.equal(await textOfId(page, 'bank-status'), '');
    await web.press(page, 'Remove all');
  }

  const results = () => page.$eval('#sound-results', (node) => node.children.length);
  for (const change of [
    () => web.typeInto(page, 'Gain (dB)', '-3'),
    () => web.typeInto(page, 'Start level', '60'),
    async () => (await web.control(page, 'DMC rate')).select('12'),
    () => web.choose(page, 'Sound files', join(folder, 'blip.wav')),
  ]) {
    await web.choose(page, 'Sound files', join(folder, 'tone.wav'));
    await web.press(page, 'Make samples');
    await web.settle(page);
    assert.ok(await web.shown(page, 'Download tone.dmc'));
    await change();
    assert.equal(await results(), 0);
    assert.equal(await web.shown(page, 'Download tone.dmc'), false);
    assert.equal(await textOfId(page, 'sound-status'), '');
  }
  await web.closePage(page);
});
