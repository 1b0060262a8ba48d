// axe-core finds nothing in the page (contrast included), fresh and after
// a kit run, at a desktop's width and at 390 px; the waveform has its
// level scale in dB, readable at 390 px.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import * as web from './browser.mjs';
import { wav } from './sounds.mjs';

let browser;
let folder;

before(async () => {
  folder = web.temporaryFolder();
  web.makeExamples(folder); // kick.wav, snare.wav, hat.wav, tom.wav...
  // A tone that fades by 40 dB over its 0.8 s, evenly in dB: on a linear
  // scale its last half is under a twentieth of its start's height.
  const rate = 22050;
  const length = Math.round(0.8 * rate);
  web.writeFiles(folder, { 'fade.wav': wav(Array.from({ length }, (_, i) => Math.round(
    29000 * 10 ** (-40 * i / length / 20) * Math.sin(2 * Math.PI * 200 * i / rate))), rate) });
  browser = await web.launch();
});

after(async () => {
  await web.closeBrowser(browser);
});

const violationsText = (violations) => violations.map((violation) =>
  `${violation.id} (${violation.help}):\n  ${violation.nodes.join('\n  ')}`).join('\n');

test('axe-core finds no violation, fresh and after a kit run, at 1280 and 390 px', async () => {
  for (const width of [1280, 390]) {
    const page = await web.openPage(browser);
    await page.setViewport({ width, height: 900 });
    let violations = await web.accessibilityViolations(page);
    assert.deepEqual(violations, [], `fresh, ${width} px:\n${violationsText(violations)}`);
    await web.choose(page, 'Sound files', ['kick.wav', 'snare.wav', 'hat.wav', 'tom.wav']
      .map((name) => join(folder, name)));
    await web.press(page, 'Make samples');
    await web.settle(page);
    assert.equal(await page.$eval('#sound-status', (node) => node.textContent),
      'WAV2DMC made the kit: 4 samples and kit.txt.');
    await web.press(page, 'Add the kit to the bank');
    violations = await web.accessibilityViolations(page);
    assert.deepEqual(violations, [], `after a kit run, ${width} px:\n${violationsText(violations)}`);
    await web.closePage(page);
  }
});

test('the waveform\'s level scale in dB: its marks in order, inside the picture, apart at 390 px', async () => {
  const page = await web.openPage(browser);
  await page.setViewport({ width: 390, height: 900 });
  await web.choose(page, 'Sound files', join(folder, 'fade.wav'));
  await web.press(page, 'Make samples');
  await web.settle(page);
  const picture = await web.control(page, 'Waveform of fade.wav');
  const marks = await picture.evaluate((svg) => [...svg.closest('figure').querySelectorAll('.level-axis span')]
    .map((mark) => {
      const box = mark.getBoundingClientRect();
      return { text: mark.textContent, top: box.top, bottom: box.bottom, left: box.left, right: box.right };
    }));
  const box = await picture.boundingBox();
  assert.deepEqual(marks.map((mark) => mark.text), ['0 dB', '-12 dB', '-24 dB', '-36 dB']);
  for (const [i, mark] of marks.entries()) {
    assert.ok(mark.top >= box.y - 0.5 && mark.bottom <= box.y + box.height / 2 + 0.5 &&
      mark.left >= box.x && mark.right < box.x + box.width / 3, JSON.stringify({ mark, box }));
    if (i > 0) assert.ok(mark.top >= marks[i - 1].bottom, `${mark.text} overlaps ${marks[i - 1].text}`);
  }
  // The caption says what the heights are.
  assert.match(await picture.evaluate((svg) => svg.closest('figure').querySelector('figcaption').textContent),
    /levels in dB of full scale: 0 dB at the edges, -48 dB and below on the middle line/);
  // The fade's upper edge, left to right, as a share of the half height:
  // evenly in dB, it falls by about as much over each quarter, and its
  // last quarter still stands well clear of the middle line.
  const heights = await picture.evaluate((svg) => {
    const path = svg.querySelector('path.reference').getAttribute('d');
    const ys = [...path.matchAll(/L[\d.]+,([\d.]+)/g)].map((m) => Number(m[1]));
    const top = ys.slice(0, ys.length / 2);
    const at = (share) => (80 - top[Math.floor(share * (top.length - 1))]) / 78;
    return [0.25, 0.5, 0.75].map(at);
  });
  const [first, middle, last] = heights;
  assert.ok(last > 0.2, JSON.stringify(heights));
  assert.ok(Math.abs((first - middle) - (middle - last)) < 0.08, JSON.stringify(heights));
  await web.screenshot(page, '#sound-panel .waveform', 'waveform-fade-390.png');
  await web.closePage(page);
});
