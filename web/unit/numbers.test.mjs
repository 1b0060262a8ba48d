// Numbers as people type them: the forms the page takes, as the plain
// number it gives the program, and those it refuses.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { fieldNumber, readNumber } from '../src/numbers.js';

const DB = { units: ['dB', 'db'] };

test('a number typed with a dash for its minus, a decimal comma or its unit is the plain number', () => {
  const cases = [
    ['-6', '-6'], ['\u22126', '-6'], ['\u2013 6', '-6'], ['-6,5', '-6.5'], ['\u22126,5 dB', '-6.5'],
    ['-6 dB', '-6'], ['-6dB', '-6'], ['-6 DB', '-6'], [' +3 ', '+3'], ['+ 3', '+3'], ['.5', '.5'], ['0', '0'],
    ['3.', '3.'], ['-6\u00a0dB', '-6'],
  ];
  for (const [typed, plain] of cases) assert.equal(readNumber(typed, DB), plain, typed);
  assert.equal(readNumber('20 s', { units: ['seconds', 's'] }), '20');
  assert.equal(readNumber('1,5 seconds', { units: ['seconds', 's'] }), '1.5');
  assert.equal(readNumber('64', { whole: true }), '64');
});

test('what is no number, or no whole number where one is asked, is refused', () => {
  for (const typed of ['', 'loud', '-', '6-', '1,000.5', '1,2,3', '6 dB dB', '--6', '1e3', 'Infinity', '0x10'])
    assert.equal(readNumber(typed, DB), null, typed);
  for (const typed of ['6.5', '6,5', '-', '64 dB'])
    assert.equal(readNumber(typed, { whole: true }), null, typed);
  assert.equal(readNumber('-6 dB', {}), null, 'a unit the field does not have');
  assert.deepEqual(fieldNumber('', 'Gain (dB)', 'type one.', DB), { refusal: '"Gain (dB)" holds no number: type one.' });
  assert.deepEqual(fieldNumber(' loud ', 'Gain (dB)', 'type one.', DB),
    { refusal: '"Gain (dB)" holds "loud", which is no number: type one.' });
  assert.deepEqual(fieldNumber('−3 dB', 'Gain (dB)', 'type one.', DB), { number: '-3' });
});
