// The names the page gives the programs.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { join, resolve } from 'node:path';
import { readRules } from '../rules.mjs';

// names.js takes the fixed names from RULES, which the build puts before it.
globalThis.RULES = readRules(join(resolve(import.meta.dirname, '..', '..'), 'common', 'rules.h'));
const { argumentName, folderName } = await import('../src/names.js');

test('a name that would be taken as an option goes as ./NAME', () => {
  for (const [name, expected] of [['--list.wav', './--list.wav'], ['--help', './--help'],
    ['-h.wav', './-h.wav'], ['-', './-'], ['kick.wav', 'kick.wav'], ['a--b.wav', 'a--b.wav']])
    assert.equal(argumentName(name), expected, name);
});

test('a name a program cannot be given in its folder gets the fallback', () => {
  assert.equal(folderName('', 'sound.wav'), 'sound.wav');
  assert.equal(folderName('a/b.wav', 'sound.wav'), 'sound.wav');
  assert.equal(folderName('kexo.nes', 'sound.wav'), 'sound.wav');
  assert.equal(folderName('--list.wav', 'sound.wav'), '--list.wav');
});
