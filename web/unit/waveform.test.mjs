// The waveform's arithmetic: reading the WAV files WAV2DMC writes, the
// columns' extremes, and where a preview parts from its reference.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { describe, envelope, levelHeight, partings, wavSamples, widened } from '../src/waveform.js';

function wav(values, rate = 44100, extraChunk = false) {
  const extra = extraChunk ? 10 : 0;
  const bytes = new Uint8Array(44 + extra + values.length * 2);
  const view = new DataView(bytes.buffer);
  const text = (at, s) => [...s].forEach((ch, i) => { bytes[at + i] = ch.charCodeAt(0); });
  text(0, 'RIFF'); view.setUint32(4, bytes.length - 8, true); text(8, 'WAVE');
  text(12, 'fmt '); view.setUint32(16, 16, true); view.setUint16(20, 1, true); view.setUint16(22, 1, true);
  view.setUint32(24, rate, true); view.setUint32(28, rate * 2, true); view.setUint16(32, 2, true);
  view.setUint16(34, 16, true);
  let at = 36;
  if (extraChunk) { text(at, 'LIST'); view.setUint32(at + 4, 2, true); at += 10; }
  text(at, 'data'); view.setUint32(at + 4, values.length * 2, true);
  values.forEach((v, i) => view.setInt16(at + 8 + 2 * i, v, true));
  return bytes;
}

test('a 16-bit WAV is read sample for sample, past chunks it does not need', () => {
  for (const extra of [false, true]) {
    const read = wavSamples(wav([0, 16384, -32768, 32767], 22050, extra));
    assert.equal(read.rate, 22050);
    assert.deepEqual(Array.from(read.samples), [0, 0.5, -1, 32767 / 32768]);
  }
  assert.throws(() => wavSamples(new Uint8Array(20)), /not a WAV/);
});

test('each column holds its stretch\'s lowest and highest value', () => {
  const shape = envelope(Float32Array.from([0, 1, -1, 0.5, 0.25, -0.5]), 3);
  assert.deepEqual(Array.from(shape.low), [0, -1, -0.5]);
  assert.deepEqual(Array.from(shape.high), [1, 0.5, 0.25]);
  // Widened: each column's extremes with its neighbours'.
  const wide = widened(shape);
  assert.deepEqual(Array.from(wide.low), [-1, -1, -1]);
  assert.deepEqual(Array.from(wide.high), [1, 1, 0.5]);
  // More columns than samples: each column takes a sample.
  assert.deepEqual(Array.from(envelope(Float32Array.from([0.5]), 2).high), [0.5, 0.5]);
});

test('a preview that follows its reference does not part; one that falls short does', () => {
  const n = 1000;
  const reference = Float32Array.from({ length: n }, (_, i) => 0.8 * Math.sin(i / 20));
  // Followed, with a fine hiss of a tenth of its level on it.
  const close = reference.map((v, i) => v + 0.08 * Math.sin(i * 2.7));
  assert.deepEqual(partings(reference, close, 100), []);
  // Fallen short from 300 to 399 and from 700 to 709: two stretches of whole columns.
  const clipped = reference.map((v, i) => ((i >= 300 && i < 400) || (i >= 700 && i < 710) ? v / 2 : v));
  const parted = partings(reference, clipped, 100);
  assert.equal(parted.length, 2);
  assert.deepEqual(parted[0], [300, 400]);
  assert.deepEqual(parted[1], [700, 710]);
  assert.equal(describe([], 44100, 44100), 'The preview follows the reference throughout, over 1.000 s.');
  assert.match(describe(parted, n, 1000), /^The preview parts from the reference in 2 places, over 1\.000 s: 0\.3\d\d s to 0\.\d+ s, 0\.700 s to 0\.710 s/);
  assert.deepEqual(partings(new Float32Array(10), new Float32Array(10), 5), [], 'silence');
  // A tail far quieter than the loudest stretch is not judged.
  const tail = reference.map((v, i) => (i >= 900 ? v / 100 : v));
  const hissy = tail.map((v, i) => (i >= 900 ? 0.02 * Math.sin(i * 2.7) : v));
  assert.deepEqual(partings(tail, hissy, 100), []);
  // A column or two where the two meet (a zero crossing) does not split a stretch.
  const steady = new Float32Array(1000).fill(0.8);
  const gapped = steady.map((v, i) => ((i >= 100 && i < 200) || (i >= 210 && i < 300) ? 0 : v));
  assert.deepEqual(partings(steady, gapped, 100), [[100, 300]]);
  const apart = steady.map((v, i) => ((i >= 100 && i < 200) || (i >= 240 && i < 300) ? 0 : v));
  assert.deepEqual(partings(steady, apart, 100), [[100, 200], [240, 300]]);
});

test('heights are levels in dB: full scale at the edge, -48 dB and below on the middle line', () => {
  const cases = [[1, 1], [-1, -1], [0.5, 1 - 6.0206 / 48], [10 ** (-24 / 20), 0.5],
    [-(10 ** (-36 / 20)), -0.25], [10 ** (-48 / 20), 0], [1e-6, 0], [0, 0], [2, 1]];
  for (const [value, height] of cases) {
    assert.ok(Math.abs(levelHeight(value) - height) < 1e-4, `${value}: ${levelHeight(value)}`);
  }
  // Every 12 dB down is one step of a quarter of the half height, however
  // quiet: a decay of 40 dB stays in sight to its end.
  assert.ok(Math.abs(levelHeight(0.1) - levelHeight(0.01) - 20 / 48) < 1e-9);
});
