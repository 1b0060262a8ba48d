// What the page picks out of WAV2DMC's report: the program's lines, as the
// program wrote them.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { kitFacts, sampleFacts, soundReports } from '../src/report.js';

const kit = `Input: kick.wav: WAV (Microsoft), Signed 16 bit PCM, 1 channel at 44100 Hz, 1.200 s
DMC rate: 13 (21306.80 Hz), 16047 steps
Trimmed: 12.0 ms at the start and 434.9 ms at the end, where the sound stays within one step of its zero, and a fade of 4.0 ms to it at the end: 576 bytes saved
Levels: 2 to 127, the sound's zero at the start level 64
Written: kit/kick.dmc: 2048 bytes, 15 of them padding to a multiple of 64
Signal-to-noise ratio: 23.0 dB against the resampled sound

Input: hat.wav: WAV (Microsoft), Signed 16 bit PCM, 1 channel at 8000 Hz, 0.500 s
DMC rate: 15 (33143.90 Hz), 2071 steps
Trimmed: nothing, the sound stays within one step of its zero throughout
Levels: 0 to 127, the sound's zero at the start level 64
Gain: -3.0 dB, this sound's own (--gain-of), where the kit's is 0.0 dB
Written: kit/hat.dmc: 320 bytes, 61 of them padding to a multiple of 64
Signal-to-noise ratio: 9.1 dB against the resampled sound

Kit: 2 samples, 2368 bytes in the bank: fits DCM2KEXO's bank of 13568 bytes and 63 samples
Trimming saved 576 bytes of the kit
Play every sample at rate 15: the rate a sample is encoded at is the rate to play it at
`;

test('each sound\'s report gives its rate, its own gain and what trimming saved', () => {
  const reports = soundReports(kit);
  assert.equal(reports.length, 2);
  assert.deepEqual(reports.map(sampleFacts), [
    { rate: '13 (21306.80 Hz)', ownGain: null, trimmed: '576 bytes' },
    { rate: '15 (33143.90 Hz)', ownGain: '-3.0 dB, this sound\'s own (--gain-of), where the kit\'s is 0.0 dB',
      trimmed: 'nothing, the sound stays within one step of its zero throughout' },
  ]);
  // Without trimming (--no-trim) there is no line, and nothing is said.
  assert.equal(sampleFacts('Input: a.wav: WAV\nDMC rate: 0 (4181.71 Hz), 9 steps\n').trimmed, null);
});

test('the kit\'s summary gives the bank and what trimming saved', () => {
  assert.deepEqual(kitFacts(kit), {
    bank: '2 samples, 2368 bytes in the bank: fits DCM2KEXO\'s bank of 13568 bytes and 63 samples',
    trimmed: '576 bytes',
  });
  assert.deepEqual(soundReports('\nError, silent.wav holds only silence.\n\n'), []);
});
