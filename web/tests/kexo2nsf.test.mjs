// Save file to NSF in the page, against the console KEXO2NSF on the same
// files: the same output, byte for byte, and the same report; the program's
// own refusals with no download.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, writeFileSync, truncateSync } from 'node:fs';
import { join } from 'node:path';
import * as web from './browser.mjs';
import { readRules } from '../rules.mjs';
import { programText } from '../src/header_text.js';

const rules = readRules(join(import.meta.dirname, '..', '..', 'common', 'rules.h'));

let browser;
let folder;

before(async () => {
  folder = web.temporaryFolder();
  web.makeExamples(folder);
  writeFileSync(join(folder, 'short.sav'), Buffer.alloc(8191, 7));
  writeFileSync(join(folder, 'template-short.bin'), Buffer.alloc(32895, 1));
  browser = await web.launch();
});

after(async () => {
  await web.closeBrowser(browser);
});

const makeNsf = (page, files) => web.makeNsf(page, folder, files);

test('the page writes the console program\'s NSF and report, and shows the texts as stored', async () => {
  const cases = [
    ['Example Song', 'KEXO Tools', '(c) 2026'],
    // UTF-8 texts: exactly 31 bytes; over 31, with a character across the
    // 31st byte; over 31 in ASCII.
    ['Überschall – ドラムの歌', 'Ärger mit den Drums –ドラムの歌',
      'A copyright text that runs well past 31 bytes'],
    // Twenty "é" are 40 bytes, of which 30 are stored; a 4-byte emoji across
    // the 31st byte; two that end on it.
    ['é'.repeat(20), 'Drums of the week, vol. 1234 \u{1F941}', 'Drums of the week, vol. 12 \u{1F941}\u{1F941}'],
  ];
  const page = await web.openPage(browser);
  for (const texts of cases) {
    const shown = await makeNsf(page, { save: 'example.sav', texts });
    const console = web.runConsole('KEXO2NSF', ['example.sav', 'example.nsf', ...texts.map(programText)],
      folder);
    assert.equal(console.status, 0);
    assert.equal(shown, console.stdout);
    const nsf = await web.download(page, page, 'Download NSF');
    assert.equal(nsf.name, 'example.nsf');
    assert.ok(nsf.bytes.equals(readFileSync(join(folder, 'example.nsf'))), 'the NSF differs');
    // Each counter says how many bytes the NSF's header field holds and,
    // when the text was cut, the text it holds.
    for (const [i, label] of ['song-name', 'composer', 'copyright'].entries()) {
      const field = nsf.bytes.subarray(14 + 32 * i, 14 + 32 * (i + 1));
      const stored = field.subarray(0, field.indexOf(0));
      const given = Buffer.byteLength(programText(texts[i]));
      const count = await page.$eval(`#${label}-bytes`, (node) => node.textContent);
      assert.equal(count, stored.length === given ? `${given} of ${rules.headerTextLongest} bytes`
        : `${stored.length} of ${rules.headerTextLongest} bytes: ${given} given, stored as “${stored.toString('utf8')}”`);
    }
  }
  await web.screenshot(page, '#nsf-panel', 'kexo2nsf.png');
  await web.closePage(page);
});

test('refusals show the program\'s message and offer no download; the page stays usable', async () => {
  const texts = ['Song', 'Me', '2026'];
  const cases = [
    { save: 'short.sav' },
    { save: 'example.sav', template: 'template-short.bin' },
    { save: 'example.sav', template: null },
  ];
  const page = await web.openPage(browser);
  for (const c of cases) {
    const fresh = await web.openPage(browser);
    const shown = await makeNsf(fresh, { ...c, texts });
    // The console user has the same files under the program's fixed names.
    const run = web.temporaryFolder();
    web.writeFiles(run, { 'kexo.nes': readFileSync(join(folder, 'kexo.nes')),
      [c.save]: readFileSync(join(folder, c.save)) });
    if (c.template !== null)
      web.writeFiles(run, { 'ROZEZUZ.BIN': readFileSync(join(folder, c.template || 'ROZEZUZ.BIN')) });
    const stem = c.save.replace(/\.sav$/, '');
    const console = web.runConsole('KEXO2NSF', [c.save, `${stem}.nsf`, ...texts], run);
    assert.notEqual(console.status, 0);
    assert.equal(shown, console.stdout);
    assert.equal(await web.shown(fresh, 'Download NSF'), false);
    await web.closePage(fresh);
  }
  // A refusal, then a good run on the same page.
  await makeNsf(page, { save: 'short.sav', texts });
  assert.equal(await web.shown(page, 'Download NSF'), false);
  const shown = await makeNsf(page, { save: 'example.sav', texts });
  assert.match(shown, /example\.nsf/);
  assert.equal((await web.download(page, page, 'Download NSF')).bytes.length, 32896);
  assert.equal(await page.$eval('#nsf-status', (node) => node.textContent),
    'KEXO2NSF made example.nsf: "Download NSF" below.');
  // Then a bad save: the last good run's download goes, and the status says
  // that the program refused.
  await makeNsf(page, { save: 'short.sav', texts });
  assert.equal(await web.shown(page, 'Download NSF'), false);
  assert.equal(await page.$eval('#nsf-status', (node) => node.textContent),
    'Exit status 1: KEXO2NSF refused, nothing to download. Its message is below, with what to do ' +
    'in this page.');
  // Beside it, the page's note of what it gave the program.
  assert.deepEqual(await (await web.control(page, 'In this page')).$$eval('li',
    (items) => items.map((item) => item.textContent)), ['short.sav is 8191 bytes, not a save ' +
    'file\'s 8192: choose the song\'s uncompressed .SAV in "Save file (.SAV)".']);
  await web.closePage(page);
});

test('the tracker files can be remembered for the next visit, and forgotten', async () => {
  const texts = ['Song', 'Me', '2026'];
  const page = await web.openPage(browser);
  await web.choose(page, 'NSF template (ROZEZUZ.BIN)', join(folder, 'ROZEZUZ.BIN'));
  await web.choose(page, 'Tracker ROM (kexo.nes)', join(folder, 'kexo.nes'));
  await web.press(page, 'Remember them in this browser');
  await page.waitForFunction(() => document.querySelector('#remember-status').textContent ===
    'Remembered in this browser: ROZEZUZ.BIN, kexo.nes.');

  // The next visit: the files are there without choosing them again.
  const reopen = async () => {
    await page.reload();
    await page.waitForSelector('main:not([aria-busy])');
  };
  await reopen();
  await page.waitForFunction(() => document.querySelector('#remember-status').textContent ===
    'Remembered from your last visit.');
  assert.equal(await page.$eval('#rom-info', (node) => node.textContent), 'kexo.nes, 131088 bytes, remembered');
  let shown = await makeNsf(page, { save: 'example.sav', template: null, rom: null, texts });
  const console = web.runConsole('KEXO2NSF', ['example.sav', 'example.nsf', ...texts], folder);
  assert.equal(shown, console.stdout);
  assert.ok((await web.download(page, page, 'Download NSF')).bytes.equals(
    readFileSync(join(folder, 'example.nsf'))));

  // Forgotten: the next visit has none, and the program says what it misses.
  await web.press(page, 'Forget them');
  await page.waitForFunction(() =>
    document.querySelector('#remember-status').textContent.startsWith('Forgotten'));
  await reopen();
  assert.equal(await page.$eval('#template-info', (node) => node.textContent), '');
  assert.equal(await page.$eval('#remember', (node) => node.checked), false);
  shown = await makeNsf(page, { save: 'example.sav', template: null, rom: null, texts });
  const bare = web.temporaryFolder();
  web.writeFiles(bare, { 'example.sav': readFileSync(join(folder, 'example.sav')) });
  assert.equal(shown, web.runConsole('KEXO2NSF', ['example.sav', 'example.nsf', ...texts], bare).stdout);
  assert.equal(await web.shown(page, 'Download NSF'), false);
  await web.closePage(page);
});

test('a file of hundreds of megabytes is refused by the page before it is read', async () => {
  const huge = join(folder, 'huge.sav');
  writeFileSync(huge, '');
  truncateSync(huge, 300 * 1024 * 1024);
  const page = await web.openPage(browser);
  const shown = await makeNsf(page, { save: 'huge.sav', texts: ['a', 'b', 'c'] });
  assert.match(shown, /^huge\.sav is 314572800 bytes, too large for this page/);
  assert.equal(await web.shown(page, 'Download NSF'), false);
  await web.closePage(page);
});

test('the page declares that it loads nothing', async () => {
  const page = await web.openPage(browser);
  const policy = await page.$eval('meta[http-equiv="Content-Security-Policy"]',
    (meta) => meta.content);
  assert.match(policy, /^default-src 'none';/);
  assert.doesNotMatch(policy, /'unsafe-inline'|'unsafe-eval'|https?:|data:/);
  await web.closePage(page);
});
