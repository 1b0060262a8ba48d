// The NSF panel's player, as a user hears it: the NSF made in the page,
// or one chosen there, played as NSF2WAV renders it (the elapsed time moves,
// the sound queued on the page's audio clock is not silence and is rendered
// a few seconds ahead, not all at once), paused, another track chosen; a
// track that the player stops, and a file that is no NSF, said in the
// page's words with the player's; "Make WAV" against the console NSF2WAV on
// the same NSF, byte for byte. And how fast the page renders.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import * as web from './browser.mjs';

const RATE = 44100;
const browserName = () => (web.firefox ? 'Firefox' : 'Chromium');

let browser;
let folder;

// An NSF of our own, three tracks of a pulse tone at 440, 658 and 880 Hz.
// Tracks 1 and 2 fall silent after 120 frames (2 s); track 3 runs into a
// KIL opcode ($02, at $804E) after 90 frames (1.5 s), which stops the track.
function tonesNsf() {
  const header = Buffer.alloc(128);
  header.write('NESM\x1a', 0, 'latin1');
  header[5] = 1;
  header[6] = 3; // tracks
  header[7] = 1; // the first one to play
  header.writeUInt16LE(0x8000, 8); // load
  header.writeUInt16LE(0x8000, 10); // init
  header.writeUInt16LE(0x8040, 12); // play
  header.write('Tones', 0x0e);
  header.write('The tests', 0x2e);
  header.write('2026', 0x4e);
  header.writeUInt16LE(16639, 0x6e); // NTSC: 60.1 calls a second
  header.writeUInt16LE(19997, 0x78);
  const code = Buffer.alloc(0x60, 0xea);
  const put = (address, bytes) => Buffer.from(bytes).copy(code, address - 0x8000);
  put(0x8000, [
    0xaa, // TAX: the track's index
    0x86, 0x00, // STX $00
    0xa9, 0x0f, 0x8d, 0x15, 0x40, // the channels on
    0xa9, 0xbf, 0x8d, 0x00, 0x40, // pulse 1: duty 50 %, held, constant volume 15
    0xa9, 0x08, 0x8d, 0x01, 0x40, // no sweep
    0xbd, 0x30, 0x80, 0x8d, 0x02, 0x40, // the period's low byte from the table, by track
    0xa9, 0x08, 0x8d, 0x03, 0x40, // its high byte 0, a length load
    0x60, // RTS
  ]);
  put(0x8030, [0xfd, 0xa9, 0x7e]);
  put(0x8040, [
    0xe6, 0x01, // INC $01: frames played
    0xa5, 0x00, 0xc9, 0x02, 0xd0, 0x07, // not track 3: on to $804F
    0xa5, 0x01, 0xc9, 0x5a, 0xd0, 0x01, // track 3 before frame 90: on
    0x02, // KIL
    0xa5, 0x01, 0xc9, 0x78, 0xd0, 0x05, // frame 120: the channels off
    0xa9, 0x00, 0x8d, 0x15, 0x40,
    0x60, // RTS
  ]);
  return Buffer.concat([header, code]);
}

before(async () => {
  folder = web.temporaryFolder();
  web.makeExamples(folder);
  writeFileSync(join(folder, 'tones.nsf'), tonesNsf());
  writeFileSync(join(folder, 'notes.bin'), Buffer.from([0x00, 0x13, 0x37, 0xfe, 0x01, 0x99, 0x42, 0x07]));
  browser = await web.launch();
});

after(async () => {
  await web.closeBrowser(browser);
});

// Run in the page before its own script: keeps count of the sound the page
// queues on its audio clock (each chunk's length and loudest sample), as a
// meter on the audio graph would.
function meterQueuedSound() {
  window.queuedSound = { chunks: 0, samples: 0, peak: 0 };
  const start = AudioBufferSourceNode.prototype.start;
  AudioBufferSourceNode.prototype.start = function (...args) {
    const samples = this.buffer.getChannelData(0);
    let peak = 0;
    for (const value of samples) peak = Math.max(peak, Math.abs(value));
    window.queuedSound.chunks += 1;
    window.queuedSound.samples += samples.length;
    window.queuedSound.peak = Math.max(window.queuedSound.peak, peak);
    return start.apply(this, args);
  };
}

// Headless Firefox on a machine without a sound card does not start an
// AudioContext's output: played into ALSA's null device, the context mostly
// stays "suspended" at time 0 however often it is resumed, and when it does
// start, its clock runs a hundred times faster than real time, since the
// null device takes sound as fast as it is given. There the context's clock
// is paced by the page's own clock (performance.now), from resume() to
// suspend(), so that the player's queue is tested against real time: its
// chunks are queued and metered as they are in Chromium, which plays them
// into its own stand-in output on its own clock.
function pacedAudioClock() {
  const Real = window.AudioContext;
  window.AudioContext = class extends Real {
    #since = null;
    #base = 0;
    get currentTime() {
      return this.#base + (this.#since === null ? 0 : (performance.now() - this.#since) / 1000);
    }
    get state() { return this.#since === null ? 'suspended' : 'running'; }
    async resume() { if (this.#since === null) this.#since = performance.now(); }
    async suspend() {
      this.#base = this.currentTime;
      this.#since = null;
    }
  };
}

// What runs in the page before its own script, as a script's text.
const beforeThePage = [meterQueuedSound, ...(web.firefox ? [pacedAudioClock] : [])]
  .map((run) => `(${run})();`).join('\n');

const queuedSound = (page) => page.evaluate(() => ({ ...window.queuedSound }));
const textOfId = (page, id) => page.$eval(`#${id}`, (node) => node.textContent);

const playerOf = (page) => web.control(page, 'Hear the NSF', 'group');

// The elapsed time as shown, in seconds.
async function elapsed(player) {
  const text = await web.textOf(player, 'Elapsed time', 'timer');
  const [, minutes, seconds] = /^(\d+):(\d\d)$/.exec(text);
  return Number(minutes) * 60 + Number(seconds);
}

async function waitFor(what, condition, seconds = web.patience / 1000) {
  const deadline = Date.now() + seconds * 1000;
  for (;;) {
    const value = await condition();
    if (value) return value;
    assert.ok(Date.now() < deadline, `waited ${seconds} s for ${what}`);
    await new Promise((done) => setTimeout(done, 100));
  }
}

const buttonText = async (player, name) => (await web.control(player, name, 'button'))
  .evaluate((node) => node.textContent);

async function chooseTrack(page, player, track) {
  const chooser = await web.control(player, 'Track', 'combobox');
  await chooser.select(String(track));
}

test('the page plays the NSF it made as it renders it: Play, Pause, another track; its WAV is NSF2WAV\'s', async (t) => {
  const page = await web.openPage(browser, { before: beforeThePage });
  const texts = ['Example Song', 'KEXO Tools', '(c) 2026'];
  await web.makeNsf(page, folder, { save: 'example.sav', texts });
  assert.equal(web.runConsole('KEXO2NSF', ['example.sav', 'example.nsf', ...texts], folder).status, 0);
  const nsf = readFileSync(join(folder, 'example.nsf'));
  const [trackCount, startingTrack] = [nsf[6], nsf[7]];
  const player = await playerOf(page);
  assert.equal(await textOfId(page, 'nsf-song'), 'example.nsf: "Example Song", by KEXO Tools, ' +
    `(c) 2026; ${trackCount} tracks. Made above.`);
  const chooser = await web.control(player, 'Track', 'combobox');
  assert.deepEqual(await chooser.evaluate((node) => [node.value, node.options.length]),
    [String(startingTrack), trackCount]);
  assert.equal(await elapsed(player), 0);

  // Play: the time moves, and what is queued is sound, rendered ahead of
  // the playing position by a few seconds, not the whole song at once.
  await web.press(player, 'Play');
  assert.equal(await buttonText(player, 'Pause'), 'Pause');
  await waitFor('2 s to play', async () => (await elapsed(player)) >= 2);
  const playing = await queuedSound(page);
  const at = await elapsed(player);
  assert.ok(playing.peak > 0.01, `the sound queued is silence: ${JSON.stringify(playing)}`);
  const ahead = playing.samples / RATE - at;
  assert.ok(ahead >= 0 && ahead < 5, `queued ${playing.samples / RATE} s at ${at} s`);
  assert.equal(await textOfId(page, 'nsf-play-status'), `Playing track ${startingTrack} of ${trackCount}.`);

  // Pause: the time and the queue stand still; Play goes on from there.
  await web.press(player, 'Pause');
  assert.equal(await buttonText(player, 'Play'), 'Play');
  const pausedAt = await elapsed(player);
  assert.equal(await textOfId(page, 'nsf-play-status'),
    `Paused at 0:${String(pausedAt).padStart(2, '0')} of track ${startingTrack}.`);
  const paused = await queuedSound(page);
  await new Promise((done) => setTimeout(done, 1500));
  assert.equal(await elapsed(player), pausedAt);
  assert.deepEqual(await queuedSound(page), paused);
  await web.press(player, 'Play');
  await waitFor('the time to go on', async () => (await elapsed(player)) > pausedAt);
  assert.ok((await queuedSound(page)).samples > paused.samples);

  // Another track, chosen while one plays: it plays at once, from its start
  // (well before where the last one was, on a machine however busy).
  const switchedAt = pausedAt + 4;
  await waitFor('the track to play on', async () => (await elapsed(player)) >= switchedAt);
  const track = startingTrack === trackCount ? 1 : trackCount;
  await chooseTrack(page, player, track);
  assert.ok((await elapsed(player)) < switchedAt - 2);
  assert.equal(await textOfId(page, 'nsf-play-status'), `Playing track ${track} of ${trackCount}.`);
  await waitFor('the new track to play', async () => (await elapsed(player)) >= 1);
  assert.equal(await buttonText(player, 'Pause'), 'Pause');
  await web.press(player, 'Pause');

  // The WAV of the track chosen, 20 s of it: NSF2WAV's run in the page is
  // the console's.
  const args = ['example.nsf', 'example.wav', '--track', String(track), '--seconds', '20'];
  await web.typeInto(page, 'WAV length (seconds)', '20');
  const started = Date.now();
  await web.press(player, 'Make WAV');
  await web.settle(page);
  const seconds = (Date.now() - started) / 1000;
  const console = web.runConsole('NSF2WAV', args, folder);
  assert.equal(console.status, 0);
  assert.equal(await web.textOf(player, 'NSF2WAV output', 'status'), console.stdout);
  assert.equal(await textOfId(page, 'wav-command'), `NSF2WAV ${args.join(' ')}`);
  const wav = await web.download(page, player, 'Download WAV');
  assert.equal(wav.name, 'example.wav');
  assert.ok(wav.bytes.equals(readFileSync(join(folder, 'example.wav'))), 'the WAV differs');
  for (const [width, suffix] of [[1280, 'desktop'], [390, '390']]) {
    await page.setViewport({ width, height: 900 });
    await web.screenshot(page, '#nsf-panel', `nsf-player-${suffix}.png`);
  }
  const rendered = (wav.bytes.length - 44) / 2 / RATE;
  t.diagnostic(`Make WAV in ${browserName()}: ${rendered.toFixed(1)} s of track ${track} in ` +
    `${seconds.toFixed(2)} s, ${(rendered / seconds).toFixed(1)} s of sound a second, the run and download included`);
  await web.closePage(page);
});

test('a chosen NSF plays; a track the player stops says so; a file that is no NSF is refused', async () => {
  const page = await web.openPage(browser, { before: beforeThePage });
  const player = await playerOf(page);
  await web.choose(player, 'NSF to play', join(folder, 'tones.nsf'));
  await waitFor('the NSF to open', async () => (await textOfId(page, 'nsf-song')).startsWith('tones.nsf'));
  assert.equal(await textOfId(page, 'nsf-song'),
    'tones.nsf: "Tones", by The tests, 2026; 3 tracks. Chosen here.');

  // Track 3 runs into an opcode the CPU does not run, 1.5 s in: the track
  // stops there, in the page's words and the player's, which are the ones
  // NSF2WAV prints for it.
  await chooseTrack(page, player, 3);
  await web.press(player, 'Play');
  const status = await waitFor('the track to stop', async () => {
    const text = await textOfId(page, 'nsf-play-status');
    return text.startsWith('Track 3 stopped') && text;
  });
  const [, at, reason] = /^Track 3 stopped at (\d:\d\d): the player could not go on with it\. The player says: (.+)$/s
    .exec(status) || assert.fail(status);
  assert.equal(at, '0:01');
  assert.equal(await buttonText(player, 'Play'), 'Play');
  const stopped = web.runConsole('NSF2WAV', ['tones.nsf', 'tones.wav', '--track', '3'], folder);
  // NSF2WAV keeps what played and says why on its Rendered line, wrapped.
  assert.ok(stopped.stdout.replace(/\s+/g, ' ').includes(`until its program stopped the console: ${reason}`),
    `NSF2WAV says:\n${stopped.stdout}\nthe page: ${reason}`);
  const heard = await queuedSound(page);
  assert.ok(heard.peak > 0.01 && Math.abs(heard.samples / RATE - 1.5) < 0.1, JSON.stringify(heard));

  // Track 1: a tone for 2 s, then silence, which ends NSF2WAV's WAV.
  await chooseTrack(page, player, 1);
  await web.press(player, 'Make WAV');
  await web.settle(page);
  const console = web.runConsole('NSF2WAV', ['tones.nsf', 'tones.wav', '--track', '1'], folder);
  assert.equal(await web.textOf(player, 'NSF2WAV output', 'status'), console.stdout);
  assert.ok((await web.download(page, player, 'Download WAV')).bytes.equals(
    readFileSync(join(folder, 'tones.wav'))), 'the WAV differs');

  // The WAV was made of track 1 and its length: another track, or another
  // length, and it goes with its run's output.
  await chooseTrack(page, player, 2);
  assert.equal(await web.shown(player, 'Download WAV'), false, 'track 1\'s WAV after track 2 was chosen');
  assert.equal(await page.$eval('#wav-run', (node) => node.hidden), true);
  await web.press(player, 'Make WAV');
  await web.settle(page);
  assert.ok(await web.shown(player, 'Download WAV'));
  await web.typeInto(page, 'WAV length (seconds)', '1');
  assert.equal(await web.shown(player, 'Download WAV'), false, 'the WAV after its length changed');

  // A file of no kind the page knows, which is no NSF: refused, in the
  // page's words and the player's; nothing to play, no WAV to make, and the
  // last one's download goes.
  await web.choose(player, 'NSF to play', join(folder, 'notes.bin'));
  const refusal = await waitFor('the refusal', async () => {
    const text = await textOfId(page, 'nsf-song');
    return text.startsWith('notes.bin') && text;
  });
  const [, said] = /^notes\.bin is not an NSF that this player can play, so nothing plays\. The player says: (.+)$/s
    .exec(refusal) || assert.fail(refusal);
  const refused = web.runConsole('NSF2WAV', ['notes.bin', 'notes.wav'], folder);
  assert.equal(refused.status, 1);
  assert.ok(refused.stdout.includes(said), `NSF2WAV says:\n${refused.stdout}\nthe page: ${said}`);
  for (const name of ['Play', 'Make WAV'])
    assert.equal(await (await web.control(player, name, 'button')).evaluate((node) => node.disabled), true);
  assert.equal(await web.shown(player, 'Download WAV'), false);
  await web.closePage(page);
});

// Run in the page before its own script: a browser whose sound output
// never starts. Its audio clock's resume() never returns, and a sound's
// play() never starts it.
function soundThatNeverStarts() {
  window.AudioContext = class extends window.AudioContext {
    get state() { return 'suspended'; }
    resume() { return new Promise(() => {}); }
    async suspend() {}
  };
  HTMLMediaElement.prototype.play = () => new Promise(() => {});
}

test('sound output that has not started after a few seconds says so, and what to try', async () => {
  const page = await web.openPage(browser, { before: `(${soundThatNeverStarts})();` });
  const player = await playerOf(page);
  await web.choose(player, 'NSF to play', join(folder, 'tones.nsf'));
  await waitFor('the NSF to open', async () => (await textOfId(page, 'nsf-song')).startsWith('tones.nsf'));
  await web.press(player, 'Play');
  assert.equal(await textOfId(page, 'nsf-play-status'), 'Starting this browser\'s sound output…');
  const notStarted = 'This browser\'s sound output has not started after 4 seconds, so nothing is ' +
    'heard yet. Try: Pause and Play again; check that this tab is not muted and that the computer ' +
    'has a sound output that is on and not held by another program; or reload the page. ';
  await waitFor('the page to say the sound has not started', async () =>
    (await textOfId(page, 'nsf-play-status')).startsWith('This browser'));
  assert.equal(await textOfId(page, 'nsf-play-status'), notStarted + '"Make WAV" below makes the ' +
    'track as a WAV file, to hear in another player.');
  await page.setViewport({ width: 390, height: 900 });
  await web.screenshot(page, '#nsf-player', 'sound-not-started-390.png');
  await web.press(player, 'Pause');
  assert.equal(await textOfId(page, 'nsf-play-status'), 'Paused at 0:00 of track 1.');

  // A sound of the sound panel, whose player says so beside its button.
  await web.choose(page, 'Sound files', join(folder, 'tone.wav'));
  await page.waitForFunction(() => document.getElementById('sound-info').textContent !== '');
  await web.press(page, 'Make samples');
  await web.settle(page);
  const original = await web.control(page, 'Play Original', 'button');
  await original.click();
  const note = await waitFor('the sound panel to say the sound has not started', async () => {
    const text = await original.evaluate((button) => button.parentElement.querySelector('.info').textContent);
    return text.startsWith('This browser') && text;
  });
  // "Original" is the sound as it was chosen: the file itself.
  assert.equal(note, notStarted + 'It is the file you chose, to hear in another player.');
  await web.closePage(page);
});

test('the page renders a minute of the tune far faster than it plays', async (t) => {
  const page = await web.openPage(browser);
  // The NSF the page makes from the examples: the template's player, which
  // loops a DPCM sample.
  const texts = ['Example Song', 'KEXO Tools', '(c) 2026'];
  web.runConsole('KEXO2NSF', ['example.sav', 'example.nsf', ...texts], folder);
  const nsf = readFileSync(join(folder, 'example.nsf')).toString('base64');
  // NSF2WAV's module, started as the page starts it, its player driven as
  // the page's player drives it.
  const measured = await page.evaluate(async (base64) => {
    const decode = (text) => Uint8Array.from(atob(text.trim()), (c) => c.charCodeAt(0));
    const compiled = await WebAssembly.compile(decode(document.getElementById('wasm-NSF2WAV').textContent));
    const module = await window.create_nsf2wav({
      instantiateWasm(imports, receive) {
        WebAssembly.instantiate(compiled, imports).then((instance) => receive(instance, compiled));
        return {};
      },
    });
    const bytes = decode(base64);
    module.HEAPU8.set(bytes, module._nsf_file_buffer(bytes.length));
    if (!module._nsf_open()) return null;
    module._nsf_sample_buffer(8192);
    // The fastest of three runs of the minute from the track's start: the
    // machine is shared with the other tests and builds.
    let fastest = null;
    for (let run = 0; run < 3; ++run) {
      if (!module._nsf_start_track(1)) return null;
      const begun = performance.now();
      let samples = 0;
      while (samples < 60 * 44100) {
        const count = module._nsf_render();
        if (count === 0) break;
        samples += count;
      }
      const milliseconds = performance.now() - begun;
      if (!fastest || milliseconds < fastest.milliseconds) fastest = { samples, milliseconds };
    }
    return fastest;
  }, nsf);
  assert.ok(measured && measured.samples >= 60 * RATE, JSON.stringify(measured));
  const speed = measured.samples / RATE / (measured.milliseconds / 1000);
  t.diagnostic(`render speed in ${browserName()}: 60 s of the example NSF in ` +
    `${(measured.milliseconds / 1000).toFixed(2)} s, ${speed.toFixed(1)} s of sound a second`);
  // At least five times as fast as it plays, even on a machine that the
  // test run shares with other builds.
  assert.ok(speed > 5, `${speed.toFixed(1)} s of sound a second`);
  await web.closePage(page);
});
