// A chosen file's kind by its content, and the page's sentence for a file
// in the wrong chooser: on files the real encoders make and on tracker
// files laid out as the tracker's are.
import { test, before } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { readRules } from '../rules.mjs';
import { aiff, tone, wav } from '../tests/sounds.mjs';

const root = resolve(import.meta.dirname, '..', '..');
const format = readRules(join(root, 'common', 'rules.h'));
// The page's modules take RULES from the script the build puts before them.
globalThis.RULES = format;
const { fileKind, kindOfFile, misplaced, mpegFrameLength, soundFormat, unknownNote } =
  await import('../src/file_kinds.js');
let folder;

const run = (program, args) => {
  const result = spawnSync(program, args, { cwd: folder });
  assert.equal(result.status, 0, `${program}: ${result.stderr}`);
};
const bytesOf = (name) => new Uint8Array(readFileSync(join(folder, name)));
const kindOf = (bytes) => fileKind(bytes.subarray(0, 8192), bytes.length, format);

before(() => {
  folder = mkdtempSync(join(tmpdir(), 'kexo-kinds-'));
  const voice = wav(tone(0.3, 44100, [[220, 8000], [1800, 3000]]), 44100);
  spawnSync('sh', ['-c', 'cat > voice.wav'], { cwd: folder, input: voice });
  run('flac', ['--silent', '-o', 'voice.flac', 'voice.wav']);
  run('flac', ['--silent', '--ogg', '-o', 'voice.oga', 'voice.wav']);
  run('oggenc', ['--quiet', '-o', 'voice.ogg', 'voice.wav']);
  run('opusenc', ['--quiet', 'voice.wav', 'voice.opus']);
  run('lame', ['--quiet', '-b', '128', 'voice.wav', 'plain.mp3']);
  run('lame', ['--quiet', '--add-id3v2', '--tt', 'Kick', 'voice.wav', 'tagged.mp3']);
});

test('the sizes are KEXO2NSF\'s own', () => {
  assert.deepEqual([format.saveSize, format.nsfImageSize], [8192, 32896]);
});

test('sound files are told by their format\'s mark', () => {
  const voice = wav(tone(0.1, 22050, [[440, 9000]]), 22050);
  const cases = [
    [voice, 'WAV'], [aiff(tone(0.1, 22050, [[440, 9000]]), 22050), 'AIFF'],
    [bytesOf('voice.flac'), 'FLAC'], [bytesOf('voice.oga'), 'FLAC'],
    [bytesOf('voice.ogg'), 'Ogg Vorbis'], [bytesOf('voice.opus'), 'Opus'],
    [bytesOf('plain.mp3'), 'MP3'], [bytesOf('tagged.mp3'), 'MP3'],
  ];
  for (const [bytes, name] of cases) {
    assert.equal(soundFormat(bytes.subarray(0, 8192)), name, name);
    assert.deepEqual(kindOf(bytes), { kind: 'sound', format: name });
  }
  // A WAV file of exactly a save's size is still a sound.
  const saveSized = new Uint8Array(8192);
  saveSized.set(voice.subarray(0, 8192));
  assert.deepEqual(kindOf(saveSized), { kind: 'sound', format: 'WAV' });
});

test('one MPEG frame header is not an MP3 file: a DPCM sample may begin with one', () => {
  const plain = bytesOf('plain.mp3');
  const first = mpegFrameLength(plain, 0);
  assert.ok(first > 400 && first < 420, String(first)); // 128 kbit/s at 44.1 kHz: 417 or 418
  // The same first frame, then bytes that are no frame.
  const lone = new Uint8Array(plain.length).fill(0x55);
  lone.set(plain.subarray(0, first));
  assert.equal(soundFormat(lone.subarray(0, 8192)), null);
  assert.deepEqual(kindOf(lone), { kind: 'unknown' });
  // A sample of all-ones steps: 0xFF bytes are no frame (bit rate index 15).
  assert.equal(soundFormat(new Uint8Array(4096).fill(0xff)), null);
});

test('the tracker\'s files are told by the iNES and NSF marks and their sizes', () => {
  // A ROM: the iNES header, then its banks.
  const rom = new Uint8Array(16 + 8 * 16384).fill(0xea);
  rom.set([0x4e, 0x45, 0x53, 0x1a, 8, 0, 0x10, 0]);
  assert.deepEqual(kindOf(rom), { kind: 'rom' });
  // "NESM" and 1A: an NSF; of the template's size, the template unless
  // its name is an NSF's, as KEXO2NSF's output (the template with a song
  // laid in) is named.
  const template = new Uint8Array(32896).fill(0x7e);
  template.set([0x4e, 0x45, 0x53, 0x4d, 0x1a, 1, 8, 1]);
  assert.deepEqual(kindOf(template), { kind: 'template' });
  assert.deepEqual(fileKind(template, template.length, format, 'template.bin'), { kind: 'template' });
  assert.deepEqual(fileKind(template, template.length, format, 'My Song.NSF'), { kind: 'nsf' });
  assert.deepEqual(kindOf(template.subarray(0, 1000)), { kind: 'nsf' });
  assert.deepEqual(kindOf(new Uint8Array(8192).fill(0x33)), { kind: 'save' });
  assert.deepEqual(kindOf(new Uint8Array(32896).fill(1)), { kind: 'template' });
  for (const size of [0, 1, 8191, 8193, 32895]) {
    assert.deepEqual(kindOf(new Uint8Array(size).fill(7)), { kind: 'unknown' }, String(size));
  }
});

test('text is told from a sample by its characters, a list by its lines, a sample by its name', () => {
  const text = (string) => new TextEncoder().encode(string);
  const kindNamed = (bytes, name) => fileKind(bytes.subarray(0, 8192), bytes.length, format, name);
  // A long text cut inside a character at the start's end is still text.
  const notes = text('Drums for the song, take 2 — the snare is too loud.\n'.repeat(1200));
  assert.ok(notes.length > 8192);
  assert.deepEqual(kindNamed(notes, 'notes.txt'), { kind: 'text' });
  assert.deepEqual(kindNamed(notes, 'notes.dmc'), { kind: 'text' });
  assert.deepEqual(kindNamed(text('kick.dmc\r\nkit/snare.DMC\n\n'), 'samples.txt'),
    { kind: 'list', names: ['kick.dmc', 'kit/snare.DMC'] });
  assert.deepEqual(kindNamed(text('kick.dmc\nreadme\n'), 'x.txt'), { kind: 'text' });
  // Samples are not text, even silence (0x55, "UUU..."), and one of a
  // save's size named as a sample is a sample.
  const silence = new Uint8Array(512).fill(0x55);
  assert.deepEqual(kindNamed(silence, 'quiet.dmc'), { kind: 'sample' });
  assert.deepEqual(kindNamed(silence, 'quiet.bin'), { kind: 'unknown' });
  assert.deepEqual(kindNamed(new Uint8Array(8192).fill(0x33), 'long.dmc'), { kind: 'sample' });
  assert.deepEqual(kindNamed(new Uint8Array(8192).fill(0x33), 'song.sav'), { kind: 'save' });
  assert.deepEqual(kindNamed(new Uint8Array(0), 'empty.txt'), { kind: 'unknown' });
});

test('every kind of file in every chooser that does not take it is said, with where it goes', () => {
  const kinds = {
    sound: { kind: 'sound', format: 'WAV' }, rom: { kind: 'rom' }, template: { kind: 'template' },
    nsf: { kind: 'nsf' }, save: { kind: 'save' }, sample: { kind: 'sample' },
    list: { kind: 'list', names: ['a.dmc', 'b.dmc', 'c.dmc', 'd.dmc'] }, text: { kind: 'text' },
  };
  const takes = { template: ['template'], rom: ['rom'], save: ['save'], nsf: ['nsf', 'template'],
    sample: ['sample', 'save'], sound: ['sound'] };
  for (const [slot, taken] of Object.entries(takes)) {
    for (const [name, kind] of Object.entries(kinds)) {
      const said = misplaced(slot, `file.${name}`, kind, format);
      if (taken.includes(name)) {
        assert.equal(said, null, `${slot} takes ${name}`);
      } else {
        assert.match(said, /^file\.\w+ is .+, not .+: .+\. It was not taken here\.$/, `${name} in ${slot}`);
        assert.match(said, / under "[^"]+"/, `${name} in ${slot}: where it goes`);
      }
    }
  }
  assert.equal(misplaced('template', 'song.nsf', kinds.nsf, format), 'song.nsf is an NSF, a song to ' +
    'hear, not an NSF template (32896 bytes, starting with "NESM"): it goes in "NSF to play" under ' +
    '"Hear the NSF". An NSF that KEXO2NSF made is the template with a song laid in; the template ' +
    'itself is the tracker\'s ROZEZUZ.BIN. It was not taken here.');
  assert.equal(misplaced('sound', 'tone.dmc', kinds.sample, format), 'tone.dmc is a DPCM sample (it ' +
    'has no sound file\'s mark), not a sound: it goes in "Sample files (.dmc)" under "Sample bank to ' +
    'ROM". It was not taken here.');
  assert.equal(misplaced('sample', 'notes.txt', kinds.text, format), 'notes.txt is a text file, not ' +
    'a DPCM sample: no chooser of this page takes text (a song\'s name, composer and copyright are ' +
    'typed under "Save file to NSF"). It was not taken here.');
  assert.equal(misplaced('nsf', 'kit.txt', kinds.list, format), 'kit.txt is a list of 4 DPCM samples ' +
    '(a.dmc, b.dmc, c.dmc, …), not an NSF: this page makes the list itself from the bank: choose the ' +
    'samples it names in "Sample files (.dmc)" under "Sample bank to ROM", in its order. It was not ' +
    'taken here.');
  assert.equal(misplaced('nsf', 'kexo.nes', kinds.rom, format), 'kexo.nes is a NES ROM (it starts ' +
    'with the iNES mark), not an NSF: it goes in "Tracker ROM (kexo.nes)" under "Tracker files". ' +
    'It was not taken here.');
});

test('a file in the wrong chooser gets the page\'s sentence of what it is and where it goes', () => {
  const sound = { kind: 'sound', format: 'WAV' };
  const flac = { kind: 'sound', format: 'FLAC' };
  const rom = { kind: 'rom' };
  const save = { kind: 'save' };
  const unknown = { kind: 'unknown' };
  assert.equal(misplaced('save', 'kick.wav', sound, format), 'kick.wav is a sound file (WAV), not a ' +
    'save file (an uncompressed .SAV of 8192 bytes): it goes in "Sound files" under "Sounds to ' +
    'DPCM samples". It was not taken here.');
  assert.equal(misplaced('sound', 'kexo.nes', rom, format), 'kexo.nes is a NES ROM (it starts with ' +
    'the iNES mark), not a sound: it goes in "Tracker ROM (kexo.nes)" under "Tracker files". It ' +
    'was not taken here.');
  assert.equal(misplaced('rom', 'kick.flac', flac, format), 'kick.flac is a sound file (FLAC), not ' +
    'a tracker ROM: it goes in "Sound files" under "Sounds to DPCM samples". It was not taken here.');
  assert.match(misplaced('sample', 'kick.wav', sound, format),
    /^kick\.wav is a sound file \(WAV\), not a DPCM sample: it goes in "Sound files" under "Sounds to DPCM samples", where WAV2DMC makes a DPCM sample of it/);
  assert.match(misplaced('template', 'song.sav', save, format),
    /^song\.sav is the size of a save file \(8192 bytes\), not an NSF template .*"Save file \(\.SAV\)"/);
  // What a chooser takes, a sample of any size and a file of no known kind
  // are not the page's to judge.
  for (const [slot, kind] of [['save', save], ['rom', rom], ['sound', sound], ['sample', save],
    ['sample', unknown], ['sound', unknown], ['rom', unknown], ['template', { kind: 'template' }]]) {
    assert.equal(misplaced(slot, 'x', kind, format), null, `${slot} ${kind.kind}`);
  }
});

test('a file of no known kind gets a note of what the program expected, beside its message', () => {
  assert.equal(unknownNote('save', 'short.sav', 8191, format), 'short.sav is 8191 bytes, not a save ' +
    'file\'s 8192: choose the song\'s uncompressed .SAV in "Save file (.SAV)".');
  assert.match(unknownNote('template', 't.bin', 32895, format), /^t\.bin is 32895 bytes, not an NSF template's 32896/);
  assert.match(unknownNote('rom', 'kexo.nes', 100, format), /does not start with the iNES mark/);
  assert.equal(unknownNote('save', 'song.sav', 8192, format), null);
  assert.equal(unknownNote('sound', 'notes.txt', 10, format), null);
});

test('a File is judged by its first bytes and its size', async () => {
  const big = new Uint8Array(100000).fill(0x55);
  big.set(bytesOf('voice.flac').subarray(0, 64));
  assert.deepEqual(await kindOfFile(new Blob([big]), format), { kind: 'sound', format: 'FLAC' });
  assert.deepEqual(await kindOfFile(new Blob([new Uint8Array(8192)]), format), { kind: 'save' });
  assert.deepEqual(await kindOfFile(new File([new Uint8Array(8192)], 'a.dmc'), format), { kind: 'sample' });
});
