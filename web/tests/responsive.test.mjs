// The page while a program runs: the programs run in a worker, so that a
// kit of eight sounds, a rate for each sample, is made while the song
// plays on without a gap and the page answers what is typed meanwhile (the
// longest time it did not is measured); and a run can be cancelled, after
// which the next one is the console's. The screenshot of the page during
// the kit's run, at 390 px, is taken here.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { copyFileSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import * as web from './browser.mjs';

let browser;
let folder;
const KIT = ['kick.wav', 'snare.wav', 'hat.wav', 'tom.wav', 'tone.wav', 'blip.wav', 'kick2.wav', 'hat2.wav'];

before(async () => {
  folder = web.temporaryFolder();
  web.makeExamples(folder); // kexo.nes, ROZEZUZ.BIN, example.sav, tone.wav, blip.wav, the drums
  copyFileSync(join(folder, 'kick.wav'), join(folder, 'kick2.wav'));
  copyFileSync(join(folder, 'hat.wav'), join(folder, 'hat2.wav'));
  assert.equal(web.runConsole('KEXO2NSF', ['example.sav', 'example.nsf', 'Song', 'Me', '2026'], folder)
    .status, 0);
  browser = await web.launch();
});

after(async () => {
  await web.closeBrowser(browser);
});

// Run in the page before its own script: keeps each chunk the player
// queues on the audio clock (when it starts and how long it lasts), and
// the longest time the page's own thread did not run a timer due every
// 10 ms (in which it answers no input either), from when it is reset.
// Firefox's headless sound output does not start on a machine without a
// sound card: there the audio clock is paced by the page's own clock, as in
// the player's tests.
function meters(pacedClock) {
  window.queued = [];
  const start = AudioBufferSourceNode.prototype.start;
  AudioBufferSourceNode.prototype.start = function (when, ...rest) {
    window.queued.push([when, this.buffer.duration]);
    return start.call(this, when, ...rest);
  };
  window.longestStall = 0;
  let last = performance.now();
  setInterval(() => {
    const now = performance.now();
    window.longestStall = Math.max(window.longestStall, now - last);
    last = now;
  }, 10);
  if (!pacedClock) return;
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

const textOfId = (page, id) => page.$eval(`#${id}`, (node) => node.textContent);
const running = (page) => page.$eval('#make-samples', (button) => button.dataset.running === 'yes');

test('a kit is made while the song plays on without a gap, and the page answers meanwhile', async (t) => {
  const page = await web.openPage(browser, { before: `(${meters})(${web.firefox});` });
  await page.setViewport({ width: 390, height: 900 });
  await web.makeNsf(page, folder, { save: 'example.sav', texts: ['Song', 'Me', '2026'] });
  const player = await web.control(page, 'Hear the NSF', 'group');
  await web.press(player, 'Play');
  await page.waitForFunction(() => document.getElementById('nsf-play-status').textContent.startsWith('Playing'));

  await web.choose(page, 'Sound files', KIT.map((name) => join(folder, name)));
  await web.soundGainFieldsShown(page, KIT.length);
  await web.press(page, 'A rate for each sample');
  await page.evaluate(() => { window.longestStall = 0; });
  const started = Date.now();
  await web.press(page, 'Make samples');
  // While the program runs, what is typed is shown at once.
  assert.ok(await running(page), 'the kit was made before anything could be typed');
  // One key, so that a loaded machine's typing does not outlast the run.
  await web.typeInto(page, 'Song name', 'T');
  const bytes = await textOfId(page, 'song-name-bytes');
  const stillRunning = await running(page);
  await web.screenshot(page, '#sound-panel', 'kit-run-390.png');
  await web.settle(page);
  const seconds = (Date.now() - started) / 1000;
  assert.equal(await textOfId(page, 'sound-status'), `WAV2DMC made the kit: ${KIT.length} samples and kit.txt.`);
  assert.equal(bytes, '1 of 31 bytes');
  assert.ok(stillRunning, 'the run ended before what was typed was shown: nothing was measured');
  const stall = await page.evaluate(() => window.longestStall);
  t.diagnostic(`${web.firefox ? 'Firefox' : 'Chromium'}: the kit's run took ${seconds.toFixed(2)} s; ` +
    `the page's longest time without answering meanwhile: ${stall.toFixed(0)} ms`);
  // On the page's own thread the run would hold it for the whole run; here
  // only drawing the results takes it a while, a sample at a time.
  assert.ok(stall < seconds * 1000 / 2, `the page did not answer for ${stall.toFixed(0)} ms of the ` +
    `run's ${seconds.toFixed(2)} s`);

  // The song played on: each chunk starts where the last one ended.
  const queued = await page.evaluate(() => window.queued);
  assert.ok(queued.length > 10, JSON.stringify(queued.length));
  const gaps = queued.slice(1).map(([when], i) => when - (queued[i][0] + queued[i][1]));
  assert.ok(gaps.every((gap) => Math.abs(gap) < 1e-3), `the song had a gap: ${Math.max(...gaps).toFixed(3)} s`);
  assert.match(await textOfId(page, 'nsf-play-status'), /^Playing track/);
  await web.press(player, 'Pause');

  // Its samples are the console's.
  const run = web.temporaryFolder();
  for (const name of KIT) copyFileSync(join(folder, name), join(run, name));
  const console = web.runConsole('WAV2DMC', ['--out-dir', 'kit', '--list', 'kit.txt', '--previews',
    '--references', '--report-json', 'report.json', '--fit-each', '--gain', '0', '--start', '64', ...KIT], run);
  assert.equal(console.status, 0);
  const kit = await web.control(page, `Kit of ${KIT.length} sounds`, 'article');
  assert.ok((await web.download(page, kit, 'Download kit.txt')).bytes.equals(readFileSync(join(run, 'kit.txt'))));
  await web.closePage(page);
});

test('a run can be cancelled; it offers nothing, and the next run is the console\'s', async () => {
  const page = await web.openPage(browser);
  const player = await web.control(page, 'Hear the NSF', 'group');
  await web.choose(player, 'NSF to play', join(folder, 'example.nsf'));
  await page.waitForFunction(() => document.getElementById('nsf-song').textContent.startsWith('example.nsf'));
  // A long WAV, cancelled as it is made.
  await web.typeInto(page, 'WAV length (seconds)', '3600');
  await web.press(player, 'Make WAV');
  await page.waitForFunction(() => document.getElementById('wav-status').textContent === 'Making the WAV…');
  await web.press(player, 'Cancel');
  await web.settle(page);
  assert.equal(await textOfId(page, 'wav-status'), 'Cancelled: the program was stopped, and nothing was made.');
  assert.equal(await web.shown(player, 'Download WAV'), false);
  assert.equal(await web.shown(player, 'Cancel'), false);
  // The next run: the console's WAV.
  await web.typeInto(page, 'WAV length (seconds)', '2');
  await web.press(player, 'Make WAV');
  await web.settle(page);
  const track = readFileSync(join(folder, 'example.nsf'))[7]; // the NSF's starting track
  const args = ['example.nsf', 'example.wav', '--track', String(track), '--seconds', '2'];
  const console = web.runConsole('NSF2WAV', args, folder);
  assert.equal(await web.textOf(player, 'NSF2WAV output', 'status'), console.stdout);
  assert.ok((await web.download(page, player, 'Download WAV')).bytes.equals(
    readFileSync(join(folder, 'example.wav'))), 'the WAV differs');
  await web.closePage(page);
});
