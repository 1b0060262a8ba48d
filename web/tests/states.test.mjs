// Every state of the page tells the truth: nothing runs before the programs
// have loaded, a failed load or a run that cannot start ends in words and
// releases its button, a tracker file the page refuses is not remembered,
// and at a phone's width every label sits with its control. The screenshots
// of one sound and of the example drum kit, at a desktop's width and at
// 390 px, are taken here.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { truncateSync, writeFileSync } from 'node:fs';
import * as web from './browser.mjs';

let browser;
let folder;

before(async () => {
  folder = web.temporaryFolder();
  web.makeExamples(folder); // tone.wav, blip.wav, kexo.nes, kick.wav, snare.wav, hat.wav, tom.wav
  writeFileSync(join(folder, 'huge.nes'), '');
  truncateSync(join(folder, 'huge.nes'), 300 * 1024 * 1024);
  browser = await web.launch();
});

after(async () => {
  await web.closeBrowser(browser);
});

const RUN_BUTTONS = ['Make NSF', 'Make samples', 'Patch ROM'];

const disabled = async (page, label) =>
  (await web.control(page, label, 'button')).evaluate((button) => button.disabled);

const textOfId = (page, id) => page.$eval(`#${id}`, (node) => node.textContent);

test('the buttons wait for the programs, and a failed load says so and leaves them off', async () => {
  // The programs' compilation held until the test lets it go.
  const page = await web.openPage(browser, {
    wait: false,
    before: () => {
      const compile = WebAssembly.compile;
      let release;
      const held = new Promise((done) => { release = done; });
      window.releasePrograms = () => release();
      WebAssembly.compile = async (...args) => { await held; return compile.apply(WebAssembly, args); };
    },
  });
  await page.waitForSelector('#make-nsf');
  assert.equal(await textOfId(page, 'loading'), 'Loading the programs…');
  for (const label of RUN_BUTTONS) assert.equal(await disabled(page, label), true, label);
  // Pressing one does nothing, and breaks nothing.
  await (await web.control(page, 'Make NSF', 'button')).evaluate((button) => button.click());
  assert.equal(await textOfId(page, 'nsf-status'), '');
  await page.evaluate(() => window.releasePrograms());
  await page.waitForSelector('main:not([aria-busy])');
  assert.equal(await textOfId(page, 'loading'), 'The programs are ready.');
  for (const label of RUN_BUTTONS) assert.equal(await disabled(page, label), false, label);
  await web.closePage(page);

  const broken = await web.openPage(browser, {
    before: () => {
      WebAssembly.compile = async () => { throw new Error('no WebAssembly here'); };
    },
  });
  assert.equal(await textOfId(broken, 'loading'), 'The programs could not be loaded: Error: no ' +
    'WebAssembly here. Nothing can be made in this page; reloading it may help.');
  for (const label of RUN_BUTTONS) assert.equal(await disabled(broken, label), true, label);
  await web.closePage(broken);
});

test('a run that cannot start ends with its reason and releases its button', async () => {
  // In a browser that starts no worker, where the page runs the programs
  // on its own thread, and its module cannot be made.
  const page = await web.openPage(browser, { before: 'window.Worker = undefined;' });
  await web.choose(page, 'Sound files', join(folder, 'tone.wav'));
  await page.evaluate(() => {
    window.instantiate = WebAssembly.instantiate;
    WebAssembly.instantiate = async () => { throw new Error('out of memory'); };
  });
  await web.press(page, 'Make samples');
  await web.settle(page);
  assert.equal(await textOfId(page, 'sound-status'), 'The page could not finish this run: WAV2DMC ' +
    'could not be started: Error: out of memory. Nothing was made.');
  // The button is free again, and the next run works.
  await page.evaluate(() => { WebAssembly.instantiate = window.instantiate; });
  await web.press(page, 'Make samples');
  await web.settle(page);
  assert.equal(await textOfId(page, 'sound-status'), 'WAV2DMC made tone.dmc.');
  await web.closePage(page);
});

test('a tracker file the page refuses takes the old one\'s place and is not remembered', async () => {
  const page = await web.openPage(browser);
  await web.press(page, 'Remember them in this browser');
  await web.choose(page, 'Tracker ROM (kexo.nes)', join(folder, 'kexo.nes'));
  await page.waitForFunction(() => document.querySelector('#remember-status').textContent ===
    'Remembered in this browser: kexo.nes.');
  await web.choose(page, 'Tracker ROM (kexo.nes)', join(folder, 'huge.nes'));
  await page.waitForFunction(() => document.querySelector('#remember-status').textContent ===
    'Files chosen above will be remembered.');
  assert.match(await textOfId(page, 'rom-info'), /^huge\.nes is 314572800 bytes, too large for this page/);
  await page.reload();
  await page.waitForSelector('main:not([aria-busy])');
  assert.equal(await textOfId(page, 'rom-info'), '');
  assert.equal(await page.$eval('#remember', (node) => node.checked), false);
  await web.closePage(page);
});

// Where each control sits against its label, as laid out.
async function layout(page) {
  return page.evaluate(() => [...document.querySelectorAll('.field')].map((field) => {
    const label = field.querySelector('label');
    const control = document.getElementById(label.htmlFor);
    const a = label.getBoundingClientRect();
    const b = control.getBoundingClientRect();
    return { label: label.textContent.trim(), check: control.type === 'checkbox',
      below: b.top >= a.bottom - 1, sameLine: b.top < a.bottom && a.top < b.bottom,
      gap: a.left - b.right, fits: b.right <= document.documentElement.clientWidth };
  }));
}

// Every label sits with its control at this width.
async function checkLayout(page, width) {
  for (const field of await layout(page)) {
    assert.ok(field.fits, `${width}: ${field.label} goes past the page's edge`);
    if (field.check) {
      // A checkbox goes just before its label, on its line.
      assert.ok(field.sameLine && field.gap >= 0 && field.gap < 20, `${width}: ${JSON.stringify(field)}`);
    } else if (width === 390) {
      assert.ok(field.below, `${width}: ${field.label} is not below its label`);
    } else {
      assert.ok(field.sameLine, `${width}: ${field.label} is not beside its label`);
    }
  }
}

test('at a desktop\'s width and at 390 px every label sits with its control; screenshots', async () => {
  for (const [width, suffix] of [[1100, 'desktop'], [390, '390']]) {
    const page = await web.openPage(browser);
    await page.setViewport({ width, height: 900 });
    await checkLayout(page, width);
    await web.choose(page, 'Sound files', join(folder, 'tone.wav'));
    await web.press(page, 'Make samples');
    await web.settle(page);
    const picture = await web.control(page, 'Waveform of tone.wav');
    const box = await picture.boundingBox();
    assert.ok(box.width > (width === 390 ? 300 : 700) && box.height > 100, JSON.stringify(box));
    await web.screenshot(page, '#sound-panel', `sound-${suffix}.png`);

    // The example drum kit, each sample at its own rate, the hat a little
    // quieter than the rest: each sound's own gain field sits with its label.
    await web.choose(page, 'Sound files', ['kick.wav', 'snare.wav', 'hat.wav', 'tom.wav']
      .map((name) => join(folder, name)));
    await web.soundGainFieldsShown(page, 4);
    await web.typeInto(page, 'Gain of hat.wav (dB)', '-3');
    await checkLayout(page, width);
    await web.press(page, 'A rate for each sample');
    await web.press(page, 'Make samples');
    await web.settle(page);
    assert.equal(await textOfId(page, 'sound-status'), 'WAV2DMC made the kit: 4 samples and kit.txt.');
    await web.screenshot(page, '#sound-panel', `kit-${suffix}.png`);
    await web.closePage(page);
  }
});
