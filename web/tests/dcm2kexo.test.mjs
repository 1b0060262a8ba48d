// Sample bank to ROM in the page, against the console DCM2KEXO with the same
// samples listed in the same order: the same report and the same patched ROM,
// byte for byte; the bank's order, removal and padding as the user sets them;
// the program's own refusals with no download.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import * as web from './browser.mjs';

let browser;
let folder;

// A sample of `size` bytes whose content tells it from the others.
function sample(size, seed) {
  return Buffer.from(Array.from({ length: size }, (_, i) => (i * 7 + seed * 31) & 0xff));
}

const longName = 'n'.repeat(126) + '.dmc'; // 130 bytes: more than a list line carries

before(async () => {
  folder = web.temporaryFolder();
  web.makeExamples(folder);
  web.writeFiles(folder, {
    'a.dmc': sample(512, 1), 'b.dmc': sample(200, 2), 'c.dmc': sample(1000, 3),
    'd.dmc': sample(64, 4), 'half.dmc': sample(6784, 5), 'half-plus.dmc': sample(6785, 6),
    'tiny.dmc': sample(64, 7), [longName]: sample(128, 8),
  });
  browser = await web.launch();
});

after(async () => {
  await web.closeBrowser(browser);
});

// The console user's run: the samples (name and bytes) listed in order.
function consolePatch(samples) {
  const run = web.temporaryFolder();
  web.writeFiles(run, { 'kexo.nes': readFileSync(join(folder, 'kexo.nes')) });
  for (const [name, bytes] of samples) writeFileSync(join(run, name), bytes);
  writeFileSync(join(run, 'samples.txt'), samples.map(([name]) => name + '\n').join(''));
  const result = web.runConsole('DCM2KEXO', ['samples.txt', 'kexo-new.nes'], run);
  return { ...result, rom: result.status === 0 ? readFileSync(join(run, 'kexo-new.nes')) : null };
}

const fixture = (name) => [name, readFileSync(join(folder, name))];

async function openBank() {
  const page = await web.openPage(browser);
  await web.choose(page, 'Tracker ROM (kexo.nes)', join(folder, 'kexo.nes'));
  return page;
}

// Waits until the bank holds the samples chosen besides those it held.
async function addSamples(page, names) {
  const held = await page.$$eval('#bank-list li', (items) => items.length);
  await web.choose(page, 'Sample files (.dmc)', names.map((name) => join(folder, name)));
  await page.waitForFunction((count) => document.querySelectorAll('#bank-list li').length >= count,
    {}, held + names.length);
}

// The bank as the page lists it: each item's name.
async function bankNames(page) {
  const list = await web.control(page, 'Samples in bank order');
  return list.$$eval('li .name', (names) => names.map((name) => name.textContent));
}

async function item(page, name) {
  const list = await web.control(page, 'Samples in bank order');
  for (const entry of await list.$$('li')) {
    if (await entry.$eval('.name', (node, wanted) => node.textContent === wanted, name)) return entry;
  }
  assert.fail(`no sample ${name} in the bank`);
}

async function patch(page) {
  await web.press(page, 'Patch ROM');
  await web.settle(page);
  return web.textOf(page, 'DCM2KEXO output', 'status');
}

async function figures(page) {
  return page.$eval('#bank-figures', (node) => node.textContent.replace(/\s+/g, ' ').trim());
}

test('a bank of several samples, chosen in two goes, patches as the console program does', async () => {
  const page = await openBank();
  await addSamples(page, ['a.dmc', 'b.dmc', 'c.dmc']);
  await addSamples(page, ['d.dmc']);
  assert.deepEqual(await bankNames(page), ['a.dmc', 'b.dmc', 'c.dmc', 'd.dmc']);
  assert.equal(await figures(page), '1776 of 13568 bytes, 4 of 63 samples');
  const shown = await patch(page);
  const console = consolePatch(['a.dmc', 'b.dmc', 'c.dmc', 'd.dmc'].map(fixture));
  assert.equal(console.status, 0);
  assert.equal(shown, console.stdout);
  const rom = await web.download(page, page, 'Download patched ROM');
  assert.equal(rom.name, 'kexo.nes');
  assert.ok(rom.bytes.equals(console.rom), 'the patched ROM differs');
  await web.screenshot(page, '#bank-panel', 'dcm2kexo.png');
  await web.closePage(page);
});

test('moving, removing and padding change the bank that is patched', async () => {
  const page = await openBank();
  await addSamples(page, ['a.dmc', 'b.dmc', 'c.dmc', 'd.dmc']);
  await web.press(await item(page, 'a.dmc'), 'Move down');
  assert.deepEqual(await bankNames(page), ['b.dmc', 'a.dmc', 'c.dmc', 'd.dmc']);
  // By keyboard alone: the focus stays on the moved sample's button.
  await (await web.control(await item(page, 'd.dmc'), 'Move up')).focus();
  await page.keyboard.press('Enter');
  assert.deepEqual(await bankNames(page), ['b.dmc', 'a.dmc', 'd.dmc', 'c.dmc']);
  await page.keyboard.press('Enter');
  assert.deepEqual(await bankNames(page), ['b.dmc', 'd.dmc', 'a.dmc', 'c.dmc']);
  await web.press(await item(page, 'c.dmc'), 'Remove');
  assert.deepEqual(await bankNames(page), ['b.dmc', 'd.dmc', 'a.dmc']);

  // b.dmc's 200 bytes make the next sample start early; padding it with
  // 0x55 to 256 bytes is what a console user would do with the file.
  const b = await item(page, 'b.dmc');
  assert.match(await b.evaluate((node) => node.textContent), /Not a multiple of 64 bytes/);
  let shown = await patch(page);
  let console = consolePatch(['b.dmc', 'd.dmc', 'a.dmc'].map(fixture));
  assert.equal(shown, console.stdout);
  assert.ok((await web.download(page, page, 'Download patched ROM')).bytes.equals(console.rom));

  await web.press(b, 'Pad to 64 bytes');
  const padded = Buffer.concat([readFileSync(join(folder, 'b.dmc')), Buffer.alloc(56, 0x55)]);
  assert.doesNotMatch(await (await item(page, 'b.dmc')).evaluate((node) => node.textContent),
    /Not a multiple/);
  assert.equal(await figures(page), '832 of 13568 bytes, 3 of 63 samples');
  shown = await patch(page);
  console = consolePatch([['b.dmc', padded], fixture('d.dmc'), fixture('a.dmc')]);
  assert.equal(shown, console.stdout);
  assert.ok((await web.download(page, page, 'Download patched ROM')).bytes.equals(console.rom));
  await web.closePage(page);
});

test('the bank limit: exactly 13568 bytes patches, one byte more and a 64th sample are refused', async () => {
  const sixtyFour = Array(64).fill('tiny.dmc');
  const cases = [
    { names: ['half.dmc', 'half.dmc'], figures: '13568 of 13568 bytes, 2 of 63 samples', status: 0 },
    { names: ['half.dmc', 'half-plus.dmc'], figures: '13569 of 13568 bytes, 2 of 63 samples', status: -1 },
    { names: sixtyFour, figures: '4096 of 13568 bytes, 64 of 63 samples', status: 1 },
  ];
  for (const c of cases) {
    const page = await openBank();
    await addSamples(page, c.names);
    assert.equal(await figures(page), c.figures);
    const shown = await patch(page);
    // The page lists a name twice as two files; so does the console user.
    const listed = c.names.map((name, i) => (c.names.indexOf(name) === i ? name : `sample-${
      c.names.slice(0, i).filter((other) => other === name).length}.dmc`));
    const console = consolePatch(listed.map((name, i) => [name, readFileSync(join(folder, c.names[i]))]));
    assert.equal(shown, console.stdout);
    assert.equal(await page.$eval('#bank-exit', (node) => node.textContent.split(':')[0]),
      `Exit status ${c.status}`);
    assert.equal(await web.shown(page, 'Download patched ROM'), c.status === 0);
    if (c.status === 0) {
      assert.ok((await web.download(page, page, 'Download patched ROM')).bytes.equals(console.rom));
    }
    await web.closePage(page);
  }
});

test('a name the list cannot carry, or one that is taken, gets a short safe name', async () => {
  const page = await openBank();
  await addSamples(page, [longName, 'a.dmc', 'a.dmc']);
  const shown = await patch(page);
  const notes = await page.$eval('#bank-notes', (node) => node.textContent);
  assert.match(notes, /"n{126}\.dmc" is listed as sample-1\.dmc: a list line cannot carry that name\./);
  assert.match(notes, /"a\.dmc" is listed as sample-2\.dmc: another sample has that name\./);
  const console = consolePatch([['sample-1.dmc', readFileSync(join(folder, longName))],
    fixture('a.dmc'), ['sample-2.dmc', readFileSync(join(folder, 'a.dmc'))]]);
  assert.equal(shown, console.stdout);
  assert.ok((await web.download(page, page, 'Download patched ROM')).bytes.equals(console.rom));
  await web.closePage(page);
});

test('a refused bank after a patched one takes the download away, and the status says so', async () => {
  const page = await openBank();
  await addSamples(page, ['half.dmc']);
  await patch(page);
  assert.equal(await page.$eval('#bank-status', (node) => node.textContent),
    'DCM2KEXO patched the ROM: "Download patched ROM" below.');
  assert.equal(await web.shown(page, 'Download patched ROM'), true);
  await addSamples(page, ['half-plus.dmc']);
  const shown = await patch(page);
  assert.match(shown, /bytes too big! Quitting\./);
  assert.equal(await web.shown(page, 'Download patched ROM'), false);
  assert.equal(await page.$eval('#bank-status', (node) => node.textContent),
    'Exit status -1: DCM2KEXO refused, nothing to download. Its message is below.');
  await web.closePage(page);
});

