// The web page's figures: page load to ready (the programs compiled), WAV2DMC
// in the page against the console WAV2DMC on the same 3-second sound, and a
// kit of five 1-second sounds (each timed in turns, in one run, from the
// button to the result shown and from the process's start to its exit), and
// the page's size with what takes the room. Prints a table; asserts nothing.
import { spawnSync } from 'node:child_process';
import { readFileSync, statSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import * as web from '../web/tests/browser.mjs';
import { wav, tone } from '../web/tests/sounds.mjs';

const runs = Number(process.env.BENCH_RUNS || 11);
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

const folder = web.temporaryFolder();
// A 3-second plucked chord at 48 kHz, decaying.
const rate = 48000;
const samples = tone(3, rate, [[196, 9000], [247, 6000], [294, 5000]])
  .map((value, i) => Math.round(value * Math.exp(-i / rate)));
writeFileSync(join(folder, 'pluck.wav'), wav(samples, rate));

const browser = await web.launch();
const ready = [];
const readyInPage = [];
for (let i = 0; i < runs; ++i) {
  const page = await web.openPage(browser);
  ready.push(page.readyAfter);
  // The page's own clock: from the start of its navigation.
  readyInPage.push(await page.evaluate(() => performance.now()));
  await web.closePage(page);
}

const page = await web.openPage(browser);
await web.choose(page, 'Sound files', join(folder, 'pluck.wav'));
const inPage = [];
const onConsole = [];
for (let i = 0; i < runs; ++i) {
  let started = performance.now();
  await web.press(page, 'Make samples');
  await web.settle(page);
  inPage.push(performance.now() - started);
  started = performance.now();
  spawnSync(join(web.programs, 'WAV2DMC'),
    ['pluck.wav', 'pluck.dmc', '--rate', '15', '--gain', '0', '--start', '64', '--preview', 'pluck-preview.wav',
      '--reference', 'pluck-reference.wav'],
    { cwd: folder });
  onConsole.push(performance.now() - started);
}
await web.closePage(page);

// A kit of five 1-second sounds at 44.1 kHz, as the page runs it.
const kitNames = [110, 165, 220, 330, 440].map((hz) => {
  const name = `kit-${hz}.wav`;
  writeFileSync(join(folder, name), wav(tone(1, 44100, [[hz, 12000], [hz * 3, 4000]]), 44100));
  return name;
});
const kitPage = await web.openPage(browser);
await web.choose(kitPage, 'Sound files', kitNames.map((name) => join(folder, name)));
const kitInPage = [];
const kitOnConsole = [];
for (let i = 0; i < runs; ++i) {
  let started = performance.now();
  await web.press(kitPage, 'Make samples');
  await web.settle(kitPage);
  kitInPage.push(performance.now() - started);
  started = performance.now();
  spawnSync(join(web.programs, 'WAV2DMC'),
    ['--out-dir', 'kit', '--list', 'kit.txt', '--previews', '--references', '--rate', '15', '--gain', '0',
      '--start', '64', ...kitNames], { cwd: folder });
  kitOnConsole.push(performance.now() - started);
}
await web.closePage(kitPage);
await web.closeBrowser(browser);

const html = readFileSync(web.pagePath, 'utf8');
const block = (program) => {
  const match = html.match(new RegExp(`<script type="application/octet-stream" id="wasm-${program}">([^<]*)</script>`));
  return match ? match[0].length : 0;
};
const wasmSize = (program) => statSync(join(web.pagePath, '..', `${program}.wasm`)).size;
const scripts = [...html.matchAll(/<script>([\s\S]*?)<\/script>/g)].map((m) => m[1].length);
const licenses = (html.match(/<pre>[\s\S]*?<\/pre>/g) || []).reduce((sum, text) => sum + text.length, 0);

const ms = (value) => value.toFixed(1);
console.log('| figure | value |');
console.log('|---|---|');
console.log(`| page load to ready, from the test's goto (median of ${runs}) | ${ms(median(ready))} ms |`);
console.log(`| page load to ready, the page's own clock (median of ${runs}) | ${ms(median(readyInPage))} ms |`);
console.log(`| WAV2DMC in the page, 3 s sound at 48 kHz to rate 15 (median of ${runs}) | ${ms(median(inPage))} ms |`);
console.log(`| console WAV2DMC, the same sound and options (median of ${runs}) | ${ms(median(onConsole))} ms |`);
console.log(`| ratio, page to console | ${(median(inPage) / median(onConsole)).toFixed(2)} |`);
console.log(`| a kit of five 1-second sounds in the page, with previews (median of ${runs}) | ${ms(median(kitInPage))} ms |`);
console.log(`| console WAV2DMC, the same kit (median of ${runs}) | ${ms(median(kitOnConsole))} ms |`);
console.log(`| ratio, page to console | ${(median(kitInPage) / median(kitOnConsole)).toFixed(2)} |`);
console.log(`| page size | ${statSync(web.pagePath).size} bytes |`);
for (const program of ['WAV2DMC', 'KEXO2NSF', 'DCM2KEXO']) {
  console.log(`| of which ${program}'s WebAssembly (${wasmSize(program)} bytes, as base64) | ${block(program)} bytes |`);
}
console.log(`| of which the scripts (Emscripten's three loaders and the page's own) | ${scripts.reduce((a, b) => a + b, 0)} bytes |`);
console.log(`| of which the libraries' license texts | ${licenses} bytes |`);
