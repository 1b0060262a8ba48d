// The page's cut of a header text against KEXO2NSF's own: for a table of
// texts, the bytes the page says will be stored are the bytes the console
// program stores in the NSF's field.
import { test, before } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import * as web from './browser.mjs';
import { readRules } from '../rules.mjs';
import { programText, storedBytes, storedText } from '../src/header_text.js';

const rules = readRules(join(import.meta.dirname, '..', '..', 'common', 'rules.h'));
let folder;

before(() => {
  folder = web.temporaryFolder();
  web.makeExamples(folder);
});

// The song name KEXO2NSF stores for `bytes` given as its argument, byte for
// byte (through bash's printf, so that bytes that are not UTF-8 get there
// as they are).
function storedByTheProgram(bytes) {
  const octal = [...bytes].map((byte) => `\\${byte.toString(8).padStart(3, '0')}`).join('');
  const result = spawnSync('bash', ['-c', `exec "$0" example.sav out.nsf "$(printf '${octal}')" c r`,
    join(web.programs, 'KEXO2NSF')], { cwd: folder });
  assert.equal(result.status, 0, result.stdout.toString());
  const field = readFileSync(join(folder, 'out.nsf')).subarray(14, 14 + rules.headerFieldSize);
  return field.subarray(0, field.indexOf(0));
}

const utf8 = (text) => Buffer.from(text, 'utf8');

test('the page stores of a text what KEXO2NSF stores', () => {
  const cases = [
    utf8('Example Song'), utf8('a'.repeat(31)), utf8('a'.repeat(32)), utf8('a'.repeat(45)),
    utf8('é'.repeat(15) + 'a'), // 31 bytes: kept
    utf8('é'.repeat(20)), // 40 bytes: 30 stored
    utf8('a'.repeat(29) + '\u{1F941}'), // an emoji across the 31st byte
    utf8('a'.repeat(27) + '\u{1F941}\u{1F941}'), // one that ends on it
    utf8('ab' + 'ドラム'.repeat(4)), // 3-byte characters, 38 bytes
    // Not UTF-8: cut at 31 bytes whatever falls there.
    Buffer.from([0xff, ...utf8('é'.repeat(20))]),
    Buffer.from([...utf8('a'.repeat(30)), 0xc3, 0xa9, 0xc0, 0xaf]), // an overlong "/"
    Buffer.from([...utf8('é'.repeat(15)), 0xed, 0xa0, 0x80]), // a surrogate's bytes
    Buffer.from([0xe3, 0x83]), // a character's start only: short, kept as it is
  ];
  for (const bytes of cases) {
    const expected = storedByTheProgram(bytes);
    assert.ok(Buffer.from(storedBytes(new Uint8Array(bytes), rules)).equals(expected),
      `${bytes.toString('hex')}: the program stores ${expected.toString('hex')}`);
  }
});

test('a text typed in the page: what is stored of it, and that as text', () => {
  assert.deepEqual(storedText('é'.repeat(20), rules),
    { givenBytes: 40, storedBytes: 30, text: 'é'.repeat(15), cut: true });
  assert.deepEqual(storedText('Example Song', rules),
    { givenBytes: 12, storedBytes: 12, text: 'Example Song', cut: false });
  // A lone surrogate, which no UTF-8 holds, goes to the program as U+FFFD;
  // what the page shows is what that stores.
  assert.equal(programText('a\uD800b'), 'a\uFFFDb');
  const lone = 'x'.repeat(28) + '\uD800';
  const stored = storedByTheProgram(utf8(programText(lone)));
  assert.equal(stored.toString('utf8'), storedText(lone, rules).text);
  assert.equal(stored.length, 31);
});
