// The page's bank rules, with the programs' own numbers from the C++ header.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { join, resolve } from 'node:path';
import { readRules } from '../rules.mjs';
import { bankFigures, bankList, carried, clashes, padded, withRows } from '../src/bank_rules.js';

const root = resolve(import.meta.dirname, '..', '..');
const format = readRules(join(root, 'common', 'rules.h'));
const reserved = new Set([format.templateName, format.romName, 'samples.txt', 'kexo-new.nes', '.', '..']);
const bytes = (size, value = 1) => new Uint8Array(size).fill(value);

test('the numbers are the programs\' own', () => {
  const { bankBytes, bankSampleCount, listPieceLength, sampleAlignment, paddingByte } = format;
  assert.deepEqual({ bankBytes, bankSampleCount, listPieceLength, sampleAlignment, paddingByte },
    { bankBytes: 13568, bankSampleCount: 63, listPieceLength: 127, sampleAlignment: 64, paddingByte: 0x55 });
});

test('padding fills to the alignment with the padding byte and keeps a whole sample', () => {
  for (const [size, expected] of [[1, 64], [63, 64], [64, 64], [65, 128], [200, 256]]) {
    const out = padded(bytes(size, 7), format);
    assert.equal(out.length, expected, `${size}`);
    assert.ok(out.subarray(0, size).every((b) => b === 7));
    assert.ok(out.subarray(size).every((b) => b === 0x55));
  }
});

test('the figures count bytes and samples and say when either is over', () => {
  const at = (count, size) => Array.from({ length: count }, () => ({ bytes: bytes(size) }));
  assert.deepEqual(bankFigures([], format), { bytes: 0, samples: 0, bytesOver: false, samplesOver: false });
  assert.deepEqual(bankFigures(at(2, 6784), format),
    { bytes: 13568, samples: 2, bytesOver: false, samplesOver: false });
  assert.equal(bankFigures([...at(2, 6784), ...at(1, 1)], format).bytesOver, true);
  assert.equal(bankFigures(at(63, 64), format).samplesOver, false);
  assert.equal(bankFigures(at(64, 64), format).samplesOver, true);
});

test('list names: what a line carries whole, and what clashes', () => {
  const cases = [
    ['kick.dmc', true], ['kit/kick.dmc', true], ['', false], ['a\nb.dmc', false], ['a\rb', false],
    ['a\0b', false], ['\uFEFFkick.dmc', false], ['kit//kick.dmc', false], ['./kick.dmc', false],
    ['kit/../kick.dmc', false], [`${format.romName}/kick.dmc`, false],
    // A line carries a name shorter than a list piece, in bytes.
    ['n'.repeat(format.listPieceLength - 1), true], ['n'.repeat(format.listPieceLength), false],
    ['é'.repeat(63), true], ['é'.repeat(64), false],
  ];
  for (const [name, whole] of cases) assert.equal(carried(name, format, reserved), whole, JSON.stringify(name));
  assert.equal(clashes('kit', 'kit/kick.dmc'), true);
  assert.equal(clashes('kit/kick.dmc', 'kit'), true);
  assert.equal(clashes('kit2/kick.dmc', 'kit'), false);
});

test('the bank\'s list: samples under their own names, or a safe one with a note', () => {
  const list = bankList([{ name: 'a.dmc', bytes: bytes(64) }, { name: 'a.dmc', bytes: bytes(64, 2) },
    { name: 'n'.repeat(130), bytes: bytes(64, 3) }, { name: 'kit', bytes: bytes(64) },
    { name: 'kit/x.dmc', bytes: bytes(64) }], format, reserved);
  assert.equal(list.text, 'a.dmc\nsample-1.dmc\nsample-2.dmc\nkit\nsample-3.dmc\n');
  assert.deepEqual(list.files.map(([name]) => name), ['a.dmc', 'sample-1.dmc', 'sample-2.dmc', 'kit',
    'sample-3.dmc']);
  assert.equal(list.files[1][1][0], 2);
  assert.deepEqual(list.notes, ['"a.dmc" is listed as sample-1.dmc: another sample has that name.',
    `"${'n'.repeat(130)}" is listed as sample-2.dmc: a list line cannot carry that name.`,
    '"kit/x.dmc" is listed as sample-3.dmc: a list line cannot carry that name.']);
});

test('rows added again replace their earlier rows where they stood; others are kept', () => {
  const [a, b, c, x] = ['a', 'b', 'c', 'x'].map((name) => Symbol(name));
  const row = (name, origin, size = 64) => ({ name, bytes: bytes(size), origin });
  let bank = withRows([], [row('x.dmc', x)]).bank;
  let added = withRows(bank, [row('kit/a.dmc', a), row('kit/b.dmc', b), row('kit/c.dmc', c)]);
  assert.equal(added.replaced, 0);
  bank = withRows(added.bank, [row('y.dmc', Symbol('y'))]).bank;
  // The kit again (made anew, its sizes changed): in its old place, once.
  added = withRows(bank, [row('kit/a.dmc', a, 128), row('kit/b.dmc', b), row('kit/c.dmc', c)]);
  assert.equal(added.replaced, 3);
  assert.deepEqual(added.bank.map((s) => s.name), ['x.dmc', 'kit/a.dmc', 'kit/b.dmc', 'kit/c.dmc', 'y.dmc']);
  assert.equal(added.bank[1].bytes.length, 128);
  // One of its samples alone: that row only.
  added = withRows(added.bank, [row('kit/b.dmc', b, 192)]);
  assert.equal(added.replaced, 1);
  assert.deepEqual(added.bank.map((s) => s.bytes.length), [64, 128, 192, 64, 64]);
});
