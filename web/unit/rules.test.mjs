// The rules the page is built with are read from the programs' header
// (common/rules.h), and none of them is written by hand in the page.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, readdirSync, writeFileSync, mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { readRules } from '../rules.mjs';

const root = resolve(import.meta.dirname, '..', '..');
const header = join(root, 'common', 'rules.h');
const rules = readRules(header);

// The page's modules take RULES from the script the build puts before them.
globalThis.RULES = Object.freeze(rules);
const { TEMPLATE_NAME, ROM_NAME, sampleFiles } = await import('../src/names.js');

test('every rule the header defines is read, with its value', () => {
  // Each `constexpr` of the header, found here apart from the reader.
  const text = readFileSync(header, 'utf8').replace(/\/\/[^\n]*/g, '');
  const defined = [...text.matchAll(/^\s*constexpr\b[^=;]*?\bk(\w+)\s*(?:\[[^\]]*\])?\s*=/gm)]
    .map(([, name]) => name[0].toLowerCase() + name.slice(1));
  assert.equal(defined.length, (text.match(/\bconstexpr\b/g) ?? []).length, 'each constexpr is a rule');
  assert.deepEqual(Object.keys(rules).sort(), [...defined].sort());
  for (const name of defined) {
    const value = rules[name];
    const fits = typeof value === 'string' ||
      (Array.isArray(value) ? value.length > 0 && value.every(Number.isFinite) : Number.isFinite(value));
    assert.ok(fits, `${name} is ${value}`);
  }
  // Figures known apart from the header: the NES's and the tracker's own.
  const known = {
    templateName: 'ROZEZUZ.BIN', romName: 'kexo.nes',
    nsfHeaderSize: 0x80, headerFieldSize: 32, songNameOffset: 0x0e, artistOffset: 0x2e,
    copyrightOffset: 0x4e, headerTextLongest: 31, nsfImageSize: 0x80 + 0x8000, saveSize: 0x2000,
    bankBytes: 13568, bankSampleCount: 63, listPieceLength: 127, listNameLongest: 126,
    sampleAlignment: 64, paddingByte: 0x55, counterMax: 127, startLevel: 64, dmcRates: 16,
    longestPlayed: 4081, oneStartBytes: 4032,
    sampleSuffix: '.dmc', previewSuffix: '-preview.wav', referenceSuffix: '-reference.wav',
  };
  for (const [name, value] of Object.entries(known)) assert.equal(rules[name], value, name);
  assert.ok(Math.abs(rules.ntscCpuHz - 1789772.727) < 0.001, `${rules.ntscCpuHz}`);
  assert.deepEqual(rules.dmcPeriods,
    [428, 380, 340, 320, 286, 254, 226, 214, 190, 160, 142, 128, 106, 84, 72, 54]);
  // The rates to two places, as the programs print them.
  assert.deepEqual(rules.dmcRateHz.map((hz) => hz.toFixed(2)),
    ['4181.71', '4709.93', '5264.04', '5593.04', '6257.95', '7046.35', '7919.35', '8363.42',
      '9419.86', '11186.08', '12604.03', '13982.60', '16884.65', '21306.82', '24857.95', '33143.94']);
  assert.deepEqual([TEMPLATE_NAME, ROM_NAME], ['ROZEZUZ.BIN', 'kexo.nes']);
  assert.deepEqual(sampleFiles('kick'),
    { sample: 'kick.dmc', preview: 'kick-preview.wav', reference: 'kick-reference.wav' });
});

test('a rule given as an expression is worked out as C++ works it out', () => {
  const folder = mkdtempSync(join(tmpdir(), 'kexo-rules-'));
  const file = join(folder, 'rules.h');
  writeFileSync(file, [
    '// A comment; constexpr in a comment is no rule.',
    '#pragma once',
    '#include <cstddef>',
    'constexpr size_t kA = 127;',
    'constexpr size_t kB = kA - 1;',
    '/* a block',
    '   comment */',
    'constexpr size_t kWhole = (kA + 1) / 3 * 3;',
    'static_assert(kB < kA, "below");',
    'constexpr double kClock = 236250000.0 / 132.0;',
    'constexpr uint16_t kPeriods[2] = {428, 0x36};',
    'constexpr double kRates[2] = {kClock / kPeriods[0],',
    '                              kClock / kPeriods[1 + 0]};',
    'constexpr int kNegative = -(kPeriods[1] - 2 * 30);',
    'constexpr char kName[] = "x.dmc";',
  ].join('\n'));
  assert.deepEqual(readRules(file), {
    a: 127, b: 126, whole: 126, clock: 236250000 / 132, periods: [428, 54],
    rates: [236250000 / 132 / 428, 236250000 / 132 / 54], negative: 6, name: 'x.dmc',
  });
});

test('a definition the reader cannot work out is an error, not a rule left out', () => {
  const folder = mkdtempSync(join(tmpdir(), 'kexo-rules-'));
  const bad = join(folder, 'rules.h');
  const cases = [
    ['constexpr double kRates[2] = kOther;', /kRates is an array without a \{list\}/],
    ['constexpr char kName[] = "a\\"b";', /kName: a char rule is kName\[\] = "text" with no escapes/],
    ['constexpr size_t kB = kA - 1;', /kA is not a rule defined before it/],
    ['constexpr size_t kA = 3;\nconstexpr size_t kB = kA % 2;', /kB: cannot read "% 2"/],
    ['constexpr size_t kA = sizeof(int);', /kA: cannot read "sizeof\(int\)"/],
    ['constexpr size_t kA = 7 / 2.0;', /kA: 7 \/ 2\.0 is not a whole number/],
    ['constexpr size_t kA = 2 - 3;', /kA: 2 - 3 is -1, which a size_t cannot hold/],
    ['constexpr uint8_t kA = 0x100;', /which a uint8_t cannot hold/],
    ['constexpr size_t kA = (1 + 2;', /expected "\)"/],
    ['constexpr size_t kA = 1 2;', /kA: cannot read 1 2/],
    ['constexpr uint16_t kA[3] = {1, 2};', /kA has 2 values, not 3/],
    ['constexpr size_t kA = 1;\nconstexpr size_t kB = kA[0];', /kA is not an array of numbers/],
    ['constexpr size_t kA[1] = {1};\nconstexpr size_t kB = kA[1];', /kA\[1\] is outside the array/],
    ['constexpr std::string_view kA = "a";', /is of type std::string_view/],
    ['const size_t kA = 3;', /cannot read "const size_t kA = 3;"/],
    ['#define A 3\nsize_t kA = 3;', /cannot read "size_t kA = 3;"/],
    ['constexpr size_t kA = 1;\nconstexpr size_t kA = 2;', /kA is defined twice/],
    ['// only a comment', /holds no rules/],
  ];
  for (const [text, error] of cases) {
    writeFileSync(bad, text + '\n');
    assert.throws(() => readRules(bad), error, text);
  }
});

test('no rule of the header is written by hand in the page\'s sources', () => {
  const sources = join(root, 'web', 'src');
  const byHand = [rules.templateName, rules.romName, rules.previewSuffix, rules.referenceSuffix,
    '4181.71', '33143.9', String(rules.bankBytes), `0 to ${rules.counterMax}`];
  for (const file of readdirSync(sources).filter((name) => name.endsWith('.js'))) {
    const text = readFileSync(join(sources, file), 'utf8');
    for (const literal of byHand) assert.ok(!text.includes(literal), `${file} writes ${literal}`);
    assert.doesNotMatch(text, /['"`]\.dmc['"`]|\\\.dmc|\b31\b|such as 64\b/,
      `${file} writes .dmc, 31 or the start level`);
  }
  const html = readFileSync(join(root, 'web', 'page.html'), 'utf8');
  assert.doesNotMatch(html, /\b31 bytes\b|\b13568\b|ROZEZUZ\.BIN|kexo\.nes|"64"|"127"/,
    'page.html writes a rule');
});
