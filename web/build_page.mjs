// Assembles kexo-tools.html: page.html with the style, the programs' modules
// (Emscripten's JavaScript and, as base64 data blocks, their WebAssembly) and
// the page's script (src/main.js and the modules it imports) inlined, the libraries' licenses, and a
// Content-Security-Policy that allows exactly these inline scripts and this
// style (by their SHA-256 hashes), compiling WebAssembly, playing the
// sounds the page itself makes and running the programs in a worker made of
// their scripts (blob: URLs). Nothing else may load.
//
// node build_page.mjs --out FILE --version V --sources DIR --rules HEADER
//                     [--library FILE.js]... [--license NAME=FILE]... PROGRAM=MODULE.js...
//
// A library (such as fflate, which makes the kit's zip) is inlined before
// the page's script, which uses it. The rules the programs are built with
// (common/rules.h: the bank's numbers, the DMC's rates and counter, the
// header texts' field, the sizes of a save and of an NSF template, the fixed
// file names, a kit's suffixes, WAV2DMC's start level) are read from the
// C++ header and given to the page's script as RULES, and fill page.html's
// @MARKERS@ that name them, so that the page's figures are the programs' own.
//
// The page's script is written as ES modules in src/, so that node can test
// the pure ones (the bank's rules, the waveform's arithmetic) as they are.
// A page opened from a file cannot load modules, so they are put together
// here into one script: each module once, after those it imports, its
// import lines taken out and "export" dropped, all in one function scope.
// Every imported name must be one that module exports, and no two modules
// may declare the same top-level name.
import { createHash } from 'node:crypto';
import { readFileSync, writeFileSync, renameSync } from 'node:fs';
import { join } from 'node:path';
import { readRules } from './rules.mjs';

function parseArguments(argv) {
  const options = { licenses: [], libraries: [], modules: [] };
  for (let i = 0; i < argv.length; ++i) {
    const argument = argv[i];
    if (argument === '--out') options.out = argv[++i];
    else if (argument === '--version') options.version = argv[++i];
    else if (argument === '--sources') options.sources = argv[++i];
    else if (argument === '--rules') options.rules = argv[++i];
    else if (argument === '--license') options.licenses.push(argv[++i].split(/=(.*)/s, 2));
    else if (argument === '--library') options.libraries.push(argv[++i]);
    else options.modules.push(argument.split(/=(.*)/s, 2));
  }
  if (!options.out || !options.version || !options.sources || !options.rules ||
      options.modules.length === 0)
    throw new Error('usage: build_page.mjs --out FILE --version V --sources DIR ' +
                    '--rules HEADER PROGRAM=MODULE.js...');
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

const rules = readRules(options.rules);

const importLine = /^import\s*\{([^}]*)\}\s*from\s*'\.\/([\w]+\.js)';[ \t]*$/gm;
const exported = /^export\s+(?:async\s+function\s*\*?|function\s*\*?|const|let|class)\s+([\w$]+)/gm;
const declared = /^(?:async\s+function\s*\*?|function\s*\*?|const|let|var|class)\s+([\w$]+)/gm;

// src/ENTRY and the modules it imports, as one script.
function joinModules(entry) {
  const parts = [];
  const done = new Set();
  const exportsOf = new Map();
  const owner = new Map(); // top-level name -> the module that declares it
  const visit = (path, chain) => {
    if (done.has(path)) return;
    if (chain.includes(path)) throw new Error(`modules import each other: ${[...chain, path].join(' -> ')}`);
    const text = source(path);
    const imports = [...text.matchAll(importLine)];
    for (const [, , file] of imports) visit(`src/${file}`, [...chain, path]);
    for (const [, names, file] of imports) {
      for (const name of names.split(',').map((n) => n.trim()).filter(Boolean)) {
        if (!exportsOf.get(`src/${file}`).has(name))
          throw new Error(`${path} imports ${name}, which src/${file} does not export`);
      }
    }
    let body = text.replace(importLine, '');
    exportsOf.set(path, new Set([...body.matchAll(exported)].map((m) => m[1])));
    body = body.replace(/^export\s+/gm, '');
    const stray = body.match(/^\s*(import|export)\b.*$/m);
    if (stray) throw new Error(`${path}: the page's modules take one form of import and export: ${stray[0]}`);
    for (const [, name] of body.matchAll(declared)) {
      if (owner.has(name)) throw new Error(`${name} is declared in ${owner.get(name)} and ${path}`);
      owner.set(name, path);
    }
    parts.push(`// ---- ${path}\n${body}`);
    done.add(path);
  };
  visit(entry, []);
  return `(() => {\n'use strict';\n${parts.join('\n')}\n})();`;
}

const style = inlineText(source('page.css'), 'style', 'page.css');
const scripts = [];
const programScripts = new Set(); // which of the scripts are the programs' (data-program)
const dataBlocks = [];
for (const [program, modulePath] of options.modules) {
  scripts.push(inlineText(readFileSync(modulePath, 'utf8'), 'script', modulePath));
  programScripts.add(scripts.length - 1);
  const wasm = readFileSync(modulePath.replace(/\.js$/, '.wasm'));
  dataBlocks.push(`<script type="application/octet-stream" id="wasm-${program}">` +
                  `${wasm.toString('base64')}</script>`);
}
for (const library of options.libraries)
  scripts.push(inlineText(readFileSync(library, 'utf8'), 'script', library));
scripts.push(`const RULES = Object.freeze(${JSON.stringify(rules)});`);
scripts.push(inlineText(joinModules('src/main.js'), 'script', 'the page\'s modules'));

const policy = [
  "default-src 'none'",
  `script-src ${scripts.map(hashOf).join(' ')} 'wasm-unsafe-eval'`,
  `style-src ${hashOf(style)}`,
  'media-src blob:',
  // The programs run in a worker made of their scripts' text (a blob: URL).
  'worker-src blob:',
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
    scripts.map((script, index) =>
      `<script${programScripts.has(index) ? ' data-program' : ''}>${script}</script>`).join('\n'),
  '@LICENSES@': licenses,
  '@BANKBYTES@': String(rules.bankBytes),
  '@BANKSAMPLES@': String(rules.bankSampleCount),
  '@TEXTLONGEST@': String(rules.headerTextLongest),
  '@STARTLEVEL@': String(rules.startLevel),
  '@COUNTERMAX@': String(rules.counterMax),
  '@TEMPLATENAME@': escapeHtml(rules.templateName),
  '@ROMNAME@': escapeHtml(rules.romName),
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
