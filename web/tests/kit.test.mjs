// Two or more sounds in the page make one kit: one WAV2DMC kit run, against
// the console WAV2DMC run with the same command line in a folder holding the
// same files: the same report, list, samples and previews, byte for byte,
// and a zip of the console's layout; the kit added to the bank patches the
// ROM as DCM2KEXO kit.txt does; a refused kit offers nothing.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { readFileSync, copyFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { unzipSync } from 'fflate';
import * as web from './browser.mjs';
import { wav, aiff, tone, drums, wavSeconds } from './sounds.mjs';

let browser;
let folder;

before(async () => {
  folder = web.temporaryFolder();
  web.makeExamples(folder); // tone.wav, blip.wav, kexo.nes
  web.writeFiles(folder, {
    'chord.aiff': aiff(tone(0.3, 22050, [[220, 9000], [277, 7000], [330, 6000]]), 22050),
    ...drums(),
    'Tone.aiff': aiff(tone(0.2, 22050, [[440, 9000]]), 22050),
    'silent.wav': wav(new Array(4000).fill(0), 8000),
  });
  browser = await web.launch();
});

after(async () => {
  await web.closeBrowser(browser);
});

// The bank's live figures, as shown.
const figures = (page) => page.$eval('#bank-figures', (node) => node.textContent.replace(/\s+/g, ' ').trim());

const stem = (name) => name.replace(/\.[^.]*$/, '');

// The command line the page runs, as a console user would type it. `gains`
// maps a sound to its own gain as typed and as its report then gives it.
function kitArguments(names,
  { rate = '15', fit = false, fitEach = false, gain = '0', start = '64', end = '', gains = {} }) {
  const choice = fitEach ? ['--fit-each'] : fit ? ['--fit'] : ['--rate', rate];
  return ['--out-dir', 'kit', '--list', 'kit.txt', '--previews', '--references',
    '--report-json', 'report.json', ...choice, '--gain', gain, '--start', start, ...(end ? ['--end', end] : []),
    ...names.flatMap((name) => (gains[name] ? ['--gain-of', name, gains[name][0]] : [])), ...names];
}

// The console user's kit: the same command in a folder holding the sounds.
function consoleKit(names, settings) {
  const run = web.temporaryFolder();
  for (const name of names) copyFileSync(join(folder, name), join(run, name));
  const result = web.runConsole('WAV2DMC', kitArguments(names, settings), run);
  const read = (path) => readFileSync(join(run, path));
  return { ...result, folder: run, read };
}

async function makeKit(page, names,
  { rate = '15', fit = false, fitEach = false, gain = '0', start = '64', end = '', gains = {} }) {
  await web.choose(page, 'Sound files', names.map((name) => join(folder, name)));
  if (Object.keys(gains).length > 0) await web.soundGainFieldsShown(page, names.length);
  for (const [name, [typed]] of Object.entries(gains)) await web.typeInto(page, `Gain of ${name} (dB)`, typed);
  if (!fit && !fitEach) await (await web.control(page, 'DMC rate', 'combobox')).select(rate);
  if (fit) await web.press(page, 'Fit the kit to the bank');
  if (fitEach) {
    // The two choices of the kit's rates let go of each other.
    await web.press(page, 'Fit the kit to the bank');
    await web.press(page, 'A rate for each sample');
    assert.equal(await page.$eval('#fit-kit', (node) => node.checked), false);
  }
  await web.typeInto(page, 'Gain (dB)', gain);
  await web.typeInto(page, 'Start level', start);
  await web.typeInto(page, 'End level', end);
  await web.press(page, 'Make samples');
  await web.settle(page);
  return web.control(page, `Kit of ${names.length} sounds`, 'article');
}

// The zip's central directory: each entry's name, flags and "made by".
function zipEntries(bytes) {
  const entries = [];
  for (let at = bytes.indexOf(Buffer.from([0x50, 0x4b, 1, 2])); at >= 0;
    at = bytes.indexOf(Buffer.from([0x50, 0x4b, 1, 2]), at + 46)) {
    const nameLength = bytes.readUInt16LE(at + 28);
    entries.push({ madeBy: bytes.readUInt16LE(at + 4) >> 8, flags: bytes.readUInt16LE(at + 8),
      name: bytes.subarray(at + 46, at + 46 + nameLength) });
  }
  return entries;
}

test('kit.zip unpacks to the right names with Info-ZIP\'s unzip, as the format says', async () => {
  const name = '\u00dcberschall.wav';
  copyFileSync(join(folder, 'tone.wav'), join(folder, name));
  const names = [name, 'hat.wav'];
  const page = await web.openPage(browser);
  const kit = await makeKit(page, names, { rate: '12' });
  const console = consoleKit(names, { rate: '12' });
  assert.equal(console.status, 0);
  const zip = await web.download(page, kit, 'Download kit.zip');
  // Plain relative names under kit/, a non-ASCII one marked UTF-8 (bit 11),
  // each made on Unix, whose unzip takes the names as they are.
  for (const entry of zipEntries(zip.bytes)) {
    const text = entry.name.toString('utf8');
    assert.match(text, /^(kit\.txt|kit\/[^/\\:]+\.dmc)$/);
    assert.equal((entry.flags & 0x800) !== 0, /[^\x00-\x7f]/.test(text), text);
    assert.equal(entry.madeBy, 3, text);
  }
  const unpacked = web.temporaryFolder();
  writeFileSync(join(unpacked, 'kit.zip'), zip.bytes);
  const unzip = spawnSync('/usr/bin/unzip', ['-q', 'kit.zip'], { cwd: unpacked });
  assert.equal(unzip.status, 0, unzip.stdout.toString() + unzip.stderr.toString());
  for (const path of ['kit.txt', `kit/${stem(name)}.dmc`, 'kit/hat.dmc'])
    assert.ok(readFileSync(join(unpacked, path)).equals(console.read(path)), `${path} differs`);
  await web.closePage(page);
});

test('the gain fields take a gain as people type it, and the page refuses one that is no number', async () => {
  const names = ['tone.wav', 'hat.wav', 'chord.aiff'];
  // Typed with a dash for a minus, a decimal comma, the unit: the program
  // is given the plain number, and makes the console's kit of it.
  const typed = { gain: '\u22123 dB', gains: { 'tone.wav': ['\u22126'], 'hat.wav': ['-6,5'],
    'chord.aiff': ['-4 dB'] } };
  const plain = { gain: '-3', gains: { 'tone.wav': ['-6'], 'hat.wav': ['-6.5'], 'chord.aiff': ['-4'] } };
  const page = await web.openPage(browser);
  const kit = await makeKit(page, names, { rate: '12', ...typed });
  const console = consoleKit(names, { rate: '12', ...plain });
  assert.equal(console.status, 0, console.stdout);
  assert.equal(await kit.$eval('.command', (node) => node.textContent),
    ['WAV2DMC', ...kitArguments(names, { rate: '12', ...plain })].join(' '));
  assert.equal(await web.textOf(kit, 'WAV2DMC output for the kit'), console.stdout);
  const zip = unzipSync(new Uint8Array((await web.download(page, kit, 'Download kit.zip')).bytes));
  for (const path of Object.keys(zip))
    assert.ok(Buffer.from(zip[path]).equals(console.read(path)), `${path} differs`);

  // No number, in the kit's field or a sound's own: the page says so in its
  // words, and no program runs.
  await web.watchRuns(page);
  for (const [label, text, said] of [
    ['Gain of hat.wav (dB)', 'loud', '"Gain of hat.wav (dB)" holds "loud", which is no number: type a ' +
      'gain in dB for this sound, such as -4, or leave it empty for the kit\'s "Gain (dB)". Nothing was made.'],
    ['Gain (dB)', '6 dB dB', '"Gain (dB)" holds "6 dB dB", which is no number: type the gain in dB, ' +
      'such as -6 for quieter, 3 for louder, or 0 to keep the sound\'s level. Nothing was made.'],
  ]) {
    await web.typeInto(page, label, text);
    await web.press(page, 'Make samples');
    await web.settle(page);
    assert.equal(await page.$eval('#sound-status', (node) => node.textContent), said);
    assert.equal(await page.$$eval('#sound-results article', (nodes) => nodes.length), 0);
    await web.typeInto(page, label, '');
  }
  assert.equal(await web.runs(page), 0);
  await web.closePage(page);
});

// A result's facts, as shown: each term with what is said of it.
const factsOf = (scope) => scope.$eval('dl.facts', (list) => Object.fromEntries(
  [...list.querySelectorAll('dt')].map((term) => [term.textContent, term.nextElementSibling.textContent])));

test('a kit at a chosen rate, a fitted one and one with a rate for each sample are the console program\'s kit', async () => {
  const names = ['tone.wav', 'chord.aiff', 'hat.wav'];
  for (const settings of [
    { rate: '9', gain: '-3', start: '60',
      gains: { 'chord.aiff': ['-4.5', '-4.5 dB, this sound\'s own (--gain-of), where the kit\'s is -3.0 dB'] } },
    { fit: true, end: 'free' },
    { fitEach: true, gain: '-1',
      gains: { 'hat.wav': ['+2', '2.0 dB, this sound\'s own (--gain-of), where the kit\'s is -1.0 dB'],
        'tone.wav': ['-0.5', '-0.5 dB, this sound\'s own (--gain-of), where the kit\'s is -1.0 dB'] } },
  ]) {
    const page = await web.openPage(browser);
    const kit = await makeKit(page, names, settings);
    const console = consoleKit(names, settings);
    assert.equal(console.status, 0);
    assert.equal(await web.textOf(kit, 'WAV2DMC output for the kit'), console.stdout);
    assert.equal(await kit.$eval('.command', (node) => node.textContent),
      ['WAV2DMC', ...kitArguments(names, settings)].join(' '));
    if (settings.fit) assert.match(web.unwrapped(console.stdout), /\nFitted rate: /);
    if (settings.fitEach) assert.match(web.unwrapped(console.stdout), /\nRates: each sample's own, /);
    // The rate each sample is to be played at, as the console's summary
    // says (the rate asked for: as its first sound's report says).
    const rateOf = (name) => (settings.fitEach
      ? new RegExp(`\nPlay kit/${stem(name)}\\.dmc at rate (\\d+ \\([\\d.]+ Hz\\))`)
      : settings.fit ? /\nFitted rate: (\d+ \([\d.]+ Hz\))/ : /^Input: .*\nDMC rate: (\d+ \([\d.]+ Hz\))/)
      .exec(web.unwrapped(console.stdout))[1];
    if (!settings.fit && !settings.fitEach) assert.ok(rateOf(names[0]).startsWith(`${settings.rate} (`));
    // What trimming saved of the kit and of each sound, as the console says.
    const kitSaved = /\nTrimming saved (\d+) bytes of the kit\n/.exec(web.unwrapped(console.stdout))[1];
    // With a rate for each sample, the heard quality over the kit against
    // one rate's, as the console's summary says.
    const rates = /\nRates: each sample's own, the highest sum of heard signal-to-noise ratio within the bank: (-?[\d.]+ dB) over the kit(?:, against (-?[\d.]+ dB) with one rate for the kit \(rate (\d+), as --fit chooses\)|(, where no one rate for the kit fits))\n/
      .exec(web.unwrapped(console.stdout));
    assert.equal(rates !== null, Boolean(settings.fitEach));
    const quality = rates && `${rates[1]} of heard signal-to-noise ratio over the kit, each sample at ` +
      `its own rate${rates[4] || `, against ${rates[2]} with one rate for the kit (rate ${rates[3]})`}`;
    assert.deepEqual(await factsOf(kit), { 'Kit': /\nKit: (.*)\n/.exec(web.unwrapped(console.stdout))[1],
      ...(quality ? { 'Heard quality': quality } : {}), 'Trimming saved': `${kitSaved} bytes` });

    const list = await web.download(page, kit, 'Download kit.txt');
    assert.equal(list.name, 'kit.txt');
    assert.ok(list.bytes.equals(console.read('kit.txt')), 'kit.txt differs');
    const lines = names.map((name) => `kit/${stem(name)}.dmc`);
    assert.equal(list.bytes.toString(), lines.map((line) => line + '\n').join(''));

    // The zip holds the console's layout: the list and the kit folder.
    const zip = await web.download(page, kit, 'Download kit.zip');
    assert.equal(zip.name, 'kit.zip');
    const entries = unzipSync(new Uint8Array(zip.bytes));
    assert.deepEqual(Object.keys(entries).sort(), ['kit.txt', ...lines].sort());
    for (const path of Object.keys(entries))
      assert.ok(Buffer.from(entries[path]).equals(console.read(path)), `${path} in the zip differs`);

    for (const name of names) {
      const result = await web.control(page, name, 'article');
      const dmc = await web.download(page, result, `Download ${stem(name)}.dmc`);
      assert.ok(dmc.bytes.equals(console.read(`kit/${stem(name)}.dmc`)), `${name}: the .dmc differs`);
      const preview = await web.download(page, result, `Download ${stem(name)}-preview.wav`);
      assert.ok(preview.bytes.equals(console.read(`kit/${stem(name)}-preview.wav`)),
        `${name}: the preview differs`);
      const reference = await web.download(page, result, `Download ${stem(name)}-reference.wav`);
      assert.ok(reference.bytes.equals(console.read(`kit/${stem(name)}-reference.wav`)),
        `${name}: the reference differs`);
      for (const caption of ['Original', 'As the NES plays it'])
        assert.ok(await web.shown(result, `Play ${caption}`), `${name}: no player "${caption}"`);
      // "Original" is the sound as it was chosen (a WAV, which the browser plays).
      if (name.endsWith('.wav')) {
        const original = await result.$eval('figure.player audio', (node) => new Promise((done) => {
          if (node.readyState >= 1) done(node.duration);
          else node.addEventListener('loadedmetadata', () => done(node.duration));
        }));
        const recorded = wavSeconds(readFileSync(join(folder, name)));
        assert.ok(Math.abs(original - recorded) < 0.01, `${name}: Original ${original} of ${recorded}`);
      }
      // Each sound of the kit has its picture.
      const picture = await web.control(result, `Waveform of ${name}`);
      assert.equal(await picture.$$eval('path', (paths) => paths.length), 2);
      // Its rate, and what was done to it (its trimming and its gain) as the
      // console says.
      const facts = await factsOf(result);
      assert.equal(facts['Rate to play it at'], rateOf(name), name);
      const gain = settings.gains && settings.gains[name];
      if (gain) assert.ok(web.unwrapped(console.stdout).includes(`\nGain: ${gain[1]}\n`), name);
      assert.equal(facts['What was done'], web.whatWasDoneIn(web.blockOf(console.stdout, name),
        gain ? gain[1] : `${Number(settings.gain || '0').toFixed(1)} dB, the kit's ("Gain (dB)")`), name);
    }
    // The kit's "run from this folder" is said in the page's terms beside it.
    const notes = await kit.$$eval('.notes li', (items) => items.map((item) => item.textContent));
    assert.ok(notes.some((note) => note.startsWith('"This folder" is the one kit.zip is unpacked into')),
      JSON.stringify(notes));
    assert.equal(await page.$eval('#sound-status', (node) => node.textContent),
      'WAV2DMC made the kit: 3 samples and kit.txt.');
    if (settings.fit) await web.screenshot(page, '#sound-panel', 'kit.png');
    await web.closePage(page);
  }
});

// Each player's sound as it starts and ends, in order, from now on.
const watchPlayers = (page) => page.evaluate(() => {
  window.heard = [];
  for (const figure of document.querySelectorAll('#sound-results figure.player')) {
    const what = `${figure.closest('article').querySelector('h3').textContent}: ` +
      figure.querySelector('figcaption').textContent;
    const audio = figure.querySelector('audio');
    if (audio.watched) continue;
    audio.watched = true;
    for (const event of ['play', 'ended']) audio.addEventListener(event, () => window.heard.push(`${event} ${what}`));
  }
});

test('"Play the kit" plays each sample as the NES plays it, in the list\'s order, and stops when pressed again', async () => {
  const names = ['tone.wav', 'chord.aiff', 'hat.wav'];
  const page = await web.openPage(browser);
  const kit = await makeKit(page, names, { rate: '12' });
  const player = await kit.$('.kit-player');
  const state = () => player.$eval('.info', (node) => node.textContent);
  // One Tab stop, as each sample's player.
  assert.equal(await player.$$eval('*', (nodes) => nodes.filter((node) => node.tabIndex >= 0).length), 1);

  // Pressed again as the first sample begins (watched in the page, where
  // nothing can come between): it stops there, and nothing plays on.
  await watchPlayers(page);
  await page.evaluate((patience) => {
    const info = document.querySelector('.kit-player .info');
    const button = document.querySelector('.kit-player button');
    window.stopped = new Promise((done, fail) => {
      const observer = new MutationObserver(() => {
        if (!info.textContent.startsWith('Playing 1 of 3')) return;
        observer.disconnect();
        const said = button.textContent;
        button.click();
        done(said);
      });
      observer.observe(info, { childList: true, characterData: true, subtree: true });
      setTimeout(() => fail(new Error(`the first sample did not begin: "${info.textContent}"`)), patience);
    });
  }, web.patience);
  await web.press(kit, 'Play the kit');
  assert.equal(await page.evaluate(() => window.stopped), 'Stop the kit');
  await new Promise((done) => setTimeout(done, 500));
  assert.equal(await state(), 'Stopped at 1 of 3: tone.wav.');
  assert.deepEqual(await page.evaluate(() => window.heard), ['play tone.wav: As the NES plays it']);
  assert.ok(await page.$$eval('#sound-results audio', (nodes) => nodes.every((node) => node.paused)));

  // Pressed once, it plays the three to their ends, one after another.
  await watchPlayers(page);
  await web.press(kit, 'Play the kit');
  await page.waitForFunction(() => document.querySelector('.kit-player .info').textContent
    .startsWith('The kit\'s'));
  assert.equal(await state(), 'The kit\'s 3 samples played, one after another.');
  assert.deepEqual(await page.evaluate(() => window.heard),
    names.flatMap((name) => [`play ${name}: As the NES plays it`, `ended ${name}: As the NES plays it`]));
  assert.ok(await web.shown(kit, 'Play the kit'));
  await web.closePage(page);
});

test('the kit added to the bank patches the ROM as DCM2KEXO kit.txt does; Remove all empties it',
  async () => {
    const names = ['tone.wav', 'bass.wav', 'blip.wav'];
    const page = await web.openPage(browser);
    await web.choose(page, 'Tracker ROM (kexo.nes)', join(folder, 'kexo.nes'));
    const kit = await makeKit(page, names, { fit: true });
    await web.press(kit, 'Add the kit to the bank');
    const list = await web.control(page, 'Samples in bank order');
    const listed = () => list.$$eval('li .name', (nodes) => nodes.map((node) => node.textContent));
    assert.deepEqual(await listed(), names.map((name) => `kit/${stem(name)}.dmc`));
    // Pressed again, and one of its samples added on its own: still once each.
    await web.press(kit, 'Add the kit to the bank');
    assert.equal(await page.$eval('#sound-status', (node) => node.textContent),
      'The kit\'s 3 samples are in the bank once, as before: they replaced 3 earlier rows.');
    await web.press(await web.control(page, 'bass.wav', 'article'), 'Add to bank');
    assert.deepEqual(await listed(), names.map((name) => `kit/${stem(name)}.dmc`));

    const console = consoleKit(names, { fit: true });
    copyFileSync(join(folder, 'kexo.nes'), join(console.folder, 'kexo.nes'));
    const patched = web.runConsole('DCM2KEXO', ['kit.txt', 'kexo-new.nes'], console.folder);
    assert.equal(patched.status, 0);
    const total = names.reduce((sum, name) =>
      sum + console.read(`kit/${stem(name)}.dmc`).length, 0);
    assert.equal(await figures(page), `${total} of 13568 bytes, 3 of 63 samples`);

    await web.press(page, 'Patch ROM');
    await web.settle(page);
    assert.equal(await web.textOf(page, 'DCM2KEXO output', 'status'), patched.stdout);
    const rom = await web.download(page, page, 'Download patched ROM');
    assert.ok(rom.bytes.equals(console.read('kexo-new.nes')), 'the patched ROM differs');

    await web.press(page, 'Remove all');
    assert.equal(await list.$$eval('li', (nodes) => nodes.length), 0);
    assert.equal(await figures(page), '0 of 13568 bytes, 0 of 63 samples');
    await web.closePage(page);
  });

test('a refused kit shows the program\'s messages and offers nothing', async () => {
  // Each with what the page's "Refused" list says, from the run's report:
  // a kit refused on its command line (its names, its options) has none.
  const cases = [
    [['tone.wav', 'silent.wav'], {}, ['silent.wav: it is not a sound WAV2DMC makes a sample of.']],
    [['tone.wav', 'Tone.aiff'], {}, []], // two sounds of one name, but for case
    [['tone.wav', 'hat.wav'], { gains: { 'hat.wav': ['300'] } }, []], // a sound's own gain out of range
  ];
  for (const [names, { gains }, refusals] of cases) {
    const page = await web.openPage(browser);
    const kit = await makeKit(page, names, { rate: '12', gains });
    const console = consoleKit(names, { rate: '12', gains });
    assert.equal(console.status, 1);
    assert.equal(await web.textOf(kit, 'WAV2DMC output for the kit'), console.stdout);
    const shownRefusals = (await kit.$$('aria/Refused')).length === 0 ? []
      : await (await web.control(kit, 'Refused')).$$eval('li', (items) => items.map((item) => item.textContent));
    assert.deepEqual(shownRefusals, refusals);
    if (gains) {
      // The program's options, the one it names among them, in the page's
      // terms beside its message.
      assert.match(console.stdout, /--gain-of hat\.wav takes a number of dB/);
      assert.deepEqual(await (await web.control(kit, 'In this page')).$$eval('li',
        (items) => items.map((item) => item.textContent)), ['--rate is "DMC rate" here.',
        '--gain is "Gain (dB)" here.', '--start is "Start level" here.',
        '--gain-of SOUND DB is "Gain of SOUND (dB)" here, one for each sound of a kit.',
        '--out-dir is the kit\'s folder, which this page names kit.']);
    } else if (refusals.length > 0) {
      // A kit refused for a sound that makes no sample: nothing names its
      // settings, and the report says so of the kit as the console says it.
      assert.equal((await kit.$$('aria/In this page')).length, 0);
      assert.match(console.stdout, /\nOnly the report report\.json was written: 1 of 2 sounds was refused\.\n\n$/);
    }
    assert.equal(await kit.$eval('.exit', (node) => node.textContent),
      'Exit status 1: WAV2DMC refused, nothing to download.');
    assert.equal(await page.$eval('#sound-status', (node) => node.textContent),
      'WAV2DMC refused the kit (exit status 1): nothing was made. Its message is below.');
    for (const label of ['Download kit.txt', 'Download kit.zip', 'Add the kit to the bank'])
      assert.equal(await web.shown(page, label), false, `"${label}" is offered`);
    assert.equal(await page.$$eval('#sound-results audio', (nodes) => nodes.length), 0);
    await web.closePage(page);
  }
});
