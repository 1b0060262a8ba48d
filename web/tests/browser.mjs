// Drives the page as a user does, in headless Chromium (or Firefox, with
// KEXO_BROWSER=firefox): finds controls by
// their visible labels, chooses files, types, presses buttons, reads the
// status areas and takes the downloaded files. Every page opened here records
// each request it makes and each console error it shows; `closePage` fails
// the test on any.
import { spawnSync } from 'node:child_process';
import { once } from 'node:events';
import { setTimeout as delay } from 'node:timers/promises';
import { existsSync, mkdtempSync, readFileSync, readdirSync, statSync, writeFileSync, mkdirSync,
  rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { pathToFileURL } from 'node:url';
import assert from 'node:assert/strict';
import puppeteer from 'puppeteer-core';

const root = resolve(import.meta.dirname, '..', '..');
export const pagePath = process.env.KEXO_PAGE || join(root, 'build-web', 'kexo-tools.html');
export const programs = process.env.KEXO_PROGRAMS || join(root, 'build');
export const artifacts = process.env.KEXO_ARTIFACTS || join(root, 'build-web', 'screenshots');
export const firefox = process.env.KEXO_BROWSER === 'firefox';

// How long a test waits for the page (to load, to finish a run, to offer a
// download) before it calls the page stuck. Long on purpose: the tests run
// beside builds and the other browser, and a starved browser may stall for
// a while; how fast the page is, is measured by the tests that time it.
// (Under puppeteer's own 180 s limit on one call into the browser, which
// waits made inside the page count against.)
export const patience = 120000;

export function temporaryFolder() {
  return mkdtempSync(join(tmpdir(), 'kexo-web-'));
}

// The console program, run in `folder` as a user would run it there.
export function runConsole(name, args, folder) {
  const result = spawnSync(join(programs, name), args, { cwd: folder });
  assert.equal(result.stderr.length, 0, `${name} wrote to standard error`);
  return { status: result.status, stdout: result.stdout.toString('utf8') };
}

// A printed report with the console's wrapping undone: the programs break a
// line longer than 79 columns between words and start each following piece
// two spaces past the line's own indent. For a test that reads a whole line.
export function unwrapped(report) {
  const joined = [];
  let indent = 0;
  for (const line of report.split('\n')) {
    const lead = line.search(/[^ ]/);
    if (joined.length > 0 && lead >= 0 && lead === indent + 2) {
      joined[joined.length - 1] += ` ${line.slice(lead)}`;
    } else {
      joined.push(line);
      indent = Math.max(lead, 0);
    }
  }
  return joined.join('\n');
}

// One sound's part of a printed report (unwrapped): from its "Input:" line
// to the next sound's.
export function blockOf(report, name) {
  const lines = unwrapped(report).split('\n');
  const from = lines.findIndex((line) => line.startsWith(`Input: ${name}: `));
  assert.ok(from >= 0, `no "Input: ${name}:" in\n${report}`);
  const to = lines.findIndex((line, at) => at > from && line.startsWith('Input: '));
  return lines.slice(from, to < 0 ? lines.length : to).join('\n');
}

// What the sound panel's "What was done" says of a sound, read off its
// printed report (`block`, as blockOf gives it): its trimming (only its fade
// where nothing was left out at the ends, and not that where it was cut), its
// cut to one start, and the gain given (such as "-3.0 dB, the kit's ("Gain (dB)")").
export function whatWasDoneIn(block, gain) {
  const parts = [];
  const trimmed = /\nTrimmed: (.*)/.exec(block);
  if (trimmed) {
    const trim = /^([\d.]+ ms) at the start and ([\d.]+ ms) at the end, where the sound stays within one step of its zero, and a fade of ([\d.]+ ms) to it at the end: (\d+) bytes saved$/
      .exec(trimmed[1]);
    assert.ok(trim || trimmed[1].startsWith('nothing, '), trimmed[1]);
    if (!trim) parts.push(`nothing trimmed: ${trimmed[1].slice(9)}`);
    else if (trim[1] !== '0.0 ms' || trim[2] !== '0.0 ms') {
      parts.push(`trimmed ${trim[1]} at the start and ${trim[2]} at the end, fading to its ` +
        `zero over ${trim[3]} (${trim[4]} bytes saved)`);
    } else if (!/\nCut to one start: /.test(block)) parts.push(`faded to its zero over its last ${trim[3]}`);
  }
  const cut = /\nCut to one start: at this rate the sound lasts ([\d.]+ s), longer than the \d+ bytes one start of the DMC plays; it now lasts ([\d.]+ s), fading out over its last ([\d.]+ s) \(--full-length keeps it whole\)/
    .exec(block);
  if (cut) {
    parts.push(`cut to one start: ${cut[1]} long at this rate, now ${cut[2]}, fading out over ` +
      `its last ${cut[3]}`);
  } else if (/\nNote: \d+ bytes is longer than the \d+ bytes the NES's DMC plays from one start/.test(block)) {
    parts.push('kept whole, longer than one start of the DMC plays');
  }
  parts.push(`gain ${gain}`);
  const sentence = parts.join('; ');
  return `${sentence[0].toUpperCase()}${sentence.slice(1)}.` +
    (cut ? ' "Keep the whole sound" keeps it whole.' : '');
}

// An ALSA configuration whose default output is the null device.
function alsaNullConfig(folder) {
  const path = join(folder, 'alsa-null.conf');
  writeFileSync(path, 'pcm.!default { type null }\nctl.!default { type hw card 0 }\n');
  return path;
}

export async function launch() {
  const profile = temporaryFolder();
  // Firefox keeps downloads in one folder, under their own names; Chromium
  // in a folder per page (openPage).
  const downloads = temporaryFolder();
  const browser = firefox
    ? await puppeteer.launch({
      browser: 'firefox',
      executablePath: process.env.KEXO_FIREFOX || '/usr/bin/firefox-esr',
      headless: true,
      userDataDir: profile,
      // A test machine has no sound card: Firefox plays into ALSA's null
      // device (which takes the sound and drops it), as Chromium plays into
      // its own stand-in when there is no output.
      env: { ...process.env, ALSA_CONFIG_PATH: alsaNullConfig(profile) },
      extraPrefsFirefox: {
        'media.cubeb.backend': 'alsa',
        'browser.download.folderList': 2,
        'browser.download.dir': downloads,
        'browser.download.useDownloadDir': true,
        'browser.download.always_ask_before_handling_new_types': false,
        'browser.download.start_downloads_in_tmp_dir': false,
        // The downloads panel would take the keyboard from the page.
        'browser.download.alwaysOpenPanel': false,
      },
    })
    : await puppeteer.launch({
      executablePath: process.env.KEXO_CHROMIUM || '/usr/bin/chromium',
      headless: true,
      userDataDir: profile,
      args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
        '--disable-background-networking', '--disable-component-update', '--disable-sync'],
    });
  browser.profile = profile;
  browser.downloads = downloads;
  return browser;
}

// The profile goes once the browser's process has exited: Firefox writes
// into it until then, and its close command may return (or fail) while
// the process still runs. A browser that has not exited in 20 s is killed.
export async function closeBrowser(browser) {
  const child = browser.process();
  const running = () => child && child.exitCode === null && child.signalCode === null;
  const exited = running() ? once(child, 'exit') : Promise.resolve();
  await browser.close();
  if (running()) {
    const waited = await Promise.race([exited.then(() => true), delay(20000, false, { ref: false })]);
    if (!waited) {
      child.kill('SIGKILL');
      await exited;
    }
  }
  // As rm -rf is run again when a last file appeared during its walk.
  const gone = { recursive: true, force: true, maxRetries: 5, retryDelay: 200 };
  rmSync(browser.profile, gone);
  rmSync(browser.downloads, gone);
}

// Opens the page from its file:// URL and waits until the programs are
// ready. Downloads are kept, under their own ids, in a folder of the page's.
// `before` is a function run in the page before its own script (to hold or
// break the programs' loading); with `wait: false` the page is returned as
// soon as it is opened.
export async function openPage(browser, { before = null, wait = true } = {}) {
  // A context of its own: its own storage, and its own download folder.
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  page.context = context;
  page.setDefaultTimeout(patience);
  page.setDefaultNavigationTimeout(patience);
  const url = pathToFileURL(pagePath).href;
  page.requests = [];
  page.problems = [];
  await page.setRequestInterception(true);
  page.on('request', (request) => {
    if (request.url() !== url) page.requests.push(request.url());
    request.continue();
  });
  page.on('console', (message) => {
    if (message.type() === 'error') page.problems.push(`console error: ${message.text()}`);
  });
  page.on('pageerror', (error) => page.problems.push(`page error: ${error.message}`));

  page.finished = new Map(); // file in the download folder -> its suggested name
  if (firefox) {
    page.downloads = browser.downloads;
  } else {
    page.downloads = temporaryFolder();
    const session = await browser.target().createCDPSession();
    const names = new Map();
    session.on('Browser.downloadWillBegin', (event) => names.set(event.guid, event.suggestedFilename));
    session.on('Browser.downloadProgress', (event) => {
      if (event.state === 'completed') page.finished.set(event.guid, names.get(event.guid));
    });
    await session.send('Browser.setDownloadBehavior', { behavior: 'allowAndName',
      browserContextId: context.id, downloadPath: page.downloads, eventsEnabled: true });
    page.session = session;
  }

  // The keyboard goes to the page in front.
  await page.bringToFront();
  if (before) await page.evaluateOnNewDocument(before);
  const started = Date.now();
  await page.goto(url);
  if (!wait) return page;
  await page.waitForSelector('main:not([aria-busy])');
  page.readyAfter = Date.now() - started;
  return page;
}

// Fails on any request other than the page itself and on any console error.
// blob: and data: URLs never leave the computer: the first are the page's own
// sounds and downloads, made in memory, the second the icons of Chromium's
// own audio player controls. (The page's policy allows no data: URL; one that
// the page itself asked for would be refused, with a console error.)
export async function closePage(page) {
  const requests = page.requests.filter((url) => !/^(blob|data):/.test(url));
  if (page.session) {
    await page.session.detach();
    rmSync(page.downloads, { recursive: true, force: true });
  }
  await page.context.close();
  assert.deepEqual(requests, [], 'the page made network requests');
  assert.deepEqual(page.problems, [], 'the page showed console errors');
}

// The control that a <label> with exactly this text names, or null.
async function labelledBy(scope, label) {
  const root = scope.asElement && scope.asElement() ? scope : await scope.$('body');
  const handle = await root.evaluateHandle((element, text) => {
    const labels = [...element.querySelectorAll('label')]
      .filter((node) => node.textContent.trim() === text);
    return labels.length === 1 ? labels[0].control : null;
  }, label);
  return handle.asElement();
}

// A control by its visible label (its accessible name). Chromium's
// accessibility query does not find file choosers by their label's name, so
// those are found through the <label> element that names them.
export async function control(scope, label, role) {
  let found = await scope.$$(role ? `aria/${label}[role="${role}"]` : `aria/${label}`);
  // Firefox also finds the <label> itself by its text: it is not the control.
  const controls = [];
  for (const node of found)
    if (!(await node.evaluate((element) => element.tagName === 'LABEL'))) controls.push(node);
  found = controls;
  if (found.length === 0) {
    const labelled = await labelledBy(scope, label);
    found = labelled ? [labelled] : [];
  }
  assert.equal(found.length, 1, `expected one control labelled "${label}", found ${found.length}`);
  return found[0];
}

// A file chooser by its label. (Firefox names the chooser's own button with
// the label too, so the accessibility query may find that button.)
export async function choose(scope, label, paths) {
  const input = (await labelledBy(scope, label)) || (await control(scope, label));
  assert.equal(await input.evaluate((node) => node.type), 'file', `"${label}" is not a file chooser`);
  await input.uploadFile(...[].concat(paths));
}

// Types as a user does: focus the field, select all that is in it and
// delete it, type.
export async function typeInto(page, label, text) {
  const field = await control(page, label);
  await field.click();
  await page.keyboard.down('Control');
  await page.keyboard.press('KeyA');
  await page.keyboard.up('Control');
  await page.keyboard.press('Backspace');
  if (text !== '') await field.type(text);
}

export async function press(scope, label) {
  await (await control(scope, label)).click();
}

export async function textOf(scope, label, role) {
  const node = await control(scope, label, role);
  return node.evaluate((element) => element.textContent);
}

// Waits until the sounds panel shows a gain field for each of a kit's
// `count` sounds: the page judges chosen files by their content first, so
// the fields come a moment after the choice, as a user sees them appear.
export async function soundGainFieldsShown(page, count) {
  await page.waitForFunction((n) => document.querySelectorAll('#sound-gain-fields input').length === n,
    {}, count);
}

// Makes an NSF in the page as a user does, from the files in `folder`: the
// template and the ROM chosen (unless given as null), the save, the three
// texts typed, "Make NSF" pressed. KEXO2NSF's output as the page shows it.
export async function makeNsf(page, folder, { save, template = 'ROZEZUZ.BIN', rom = 'kexo.nes', texts }) {
  if (template) await choose(page, 'NSF template (ROZEZUZ.BIN)', join(folder, template));
  if (rom) await choose(page, 'Tracker ROM (kexo.nes)', join(folder, rom));
  await choose(page, 'Save file (.SAV)', join(folder, save));
  await typeInto(page, 'Song name', texts[0]);
  await typeInto(page, 'Composer', texts[1]);
  await typeInto(page, 'Copyright', texts[2]);
  await press(page, 'Make NSF');
  await settle(page);
  return textOf(page, 'KEXO2NSF output', 'status');
}

// Whether a link or other control with that text or label is shown, as the
// eye sees it: laid out with a size, whatever its attributes say. (Found by
// its text too, since a browser leaves a hidden link out of its
// accessibility tree.)
export async function shown(scope, label) {
  const visible = (node) => {
    const box = node.getBoundingClientRect();
    return getComputedStyle(node).display !== 'none' && box.width > 0 && box.height > 0;
  };
  const root = scope.asElement && scope.asElement() ? scope : await scope.$('body');
  const byText = await root.$$eval('a, button', (nodes, text) =>
    nodes.map((node, index) => (node.textContent.trim() === text ? index : -1))
      .filter((index) => index >= 0), label);
  const all = await root.$$('a, button');
  const candidates = [...await scope.$$(`aria/${label}`), ...byText.map((index) => all[index])];
  for (const node of candidates)
    if (await node.evaluate(visible)) return true;
  return false;
}

// Waits until the page's run has finished: the button is no longer busy.
export async function settle(page) {
  await page.waitForFunction(() => !document.querySelector('[data-running]'));
}

// Firefox's downloads: every whole file in the folder. Firefox first makes
// an empty file of the name and writes beside it, in NAME.part; a file
// counts once there is no .part, and its size is the same at two looks.
function firefoxDownloads(page) {
  page.sizes = page.sizes || new Map();
  for (const name of readdirSync(page.downloads)) {
    const path = join(page.downloads, name);
    if (name.endsWith('.part') || existsSync(path + '.part')) continue;
    const size = statSync(path).size;
    if (size > 0 && page.sizes.get(name) === size) page.finished.set(name, name);
    page.sizes.set(name, size);
  }
}

// Clicks a download link and returns the file's name and bytes.
export async function download(page, scope, label) {
  if (firefox) {
    // One download at a time, each into an empty folder.
    for (const name of readdirSync(page.downloads)) rmSync(join(page.downloads, name), { force: true });
    page.finished.clear();
    page.sizes = new Map();
  }
  const before = new Set(page.finished.keys());
  await press(scope, label);
  const deadline = Date.now() + patience;
  for (;;) {
    if (firefox) firefoxDownloads(page);
    const file = [...page.finished.keys()].find((key) => !before.has(key));
    if (file) return { name: page.finished.get(file), bytes: readFileSync(join(page.downloads, file)) };
    assert.ok(Date.now() < deadline, `no download from "${label}"`);
    await new Promise((done) => setTimeout(done, 50));
  }
}

export async function screenshot(page, selector, name) {
  mkdirSync(artifacts, { recursive: true });
  const section = await page.$(selector);
  await section.screenshot({ path: join(artifacts, name) });
}

// A screenshot of the part of a section from its top to the bottom of the
// element `until` within it (such as its status, above long results).
export async function screenshotTop(page, selector, until, name) {
  mkdirSync(artifacts, { recursive: true });
  const clip = await page.$eval(selector, (section, inner) => {
    const top = section.getBoundingClientRect();
    const end = section.querySelector(inner).getBoundingClientRect();
    return { x: top.left + window.scrollX, y: top.top + window.scrollY, width: top.width,
      height: end.bottom - top.top + 8 };
  }, until);
  await page.screenshot({ path: join(artifacts, name), clip, captureBeyondViewport: true });
}

// Files for a test folder: a Map or object of name to bytes.
export function writeFiles(folder, files) {
  for (const [name, bytes] of Object.entries(files)) writeFileSync(join(folder, name), bytes);
}

// The programs' fixtures, made by the project's own generator.
export function makeExamples(folder) {
  const result = spawnSync(join(programs, 'make-examples'), [folder]);
  assert.equal(result.status, 0, result.stdout.toString());
}

// Counts the program runs the page starts from now on: each run asked of
// the page's worker, and each module instantiated in the page itself (the
// NSF player's, or a run where no worker could be started): `runs(page)`
// says how many.
export async function watchRuns(page) {
  await page.evaluate(() => {
    window.programRuns = 0;
    const instantiate = WebAssembly.instantiate;
    WebAssembly.instantiate = (...args) => {
      window.programRuns += 1;
      return instantiate.apply(WebAssembly, args);
    };
    const post = Worker.prototype.postMessage;
    Worker.prototype.postMessage = function (message, ...rest) {
      if (message && message.type === 'run') window.programRuns += 1;
      return post.call(this, message, ...rest);
    };
  });
}

export const runs = (page) => page.evaluate(() => window.programRuns);

// Files dropped on an element as a drop from the desktop delivers them (a
// DataTransfer holding them): `files` maps each name to its bytes. Returns
// whether the page took the drop (prevented the browser's own handling,
// which would open the file in the page's place).
export async function drop(target, files) {
  const named = Object.entries(files).map(([name, bytes]) => [name, [...bytes]]);
  return target.evaluate((node, entries) => {
    const transfer = new DataTransfer();
    for (const [name, data] of entries) transfer.items.add(new File([new Uint8Array(data)], name));
    const over = node.dispatchEvent(new DragEvent('dragover', { dataTransfer: transfer, bubbles: true,
      cancelable: true }));
    const dropped = node.dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true,
      cancelable: true }));
    return !over && !dropped;
  }, named);
}

// The files a chooser holds, by name, as the browser shows them.
export async function chosenNames(scope, label) {
  const input = (await labelledBy(scope, label)) || (await control(scope, label));
  assert.equal(await input.evaluate((node) => node.type), 'file', `"${label}" is not a file chooser`);
  return input.evaluate((node) => Array.from(node.files).map((file) => file.name));
}

// axe-core, run in the page: its violations, each as its rule's id and
// the elements it found, so that a failure says what and where.
const axeSource = readFileSync(join(root, 'web', 'node_modules', 'axe-core', 'axe.min.js'), 'utf8');
export async function accessibilityViolations(page) {
  // Evaluated by the driver, as the page's own scripts are not: the page's
  // policy allows no script but its own.
  await page.evaluate(axeSource);
  return page.evaluate(async () => {
    const result = await window.axe.run(document);
    return result.violations.map((violation) => ({ id: violation.id, help: violation.help,
      nodes: violation.nodes.map((node) => `${node.target.join(' ')}: ${node.failureSummary}`) }));
  });
}
