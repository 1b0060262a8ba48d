// Sounds for the tests and the benchmark, made here: 16-bit mono PCM as WAV
// or AIFF files, and sums of sines.

// 16-bit mono PCM, as a WAV or an AIFF file.
export function wav(samples, rate) {
  const data = Buffer.alloc(samples.length * 2);
  samples.forEach((value, i) => data.writeInt16LE(value, i * 2));
  const header = Buffer.alloc(44);
  header.write('RIFF', 0);
  header.writeUInt32LE(36 + data.length, 4);
  header.write('WAVEfmt ', 8);
  header.writeUInt32LE(16, 16);
  header.writeUInt16LE(1, 20);
  header.writeUInt16LE(1, 22);
  header.writeUInt32LE(rate, 24);
  header.writeUInt32LE(rate * 2, 28);
  header.writeUInt16LE(2, 32);
  header.writeUInt16LE(16, 34);
  header.write('data', 36);
  header.writeUInt32LE(data.length, 40);
  return Buffer.concat([header, data]);
}

export function aiff(samples, rate) {
  const data = Buffer.alloc(samples.length * 2);
  samples.forEach((value, i) => data.writeInt16BE(value, i * 2));
  const common = Buffer.alloc(26);
  common.write('COMM', 0);
  common.writeUInt32BE(18, 4);
  common.writeUInt16BE(1, 8);
  common.writeUInt32BE(samples.length, 10);
  common.writeUInt16BE(16, 14);
  // The rate as an 80-bit extended float: exponent, then a 64-bit mantissa.
  const exponent = Math.floor(Math.log2(rate));
  common.writeUInt16BE(16383 + exponent, 16);
  common.writeBigUInt64BE(BigInt(rate) << BigInt(63 - exponent), 18);
  const sound = Buffer.alloc(16);
  sound.write('SSND', 0);
  sound.writeUInt32BE(8 + data.length, 4);
  const form = Buffer.alloc(12);
  form.write('FORM', 0);
  form.writeUInt32BE(4 + common.length + sound.length + data.length, 4);
  form.write('AIFF', 8);
  return Buffer.concat([form, common, sound, data]);
}

// How long a 16-bit PCM WAV file's sound lasts, by its header.
export function wavSeconds(bytes) {
  let channels = 0;
  let rate = 0;
  for (let at = 12; at + 8 <= bytes.length;) {
    const size = bytes.readUInt32LE(at + 4);
    const tag = bytes.toString('latin1', at, at + 4);
    if (tag === 'fmt ') [channels, rate] = [bytes.readUInt16LE(at + 10), bytes.readUInt32LE(at + 12)];
    if (tag === 'data') return size / (2 * channels) / rate;
    at += 8 + size + (size & 1);
  }
  throw new Error('a WAV file without data');
}

export function tone(seconds, rate, partials) {
  return Array.from({ length: Math.round(seconds * rate) }, (_, i) => Math.round(
    partials.reduce((sum, [hz, level]) => sum + level * Math.sin(2 * Math.PI * hz * i / rate), 0)));
}

// The drums of the kit tests: a short bright hat and a long low bass.
export const drums = () => ({
  'hat.wav': wav(tone(0.08, 44100, [[5000, 6000], [7300, 4000]]), 44100),
  'bass.wav': wav(tone(0.6, 22050, [[55, 20000]]), 22050),
});
