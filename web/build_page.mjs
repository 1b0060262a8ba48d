// Assembles kexo-tools.html: page.html with the style, the programs' modules
// (Emscripten's JavaScript and, as base64 data blocks, their WebAssembly) and
// the page's script inlined, the libraries' licenses, and a
// Content-Security-Policy that allows exactly these inline scripts and this
// style (by their SHA-256 hashes), compiling WebAssembly, and playing the
// sounds the page itself makes (blob: URLs). Nothing else may load.
//
// node build_page.mjs --out FILE --version V --sources DIR --bank-format HEADER
//                     [--library FILE.js]... [--license NAME=FILE]... PROGRAM=MODULE.js...
//
// A library (such as fflate, which makes the kit's zip) is inlined before
// the page's script, which uses it. The bank's numbers (its bytes, its
// samples, the list's piece) are read from the C++ header that DCM2KEXO and
// WAV2DMC are built with, and given to the page's script as BANK_FORMAT, so
// that the page's figures are the programs' own.
import { createHash } from 'node:crypto';
import { readFileSync, writeFileSync, renameSync } from 'node:fs';
import { join } from 'node:path';

function parseArguments(argv) {
  const options = { licenses: [], libraries: [], modules: [] };
  for (let i = 0; i < argv.length; ++i) {
    const argument = argv[i];
    if (argument === '--out') options.out = argv[++i];
    else if (argument === '--version') options.version = argv[++i];
    else if (argument === '--sources') options.sources = argv[++i];
    else if (argument === '--bank-format') options.bankFormat = argv[++i];
    else if (argument === '--license') options.licenses.push(argv[++i].split(/=(.*)/s, 2));
    else if (argument === '--library') options.libraries.push(argv[++i]);
    else options.modules.push(argument.split(/=(.*)/s, 2));
  }
  if (!options.out || !options.version || !options.sources || !options.bankFormat ||
      options.modules.length === 0)
    throw new Error('usage: build_page.mjs --out FILE --version V --sources DIR ' +
                    '--bank-format HEADER PROGRAM=MODULE.js...');
  return options;
}

const escapeHtml = (text) =>
  text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;');

// An inline script or style ends at the first "</script" or "</style"; none
// of ours may hold one.
function inlineText(text, tag, what) {
  if (text.toLowerCase().includes('</' + tag))
    throw new Error(`${what} holds "</${tag}" and cannot be inlined`);
  return text;
}

const hashOf = (text) => `'sha256-${createHash('sha256').update(text, 'utf8').digest('base64')}'`;

const options = parseArguments(process.argv.slice(2));
const source = (name) => readFileSync(join(options.sources, name), 'utf8');

// "constexpr size_t kBankBytes = 13568;" and its like, by name.
function bankFormat(header) {
  const text = readFileSync(header, 'utf8');
  const number = (name) => {
    const found = text.match(new RegExp(`constexpr\\s+size_t\\s+${name}\\s*=\\s*(\\d+)\\s*;`));
    if (!found) throw new Error(`${header} defines no ${name}`);
    return Number(found[1]);
  };
  return { bankBytes: number('kBankBytes'), bankSamples: number('kBankSampleCount'),
           listPieceLength: number('kListPieceLength') };
}
const bank = bankFormat(options.bankFormat);

const style = inlineText(source('page.css'), 'style', 'page.css');
const scripts = [];
const dataBlocks = [];
for (const [program, modulePath] of options.modules) {
  scripts.push(inlineText(readFileSync(modulePath, 'utf8'), 'script', modulePath));
  const wasm = readFileSync(modulePath.replace(/\.js$/, '.wasm'));
  dataBlocks.push(`<script type="application/octet-stream" id="wasm-${program}">` +
                  `${wasm.toString('base64')}</script>`);
}
for (const library of options.libraries)
  scripts.push(inlineText(readFileSync(library, 'utf8'), 'script', library));
scripts.push(`const BANK_FORMAT = Object.freeze(${JSON.stringify(bank)});`);
scripts.push(inlineText(source('page.js'), 'script', 'page.js'));

const policy = [
  "default-src 'none'",
  `script-src ${scripts.map(hashOf).join(' ')} 'wasm-unsafe-eval'`,
  `style-src ${hashOf(style)}`,
  'media-src blob:',
  "base-uri 'none'",
  "form-action 'none'",
].join('; ');

const licenses = options.licenses.map(([name, file]) =>
  `<h3>${escapeHtml(name)}</h3>\n<pre>${escapeHtml(readFileSync(file, 'utf8'))}</pre>`).join('\n');

const replacements = {
  '@POLICY@': escapeHtml(policy).replace(/"/g, '&quot;'),
  '@VERSION@': escapeHtml(options.version),
  '@STYLE@': style,
  '@PROGRAMS@': dataBlocks.join('\n') + '\n' +
    scripts.map((script) => `<script>${script}</script>`).join('\n'),
  '@LICENSES@': licenses,
  '@BANKBYTES@': String(bank.bankBytes),
  '@BANKSAMPLES@': String(bank.bankSamples),
};
const template = source('page.html');
for (const marker of Object.keys(replacements))
  if (!template.includes(marker)) throw new Error(`page.html has no ${marker}`);
// One pass, so that no inlined text is searched for markers.
const page = template.replace(/@[A-Z]+@/g, (marker) => replacements[marker] ?? marker);
// Written beside the target and renamed over it: a failed build leaves no
// half page behind.
writeFileSync(options.out + '.part', page);
renameSync(options.out + '.part', options.out);
