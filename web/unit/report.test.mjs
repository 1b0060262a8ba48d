// What the page shows of WAV2DMC's JSON report: the golden report of one
// small kit (tests/golden/wav2dmc, the one WAV2DMC's own tests compare with) read as
// the sound panel reads a run's, and the golden reports of refused runs.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { kitFacts, rateText, refusalFacts, sampleFacts, settingsRefused, whatWasDone } from '../src/report.js';

const root = resolve(import.meta.dirname, '..', '..');
const golden = (name) => JSON.parse(readFileSync(join(root, 'tests', 'golden', 'wav2dmc', 'report', name), 'utf8'));
const report = golden('report.json');

test('each sample\'s rate and, in one line, what was done to its sound', () => {
  assert.deepEqual(report.samples.map((sample) => sampleFacts(sample, report.kit.gainDb, true)), [
    { rate: '15 (33143.94 Hz)', done: 'Trimmed 12.0 ms at the start and 485.1 ms at the end, fading to ' +
      'its zero over 4.0 ms (1088 bytes saved); gain -2.0 dB, the kit\'s ("Gain (dB)").' },
    { rate: '15 (33143.94 Hz)', done: 'Trimmed 12.0 ms at the start and 451.3 ms at the end, fading ' +
      'to its zero over 4.0 ms (1920 bytes saved); gain -4.0 dB, this sound\'s own (--gain-of), where the ' +
      'kit\'s is -2.0 dB.' },
  ]);
  const sample = { ...report.samples[0], ownGain: false };
  // Trimming asked for that found nothing to trim, and none asked for; one
  // sound's gain; a cut to one start; a sound kept whole past one start.
  assert.equal(whatWasDone({ ...sample, trimmedBytes: 0, trimmedMs: null, gainDb: 3.5 }, 3.5, false),
    'Nothing trimmed: the sound stays within one step of its zero throughout; gain 3.5 dB.');
  assert.equal(whatWasDone({ ...sample, trimmedBytes: null, trimmedMs: null, gainDb: 0 }, 0, false),
    'Gain 0.0 dB.');
  assert.equal(whatWasDone({ ...sample, trimmedBytes: 0, trimmedMs: { start: 0, end: 12.25, fade: 4 },
    cutSeconds: { from: 3.2, to: 0.969, fade: 0.242 }, gainDb: -6 }, -6, false),
  'Trimmed 0.0 ms at the start and 12.3 ms at the end, fading to its zero over 4.0 ms (0 bytes ' +
    'saved); cut to one start: 3.200 s long at this rate, now 0.969 s, fading out over its last ' +
    '0.242 s; gain -6.0 dB.');
  // Nothing left out at the ends: the fade alone, which a cut replaces.
  const ends = { trimmedBytes: 0, trimmedMs: { start: 0, end: 0, fade: 4 }, gainDb: 0 };
  assert.equal(whatWasDone({ ...sample, ...ends }, 0, false), 'Faded to its zero over its last 4.0 ms; gain 0.0 dB.');
  assert.equal(whatWasDone({ ...sample, ...ends, cutSeconds: { from: 3.2, to: 0.973, fade: 0.243 } }, 0, false),
    'Cut to one start: 3.200 s long at this rate, now 0.973 s, fading out over its last 0.243 s; gain 0.0 dB.');
  assert.equal(whatWasDone({ ...sample, trimmedBytes: null, warnings: ['longer-than-one-start'],
    gainDb: 0 }, 0, false), 'Kept whole, longer than one start of the DMC plays; gain 0.0 dB.');
  assert.equal(rateText(0, 4181.71), '0 (4181.71 Hz)');
});

test('the kit\'s bank and what trimming saved; a kit over the bank says so', () => {
  assert.deepEqual(kitFacts(report.kit), {
    bank: '2 samples, 3520 bytes in the bank: fits DCM2KEXO\'s bank of 13568 bytes and 63 samples',
    trimmed: '3008 bytes',
    quality: null,
  });
  // With a rate for each sample: the heard quality over the kit, against
  // one rate for the kit, or none that fits.
  const each = { ...report.kit, rates: 'fit-each', rate: null, heardSnrDb: 31.25, oneRate: 12,
    oneRateHeardSnrDb: 27.5 };
  assert.equal(kitFacts(each).quality, '31.3 dB of heard signal-to-noise ratio over the kit, each ' +
    'sample at its own rate, against 27.5 dB with one rate for the kit (rate 12)');
  assert.equal(kitFacts({ ...each, oneRate: null, oneRateHeardSnrDb: null }).quality, '31.3 dB of ' +
    'heard signal-to-noise ratio over the kit, each sample at its own rate, where no one rate for ' +
    'the kit fits');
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
