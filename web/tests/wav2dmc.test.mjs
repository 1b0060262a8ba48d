// Sounds to DPCM samples in the page, against the console WAV2DMC on the
// same sounds with the same settings: the same report, the same .dmc and the
// same preview, byte for byte, and the preview as the browser decodes and
// plays it; the program's own refusals with no download.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import * as web from './browser.mjs';
import { wav, aiff, tone, wavSeconds } from './sounds.mjs';

let browser;
let folder;

before(async () => {
  folder = web.temporaryFolder();
  web.makeExamples(folder); // tone.wav
  web.writeFiles(folder, {
    'chord.aiff': aiff(tone(0.3, 22050, [[220, 9000], [277, 7000], [330, 6000]]), 22050),
    'silent.wav': wav(new Array(4000).fill(0), 8000),
    // A crash cymbal's 3.2 s: longer than one start plays at the fastest
    // rate (0.98 s), and within the bank whole.
    'crash.wav': wav(tone(3.2, 22050, [[300, 12000], [1100, 6000]]).map((value, i) =>
      Math.round(value * Math.exp(-i / 22050 / 1.5))), 22050),
    // Longer than the bank holds at the slowest rate (25.96 s).
    'longest.wav': wav(tone(27, 8000, [[100, 20000]]), 8000),
    // No sound, and no other kind of file the page knows: WAV2DMC's to refuse.
    'noise.bin': Buffer.from([0x00, 0x13, 0x37, 0xfe, 0x01, 0x99, 0x42, 0x07]),
  });
  // Compressed sounds as sample packs come, made by Debian's own encoders.
  web.writeFiles(folder, {
    'mono16.wav': wav(tone(0.3, 44100, [[330, 20000]]), 44100),
    'voice.wav': wav(tone(0.4, 48000, [[262, 15000], [523, 5000]]), 48000),
    'mono22.wav': wav(tone(0.4, 22050, [[440, 18000]]), 22050),
  });
  // A stereo 16-bit sound whose channels differ, for the CBR MP3.
  const stereoFrames = 17640;
  const stereo = Buffer.alloc(44 + stereoFrames * 4);
  stereo.write('RIFF', 0);
  stereo.writeUInt32LE(36 + stereoFrames * 4, 4);
  stereo.write('WAVEfmt ', 8);
  stereo.writeUInt32LE(16, 16);
  stereo.writeUInt16LE(1, 20);
  stereo.writeUInt16LE(2, 22);
  stereo.writeUInt32LE(44100, 24);
  stereo.writeUInt32LE(44100 * 4, 28);
  stereo.writeUInt16LE(4, 32);
  stereo.writeUInt16LE(16, 34);
  stereo.write('data', 36);
  stereo.writeUInt32LE(stereoFrames * 4, 40);
  for (let i = 0; i < stereoFrames; ++i) {
    stereo.writeInt16LE(Math.round(16000 * Math.sin(2 * Math.PI * 294 * i / 44100)), 44 + i * 4);
    stereo.writeInt16LE(Math.round(8000 * Math.sin(2 * Math.PI * 392 * i / 44100)), 46 + i * 4);
  }
  writeFileSync(join(folder, 'stereo44.wav'), stereo);
  const encoders = [
    ['flac', ['--silent', '-8', '-o', 'mono16.flac', 'mono16.wav']],
    ['flac', ['--silent', '--bps=24', '--channels=2', '--sample-rate=48000', '--endian=little',
      '--sign=signed', '--force-raw-format', '-o', 'stereo24.flac', 'stereo24.raw']],
    ['oggenc', ['--quiet', '-q', '4', '-o', 'voice.ogg', 'voice.wav']],
    ['opusenc', ['--quiet', '--bitrate', '96', 'voice.wav', 'voice.opus']],
    // MP3 as sample packs have it: CBR 128 kbit/s stereo at 44.1 kHz, VBR
    // mono at 22.05 kHz, mono at 48 kHz.
    ['lame', ['--quiet', '-b', '128', 'stereo44.wav', 'cbr.mp3']],
    ['lame', ['--quiet', '-V', '4', 'mono22.wav', 'vbr.mp3']],
    ['lame', ['--quiet', '-m', 'm', 'voice.wav', 'mono48.mp3']],
  ];
  // A 24-bit stereo sound, as raw samples: the two channels differ.
  const frames = 14400;
  const raw = Buffer.alloc(frames * 6);
  for (let i = 0; i < frames; ++i) {
    raw.writeIntLE(Math.round(3000000 * Math.sin(2 * Math.PI * 196 * i / 48000)), i * 6, 3);
    raw.writeIntLE(Math.round(1500000 * Math.sin(2 * Math.PI * 294 * i / 48000)), i * 6 + 3, 3);
  }
  writeFileSync(join(folder, 'stereo24.raw'), raw);
  for (const [encoder, args] of encoders) {
    const made = spawnSync(`/usr/bin/${encoder}`, args, { cwd: folder });
    assert.equal(made.status, 0, `${encoder}: ${made.stderr}`);
  }
  const flac = readFileSync(join(folder, 'mono16.flac'));
  writeFileSync(join(folder, 'cut.flac'), flac.subarray(0, flac.length >> 1));
  const ogg = readFileSync(join(folder, 'voice.ogg'));
  writeFileSync(join(folder, 'cut.ogg'), ogg.subarray(0, ogg.length >> 1));
  browser = await web.launch();
});

after(async () => {
  await web.closeBrowser(browser);
});

async function makeSamples(page, names, { rate = '15', gain = '0', start = '64', end = '' } = {}) {
  await web.choose(page, 'Sound files', names.map((name) => join(folder, name)));
  const rateChoice = await web.control(page, 'DMC rate', 'combobox');
  await rateChoice.select(rate);
  // The choice shows the rate in Hz.
  assert.match(await rateChoice.evaluate((node) => node.selectedOptions[0].textContent),
    new RegExp(`^${rate} \\(\\d+(\\.\\d+)? Hz\\)$`));
  await web.typeInto(page, 'Gain (dB)', gain);
  await web.typeInto(page, 'Start level', start);
  await web.typeInto(page, 'End level', end);
  await web.press(page, 'Make samples');
  await web.settle(page);
}

const stem = (name) => name.replace(/\.[^.]*$/, '');

function consoleRun(name, settings, more = []) {
  const run = web.temporaryFolder();
  web.writeFiles(run, { [name]: readFileSync(join(folder, name)) });
  const args = [name, `${stem(name)}.dmc`, '--rate', settings.rate, '--gain', settings.gain,
    '--start', settings.start, ...(settings.end ? ['--end', settings.end] : []), ...more,
    '--preview', `${stem(name)}-preview.wav`, '--reference', `${stem(name)}-reference.wav`];
  const result = web.runConsole('WAV2DMC', args, run);
  const read = (file) => (result.status === 0 ? readFileSync(join(run, file)) : null);
  return { ...result, dmc: read(`${stem(name)}.dmc`), preview: read(`${stem(name)}-preview.wav`),
    reference: read(`${stem(name)}-reference.wav`) };
}

// A player's sound, once the browser has read how long it is.
const durationOf = (audio) => audio.evaluate((node) => new Promise((done) => {
  if (node.readyState >= 1) done(node.duration);
  else node.addEventListener('loadedmetadata', () => done(node.duration));
}));

// Presses a player's one button and waits until its sound has played on or
// to its end, with no error: the browser can play it, whatever the sound file
// was, and the button said Pause as it began. The watch starts before the
// press: a short sound can be over before a look after it. (Headless Firefox
// on a machine without a sound card plays into ALSA's null device, which
// takes the sound as fast as it is given: half a second of it is over in
// about 0.2 s, and on a busy machine before the press returns.)
async function playsWhenPressed(result, caption) {
  const audio = await playerIn(result, caption);
  await audio.evaluate((node, patience) => {
    const figure = node.closest('figure');
    const label = () => figure.querySelector('button').textContent;
    let said = null; // what the button said as the sound began
    let heard = false; // it played on, or to its end
    node.addEventListener('play', () => { said = label(); });
    node.addEventListener('timeupdate', () => { if (!node.paused && node.currentTime > 0) heard = true; });
    node.addEventListener('ended', () => { heard = true; });
    node.heard = new Promise((resolve, reject) => {
      const started = Date.now();
      const look = () => {
        if (node.error) reject(new Error(`cannot play: ${node.error.message}`));
        else if (heard && said !== null) resolve(said);
        else if (Date.now() - started < patience) setTimeout(look, 20);
        else {
          reject(new Error(`it did not play: paused ${node.paused}, at ${node.currentTime} s, ready ` +
            `${node.readyState}, its button says ${label()}, the player says ` +
            `"${figure.querySelector('.info').textContent}"`));
        }
      };
      look();
    });
  }, web.patience);
  await web.press(result, `Play ${caption}`);
  assert.equal(await audio.evaluate((node) => node.heard), 'Pause');
  await audio.evaluate((node) => node.pause());
}

// The waveform of a result: an image named "Waveform of NAME" with the
// reference and the preview drawn, and its text alternative.
async function waveformOf(result, name) {
  const picture = await web.control(result, `Waveform of ${name}`);
  return picture.evaluate((svg) => ({
    bands: [...svg.querySelectorAll('path')].map((path) => path.getAttribute('class') +
      (path.getAttribute('d').length > 100 ? ' drawn' : ' empty')),
    parted: svg.querySelectorAll('rect.parted').length,
    text: document.getElementById(svg.getAttribute('aria-describedby')).textContent,
    role: svg.getAttribute('role'),
  }));
}

// The preview as the browser decodes it, at its own rate: one float a sample.
async function decodeInPage(page, bytes) {
  return page.evaluate(async (data) => {
    const buffer = new Uint8Array(data).buffer;
    const rate = new DataView(buffer).getUint32(24, true);
    const decoded = await new OfflineAudioContext(1, 1, rate).decodeAudioData(buffer);
    return { rate: decoded.sampleRate, samples: Array.from(decoded.getChannelData(0)) };
  }, [...bytes]);
}

// A sound's player by its caption. (Chromium leaves a player whose sound it
// cannot play, such as an AIFF file, out of its accessibility tree.)
async function playerIn(result, caption) {
  for (const figure of await result.$$('figure')) {
    if (await figure.$eval('figcaption', (node, text) => node.textContent === text, caption))
      return figure.$('audio');
  }
  return assert.fail(`no player "${caption}"`);
}

test('WAV and AIFF sounds become the console program\'s samples and previews', async () => {
  const cases = [
    { rate: '15', gain: '0', start: '64' },
    { rate: '8', gain: '-6', start: '32', end: '40' },
    { rate: '0', gain: '3.5', start: '100', end: 'free' },
  ];
  const sounds = ['tone.wav', 'chord.aiff'];
  for (const settings of cases) {
    const page = await web.openPage(browser);
    for (const name of sounds) {
      // One sound at a time: two or more make a kit (kit.test.mjs).
      await makeSamples(page, [name], settings);
      const result = await web.control(page, name, 'article');
      const console = consoleRun(name, settings);
      assert.equal(console.status, 0);
      assert.equal(await web.textOf(result, `WAV2DMC output for ${name}`), console.stdout);
      // Beside the sample: its rate and, in one line, what was done to the
      // sound (its trimming, as the console says), with the gain asked for.
      const facts = await result.$eval('dl.facts', (list) => [...list.children].map((node) => node.textContent));
      assert.deepEqual(facts, ['Rate to play it at', /\nDMC rate: (\d+ \([\d.]+ Hz\)), /.exec(web.unwrapped(console.stdout))[1],
        'What was done', web.whatWasDoneIn(web.blockOf(console.stdout, name),
          `${Number(settings.gain).toFixed(1)} dB`)]);
      assert.ok(facts[1].startsWith(`${settings.rate} (`), facts[1]);
      const dmc = await web.download(page, result, `Download ${stem(name)}.dmc`);
      assert.equal(dmc.name, `${stem(name)}.dmc`);
      assert.ok(dmc.bytes.equals(console.dmc), `${name}: the .dmc differs`);
      const preview = await web.download(page, result, `Download ${stem(name)}-preview.wav`);
      assert.ok(preview.bytes.equals(console.preview), `${name}: the preview differs`);
      const reference = await web.download(page, result, `Download ${stem(name)}-reference.wav`);
      assert.ok(reference.bytes.equals(console.reference), `${name}: the reference differs`);
      assert.equal(reference.bytes.length, preview.bytes.length);

      // The player holds the preview, and the browser decodes it to the
      // program's own output at 44100 Hz: decoders scale 16-bit samples by
      // 32768 or 32767, a difference of one at most.
      const decoded = await decodeInPage(page, preview.bytes);
      const expected = Array.from({ length: (console.preview.length - 44) / 2 },
        (_, i) => console.preview.readInt16LE(44 + i * 2));
      assert.equal(decoded.rate, 44100);
      assert.equal(decoded.samples.length, expected.length);
      const worst = decoded.samples.reduce((most, value, i) =>
        Math.max(most, Math.abs(Math.round(value * 32768) - expected[i])), 0);
      assert.ok(worst <= 1, `the decoded preview is off by ${worst}`);
      // "As the NES plays it" holds the preview; "Original" the sound as it
      // was chosen, the whole recording, where the browser plays its format
      // (a WAV), and where it does not (an AIFF) the reference, which it
      // plays whatever the sound's format, saying so.
      const previewSeconds = expected.length / decoded.rate;
      const previewDuration = await durationOf(await playerIn(result, 'As the NES plays it'));
      assert.ok(Math.abs(previewDuration - previewSeconds) < 0.01, `preview: ${previewDuration}`);
      const original = await playerIn(result, 'Original');
      const originalDuration = await durationOf(original);
      const note = await original.evaluate((node) => node.closest('figure').textContent);
      if (name.endsWith('.wav')) {
        const recorded = wavSeconds(readFileSync(join(folder, name)));
        assert.ok(Math.abs(originalDuration - recorded) < 0.01, `Original: ${originalDuration} of ${recorded}`);
        assert.doesNotMatch(note, /cannot play/);
      } else {
        assert.ok(Math.abs(originalDuration - previewSeconds) < 0.01, `Original: ${originalDuration}`);
        assert.match(note, new RegExp(`This browser cannot play ${name}: this is the sound the sample aims at\\.`));
      }
      if (settings.rate === '15') await playsWhenPressed(result, 'Original');
      // A player is one Tab stop: its button.
      const stops = await result.$$eval('figure.player', (figures) => figures.map((figure) =>
        [...figure.querySelectorAll('*')].filter((node) => node.tabIndex >= 0 &&
          !node.disabled && node.getClientRects().length > 0).length));
      assert.deepEqual(stops, [1, 1]);

      const picture = await waveformOf(result, name);
      assert.deepEqual(picture.bands, ['reference drawn', 'preview drawn']);
      assert.equal(picture.role, 'img');
      assert.match(picture.text, /^The preview (follows|parts from) the reference/);
    }
    if (settings.rate === '15') await web.screenshot(page, '#sound-panel', 'wav2dmc.png');
    if (settings.rate === '0') {
      // At the slowest rate the chord's fast partials are beyond the DMC's
      // steps: the picture marks where the preview parts from the sound.
      const picture = await waveformOf(await web.control(page, 'chord.aiff', 'article'), 'chord.aiff');
      assert.ok(picture.parted > 0, picture.text);
      // Over all the tracker plays of it: 0.3 s of sound padded to 192 bytes.
      assert.match(picture.text, /^The preview parts from the reference (once|in \d+ places), over 0\.367 s: /);
    }
    await web.closePage(page);
  }
});

// A result's facts, term to what it says.
async function factsOf(result) {
  return Object.fromEntries(await result.$eval('dl.facts', (list) =>
    [...list.querySelectorAll('dt')].map((term) => [term.textContent, term.nextElementSibling.textContent])));
}

test('a sound longer than one start: its line says how it was cut, "Original" plays the whole ' +
  'recording, and "Keep the whole sound" keeps it whole', async () => {
  const name = 'crash.wav';
  const settings = { rate: '15', gain: '-3', start: '64' };
  const recorded = wavSeconds(readFileSync(join(folder, name)));
  const page = await web.openPage(browser);
  await page.setViewport({ width: 390, height: 900 });
  await makeSamples(page, [name], settings);
  let result = await web.control(page, name, 'article');
  const cut = consoleRun(name, settings);
  assert.equal(cut.status, 0, cut.stdout);
  assert.equal(await web.textOf(result, `WAV2DMC output for ${name}`), cut.stdout);
  // The line says what the console's report says of the cut, and which
  // setting keeps the sound whole.
  const cutLine = (await factsOf(result))['What was done'];
  assert.equal(cutLine, web.whatWasDoneIn(web.blockOf(cut.stdout, name), '-3.0 dB'));
  assert.match(cutLine, /^Cut to one start: 3\.200 s long at this rate, now 0\.9\d\d s, fading out over its last 0\.2\d\d s; gain -3\.0 dB\. "Keep the whole sound" keeps it whole\.$/);
  await web.screenshot(page, '#sound-results dl.facts', 'message-cut-sound-390.png');
  // "Original" is the recording as it was chosen, all 3.2 s of it; the
  // preview, what one start plays.
  assert.ok(Math.abs(await durationOf(await playerIn(result, 'Original')) - recorded) < 0.01);
  const cutPreview = await durationOf(await playerIn(result, 'As the NES plays it'));
  assert.ok(cutPreview < 1, `preview: ${cutPreview}`);
  await playsWhenPressed(result, 'Original');
  const cutSample = await web.download(page, result, 'Download crash.dmc');
  assert.ok(cutSample.bytes.equals(cut.dmc), 'the cut .dmc differs');

  // Ticked, "Keep the whole sound" lets go of what was made without it, as
  // any setting does; made again, the sample is the console's with
  // --full-length, the whole sound.
  await web.press(page, 'Keep the whole sound');
  assert.equal(await web.shown(page, 'Download crash.dmc'), false);
  await web.press(page, 'Make samples');
  await web.settle(page);
  result = await web.control(page, name, 'article');
  const whole = consoleRun(name, settings, ['--full-length']);
  assert.equal(whole.status, 0, whole.stdout);
  assert.match(await result.$eval('.command', (node) => node.textContent), / --full-length /);
  assert.equal(await web.textOf(result, `WAV2DMC output for ${name}`), whole.stdout);
  const wholeSample = await web.download(page, result, 'Download crash.dmc');
  assert.ok(wholeSample.bytes.equals(whole.dmc), 'the whole .dmc differs');
  assert.ok(wholeSample.bytes.length > 3 * cutSample.bytes.length,
    `${wholeSample.bytes.length} bytes against ${cutSample.bytes.length}`);
  const wholeLine = (await factsOf(result))['What was done'];
  assert.equal(wholeLine, web.whatWasDoneIn(web.blockOf(whole.stdout, name), '-3.0 dB'));
  assert.match(wholeLine, /; kept whole, longer than one start of the DMC plays; gain -3\.0 dB\.$/);
  const wholePreview = await durationOf(await playerIn(result, 'As the NES plays it'));
  assert.ok(Math.abs(wholePreview - recorded) < 0.05, `preview: ${wholePreview}`);
  await web.closePage(page);
});

// The share of bits two samples of one size have in common.
function equalBits(a, b) {
  if (a.length !== b.length || a.length === 0) return 0;
  let equal = 0;
  for (let i = 0; i < a.length; ++i)
    for (let bit = 0; bit < 8; ++bit) equal += ((a[i] ^ b[i]) >> bit & 1) === 0 ? 1 : 0;
  return equal / (a.length * 8);
}

test('FLAC, Ogg Vorbis, Opus and MP3 sounds are read as the Linux program reads them', async () => {
  const settings = { rate: '12', gain: '0', start: '64' };
  const page = await web.openPage(browser);
  for (const name of ['mono16.flac', 'stereo24.flac', 'voice.ogg', 'voice.opus', 'cbr.mp3',
    'vbr.mp3', 'mono48.mp3', 'cut.flac', 'cut.ogg']) {
    await makeSamples(page, [name], settings);
    const result = await web.control(page, name, 'article');
    const linux = consoleRun(name, settings);
    const report = await web.textOf(result, `WAV2DMC output for ${name}`);
    if (linux.status !== 0) {
      // Cut short: refused alike, with nothing to download.
      assert.equal(report, linux.stdout);
      assert.equal(await web.shown(result, `Download ${stem(name)}.dmc`), false);
      continue;
    }
    const dmc = await web.download(page, result, `Download ${stem(name)}.dmc`);
    const same = report === linux.stdout && dmc.bytes.equals(linux.dmc);
    console.log(`# ${name}: ${same ? 'the same bytes and report as Linux' : 'differs'}`);
    if (name.endsWith('.flac')) {
      assert.ok(same, `${name}: a lossless file must give the same bytes and report`);
    } else if (!same) {
      // A lossy decoder may round its last bits differently here: the
      // sample must be nearly all the same bits, and the ratio agree.
      const ratio = (text) => Number(text.match(/Signal-to-noise ratio: (-?[\d.]+)/)[1]);
      const bits = equalBits(dmc.bytes, linux.dmc);
      console.log(`# ${name}: ${(100 * bits).toFixed(2)}% of the bits equal`);
      assert.ok(bits >= 0.98, `${name}: ${bits}`);
      assert.ok(Math.abs(ratio(report) - ratio(linux.stdout)) < 0.05, report);
    }
  }
  await web.closePage(page);
});

test('sounds dropped on the panel are made like chosen ones', async () => {
  const page = await web.openPage(browser);
  const bytes = [...readFileSync(join(folder, 'tone.wav'))];
  // What a drop of a file from the desktop delivers: a DataTransfer with it.
  await (await web.control(page, 'Sounds to DPCM samples', 'region')).evaluate((panel, data) => {
    const transfer = new DataTransfer();
    transfer.items.add(new File([new Uint8Array(data)], 'tone.wav', { type: 'audio/wav' }));
    panel.dispatchEvent(new DragEvent('dragover', { dataTransfer: transfer, bubbles: true }));
    panel.dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true }));
  }, bytes);
  await web.press(page, 'Make samples');
  await web.settle(page);
  const console = consoleRun('tone.wav', { rate: '15', gain: '0', start: '64' });
  const result = await web.control(page, 'tone.wav', 'article');
  assert.equal(await web.textOf(result, 'WAV2DMC output for tone.wav'), console.stdout);
  assert.ok((await web.download(page, result, 'Download tone.dmc')).bytes.equals(console.dmc));
  await web.closePage(page);
});

test('a sound named like an option is made as the file it is', async () => {
  const name = '--help.wav';
  web.writeFiles(folder, { [name]: readFileSync(join(folder, 'tone.wav')) });
  const page = await web.openPage(browser);
  await makeSamples(page, [name]);
  const result = await web.control(page, name, 'article');
  const dmc = await web.download(page, result, 'Download --help.dmc');
  // The console program is given it as ./--help.wav, as the page does.
  const run = web.temporaryFolder();
  web.writeFiles(run, { [name]: readFileSync(join(folder, name)) });
  const console = web.runConsole('WAV2DMC', ['./--help.wav', './--help.dmc', '--rate', '15',
    '--gain', '0', '--start', '64'], run);
  assert.equal(console.status, 0, console.stdout);
  assert.ok(dmc.bytes.equals(readFileSync(join(run, '--help.dmc'))), 'the .dmc differs');
  await web.closePage(page);
});

test('a made sample goes into the bank', async () => {
  const page = await web.openPage(browser);
  await makeSamples(page, ['tone.wav']);
  await web.press(await web.control(page, 'tone.wav', 'article'), 'Add to bank');
  const list = await web.control(page, 'Samples in bank order');
  assert.deepEqual(await list.$$eval('li .name', (names) => names.map((n) => n.textContent)),
    ['tone.dmc']);
  const size = consoleRun('tone.wav', { rate: '15', gain: '0', start: '64' }).dmc.length;
  assert.match(await page.$eval('#bank-figures', (node) => node.textContent),
    new RegExp(`^${size} of 13568 bytes`));
  await web.closePage(page);
});

// What a result's "Refused" list says, each refusal of the run's JSON
// report in the page's words; none when the page shows no such list.
async function refusalsShown(result) {
  if ((await result.$$('aria/Refused')).length === 0) return [];
  return (await web.control(result, 'Refused')).$$eval('li', (items) => items.map((item) => item.textContent));
}

test('refused sounds show the program\'s message and offer no download', async () => {
  const settings = { rate: '15', gain: '0', start: '64' };
  // A sound longer than one start is cut to fit it now: what is refused
  // for its length is one longer than the program reads (27 s). Each
  // refusal is told of in the page's words, by its kind in the run's report.
  const unusable = 'it is not a sound WAV2DMC makes a sample of.';
  const tooLong = 'it does not fit: too long for the bank, or with no room around the start level.';
  const refused = [
    ['silent.wav', [`silent.wav: ${unusable}`]],
    ['longest.wav', [`longest.wav: ${tooLong}`]],
    ['noise.bin', [`noise.bin: ${unusable}`]],
  ];
  const page = await web.openPage(browser);
  for (const [name, refusals] of refused) {
    await makeSamples(page, [name], settings);
    const result = await web.control(page, name, 'article');
    const console = consoleRun(name, settings);
    assert.equal(console.status, 1);
    assert.equal(await web.textOf(result, `WAV2DMC output for ${name}`), console.stdout);
    assert.deepEqual(await refusalsShown(result), refusals);
    assert.equal(await web.shown(result, `Download ${stem(name)}.dmc`), false);
    // Said in words, in the panel's status, which a screen reader speaks.
    assert.equal(await page.$eval('#sound-status', (node) => node.getAttribute('role')), 'status');
    assert.equal(await page.$eval('#sound-status', (node) => node.textContent),
      `WAV2DMC refused ${name} (exit status 1): nothing was made. Its message is below.`);
  }
  // Settings out of range, or an end the counter cannot reach, are refused
  // by the program too, on its command line: before any report. The
  // program's text stays as it is; beside it, the page names the field each
  // option the run was given is here, as it does for a refusal the report
  // says other settings answer (what does not fit), and for no other.
  const fields = ['--rate is "DMC rate" here.', '--gain is "Gain (dB)" here.',
    '--start is "Start level" here.'];
  const wrongs = [
    [{ start: '128' }, fields, []],
    [{ end: '62' }, [...fields, '--end is "End level" here.'], []],
    [{ rate: '0', name: 'longest.wav' }, fields, [`longest.wav: ${tooLong}`]],
    [{ name: 'silent.wav' }, [], [`silent.wav: ${unusable}`]],
  ];
  for (const [wrong, notes, refusals] of wrongs) {
    const name = wrong.name || 'tone.wav';
    await makeSamples(page, [name], { ...settings, ...wrong });
    const console = consoleRun(name, { ...settings, ...wrong });
    assert.equal(console.status, 1);
    const result = await web.control(page, name, 'article');
    assert.equal(await web.textOf(result, `WAV2DMC output for ${name}`), console.stdout);
    const shownNotes = (await result.$$('aria/In this page')).length === 0 ? []
      : await (await web.control(result, 'In this page')).$$eval('li', (items) => items.map((item) => item.textContent));
    assert.deepEqual(shownNotes, notes, console.stdout);
    assert.deepEqual(await refusalsShown(result), refusals, console.stdout);
  }
  await web.closePage(page);
});
