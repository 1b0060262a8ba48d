// What the page shows of WAV2DMC's JSON report: the golden report of one
// small kit (tests/golden/wav2dmc, the one WAV2DMC's own tests compare with) read as
// the sound panel reads a run's, and the golden reports of refused runs.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { kitFacts, rateText, refusalFacts, sampleFacts, settingsRefused } from '../src/report.js';

const root = resolve(import.meta.dirname, '..', '..');
const golden = (name) => JSON.parse(readFileSync(join(root, 'tests', 'golden', 'wav2dmc', 'report', name), 'utf8'));
const report = golden('report.json');

test('each sample\'s rate, its own gain and what trimming saved', () => {
  assert.deepEqual(report.samples.map((sample) => sampleFacts(sample, report.kit.gainDb)), [
    { rate: '15 (33143.94 Hz)', ownGain: null, trimmed: '1088 bytes' },
    { rate: '15 (33143.94 Hz)', ownGain: '-4.0 dB, this sound\'s own (--gain-of), where the kit\'s is -2.0 dB',
      trimmed: '1920 bytes' },
  ]);
  const sample = report.samples[0];
  // Trimming asked for that found nothing to trim, and none asked for.
  assert.equal(sampleFacts({ ...sample, trimmedBytes: 0, trimmedMs: null }, 0).trimmed,
    'nothing, the sound stays within one step of its zero throughout');
  assert.equal(sampleFacts({ ...sample, trimmedBytes: null, trimmedMs: null }, 0).trimmed, null);
  assert.equal(rateText(0, 4181.71), '0 (4181.71 Hz)');
});

test('the kit\'s bank and what trimming saved; a kit over the bank says so', () => {
  assert.deepEqual(kitFacts(report.kit), {
    bank: '2 samples, 3520 bytes in the bank: fits DCM2KEXO\'s bank of 13568 bytes and 63 samples',
    trimmed: '3008 bytes',
  });
  assert.match(kitFacts({ ...report.kit, bytes: 14000, fits: false }).bank,
    /^2 samples, 14000 bytes in the bank: more than DCM2KEXO's bank of 13568 bytes and 63 samples holds$/);
  assert.equal(kitFacts({ ...report.kit, trimmedBytes: null }).trimmed, null);
});

test('a refused run\'s refusals, each with its sound (or the kit), its kind and its cause', () => {
  assert.deepEqual(refusalFacts(report), []);
  assert.deepEqual(refusalFacts(golden('refused-kit-sounds.json')), [
    'missing.wav: it could not be read (No such file or directory).',
    'silent.wav: it is not a sound WAV2DMC makes a sample of.',
  ]);
  assert.deepEqual(refusalFacts(golden('refused-kit-too-long.json')), [
    'The kit: it does not fit: too long for the bank, or with no room around the start level.',
  ]);
  // Only what other settings answer is a refusal of the settings.
  assert.equal(settingsRefused(golden('refused-silent.json')), false);
  assert.equal(settingsRefused(golden('refused-kit-sounds.json')), false);
  assert.equal(settingsRefused(golden('refused-kit-too-long.json')), true);
  // A kind this page does not know yet is still said.
  assert.deepEqual(refusalFacts({ refusals: [{ kind: 'new-kind', sound: 'a.wav', cause: null }] }),
    ['a.wav: refused (new-kind).']);
});
