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

test('the header gives the DMC\'s sixteen rates, the text field, the names and a kit\'s suffixes', () => {
  assert.equal(rules.dmcRateHz.length, rules.dmcRates);
  assert.equal(rules.dmcRates, 16);
  assert.equal(rules.dmcRateHz[0], 4181.71);
  assert.equal(rules.dmcRateHz[15], 33143.9);
  assert.ok(rules.dmcRateHz.every((hz, i) => i === 0 || hz > rules.dmcRateHz[i - 1]), 'rates rise');
  assert.equal(rules.headerFieldSize, 32);
  assert.equal(rules.headerTextLongest, 31);
  assert.deepEqual([TEMPLATE_NAME, ROM_NAME], ['ROZEZUZ.BIN', 'kexo.nes']);
  assert.deepEqual(sampleFiles('kick'),
    { sample: 'kick.dmc', preview: 'kick-preview.wav', reference: 'kick-reference.wav' });
});

test('a definition the reader cannot take whole is an error, not a rule left out', () => {
  const folder = mkdtempSync(join(tmpdir(), 'kexo-rules-'));
  const bad = join(folder, 'rules.h');
  writeFileSync(bad, 'constexpr double kRates[2] = kOther;\n');
  assert.throws(() => readRules(bad), /kRates is an array without a \{list\}/);
  writeFileSync(bad, 'constexpr char kName[] = "a\\"b";\n');
  assert.throws(() => readRules(bad), /not a number or a string/);
  // An expression is the C++'s alone, and left out.
  writeFileSync(bad, 'constexpr size_t kA = 3;\nconstexpr size_t kB = kA - 1;\n');
  assert.deepEqual(readRules(bad), { a: 3 });
});

test('no rule of the header is written by hand in the page\'s sources', () => {
  const sources = join(root, 'web', 'src');
  const byHand = [rules.templateName, rules.romName, rules.previewSuffix, rules.referenceSuffix,
    String(rules.dmcRateHz[0]), String(rules.dmcRateHz[15]), String(rules.bankBytes)];
  for (const file of readdirSync(sources).filter((name) => name.endsWith('.js'))) {
    const text = readFileSync(join(sources, file), 'utf8');
    for (const literal of byHand) assert.ok(!text.includes(literal), `${file} writes ${literal}`);
    assert.doesNotMatch(text, /['"`]\.dmc['"`]|\\\.dmc|\b31\b/, `${file} writes .dmc or 31`);
  }
  const html = readFileSync(join(root, 'web', 'page.html'), 'utf8');
  assert.doesNotMatch(html, /\b31 bytes\b|\b13568\b|ROZEZUZ\.BIN|kexo\.nes/, 'page.html writes a rule');
});
