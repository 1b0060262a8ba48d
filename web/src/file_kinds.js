// What a chosen file is, told by its content before any program sees it:
// a sound file by its format's mark, a NES ROM by the iNES mark, an NSF
// template or an NSF by its mark and size, a text or a list of samples by
// its characters, a DPCM sample by having no mark, a save by its size.
// Each chooser of the page expects one kind; a file of another kind gets the page's sentence of
// what it is and where it goes, and no program is run on it. A file of no
// kind the page knows is left to the program, which says what it makes of
// it. Pure, but for `kindOfFile`, which reads a File's first bytes. `format`
// is RULES (common/rules.h): its saveSize and nsfImageSize, KEXO2NSF's own
// sizes, and sampleSuffix, a DPCM sample's.

import { ROM_NAME, TEMPLATE_NAME } from './names.js';

// Enough of a file's start to find two MPEG audio frames one after another.
export const HEAD_BYTES = 8192;

const INES_MARK = [0x4e, 0x45, 0x53, 0x1a]; // "NES" and 1A: a NES ROM
const NSF_MARK = [0x4e, 0x45, 0x53, 0x4d, 0x1a]; // "NESM" and 1A: an NSF

const startsWith = (head, mark, at = 0) => mark.every((byte, i) => head[at + i] === byte);
const text = (head, at, length) => String.fromCharCode(...head.subarray(at, at + length));

// MPEG audio's bit rates (kbit/s) by version 1 or 2 (2.5 as 2) and layer.
const MPEG_BIT_RATES = {
  '1-1': [32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448],
  '1-2': [32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384],
  '1-3': [32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320],
  '2-1': [32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256],
  '2-2': [8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160],
};
const MPEG_RATES = { 3: [44100, 48000, 32000], 2: [22050, 24000, 16000], 0: [11025, 12000, 8000] };

// The length of the MPEG audio frame whose header is at `at`, or 0 when
// there is none there.
export function mpegFrameLength(head, at) {
  if (at + 4 > head.length || head[at] !== 0xff || (head[at + 1] & 0xe0) !== 0xe0) return 0;
  const version = (head[at + 1] >> 3) & 3; // 3: MPEG 1, 2: MPEG 2, 0: MPEG 2.5
  const layer = 4 - ((head[at + 1] >> 1) & 3); // 1, 2 or 3 (4: reserved)
  const bitRateIndex = head[at + 2] >> 4;
  const rateIndex = (head[at + 2] >> 2) & 3;
  if (version === 1 || layer === 4 || bitRateIndex === 0 || bitRateIndex === 15 || rateIndex === 3)
    return 0;
  const table = MPEG_BIT_RATES[version === 3 ? `1-${layer}` : `2-${Math.min(layer, 2)}`];
  const bitRate = table[bitRateIndex - 1] * 1000;
  const rate = MPEG_RATES[version][rateIndex];
  const padding = (head[at + 2] >> 1) & 1;
  if (layer === 1) return (Math.floor(12 * bitRate / rate) + padding) * 4;
  const perFrame = layer === 3 && version !== 3 ? 72 : 144;
  return Math.floor(perFrame * bitRate / rate) + padding;
}

// The name of the sound format whose mark the file starts with, or null:
// those WAV2DMC reads (through libsndfile and its codecs). An MPEG audio
// file without an ID3 tag counts only with two frames one after the other,
// since one frame's four bytes may well begin a DPCM sample.
export function soundFormat(head) {
  const tag = (at) => text(head, at, 4);
  if (head.length >= 12 && ['RIFF', 'RF64', 'BW64'].includes(tag(0)) && tag(8) === 'WAVE') return 'WAV';
  if (head.length >= 12 && tag(0) === 'FORM' && ['AIFF', 'AIFC'].includes(tag(8))) return 'AIFF';
  if (head.length >= 12 && tag(0) === 'FORM' && tag(8) === '8SVX') return '8SVX';
  if (tag(0) === 'riff') return 'Wave64';
  if (tag(0) === '.snd') return 'AU';
  if (tag(0) === 'caff') return 'CAF';
  if (tag(0) === 'fLaC') return 'FLAC';
  if (tag(0) === 'OggS') {
    if (text(head, 28, 8) === 'OpusHead') return 'Opus';
    if (text(head, 29, 6) === 'vorbis') return 'Ogg Vorbis';
    if (text(head, 29, 4) === 'FLAC') return 'FLAC';
    return 'Ogg';
  }
  if (text(head, 0, 3) === 'ID3' && head[3] < 0xff) return 'MP3';
  const first = mpegFrameLength(head, 0);
  if (first > 0 && mpegFrameLength(head, first) > 0) return 'MP3';
  return null;
}

// Whether the file's start is text: UTF-8 (a character the start cuts in
// two counts), no control character but tabs and line breaks, and a space
// or a line break somewhere. A DPCM sample is a stream of bits: even one of
// silence (0x55, "UUU...") holds no space.
export function isText(head, size) {
  if (head.length === 0) return false;
  let decoded;
  try {
    decoded = new TextDecoder('utf-8', { fatal: true }).decode(head, { stream: head.length < size });
  } catch {
    return false;
  }
  return !/[\u0000-\u0008\u000b\u000e-\u001f\u007f]/.test(decoded) && /[ \n\r\t]/.test(decoded);
}

// The names a list of samples holds, when the text is one: each line that
// is not empty names a DPCM sample (NAME.dmc), as DCM2KEXO's list and a
// kit's list do. Otherwise null.
export function listedSamples(head, size, format) {
  const text = new TextDecoder().decode(head, { stream: head.length < size });
  const lines = text.split(/\r?\n/);
  // The start may end inside a line.
  if (head.length < size) lines.pop();
  const names = lines.map((line) => line.trim()).filter((line) => line !== '');
  const suffix = format.sampleSuffix.toLowerCase();
  return names.length > 0 && names.every((name) => name.toLowerCase().endsWith(suffix)) ? names : null;
}

const isNsfName = (name) => /\.nsf$/i.test(name);
const isSampleName = (name, format) => name.toLowerCase().endsWith(format.sampleSuffix.toLowerCase());

// The kind of a file of `size` bytes named `name` that starts with `head`:
// { kind: 'sound', format }, { kind: 'list', names }, or 'rom', 'template',
// 'nsf', 'text', 'sample', 'save' or 'unknown' as kind. A mark counts
// before a size: a WAV of a save's size is a sound.
//
// An NSF that KEXO2NSF made is its template with a song laid in: the same
// mark and size, and nothing else in it tells them apart. So an NSF of
// another size is no template (KEXO2NSF takes none), and one of the
// template's size is the musician's NSF when its name says so (NAME.nsf, as
// KEXO2NSF's output is named), the template otherwise. A DPCM sample has no
// mark either: a file that has none of the marks, is not text, and is
// named NAME.dmc, is a sample.
export function fileKind(head, size, format, name = '') {
  const sound = soundFormat(head);
  if (sound) return { kind: 'sound', format: sound };
  if (startsWith(head, INES_MARK)) return { kind: 'rom' };
  if (startsWith(head, NSF_MARK))
    return { kind: size === format.nsfImageSize && !isNsfName(name) ? 'template' : 'nsf' };
  if (size === format.nsfImageSize) return { kind: 'template' };
  if (isText(head, size)) {
    const names = listedSamples(head, size, format);
    return names ? { kind: 'list', names } : { kind: 'text' };
  }
  if (isSampleName(name, format)) return { kind: 'sample' };
  if (size === format.saveSize) return { kind: 'save' };
  return { kind: 'unknown' };
}

// Where each kind of file goes in the page: its chooser's label, and the
// panel (or part of one) it is in.
export const PLACES = {
  template: { label: `NSF template (${TEMPLATE_NAME})`, panel: 'Tracker files' },
  rom: { label: `Tracker ROM (${ROM_NAME})`, panel: 'Tracker files' },
  save: { label: 'Save file (.SAV)', panel: 'Save file to NSF' },
  nsf: { label: 'NSF to play', panel: 'Hear the NSF' },
  sample: { label: 'Sample files (.dmc)', panel: 'Sample bank to ROM' },
  sound: { label: 'Sound files', panel: 'Sounds to DPCM samples' },
};

const WANTED = {
  template: (format) => `an NSF template (${format.nsfImageSize} bytes, starting with "NESM")`,
  rom: () => 'a tracker ROM',
  save: (format) => `a save file (an uncompressed .SAV of ${format.saveSize} bytes)`,
  nsf: () => 'an NSF',
  sample: () => 'a DPCM sample',
  sound: () => 'a sound',
};

function whatItIs(kind, format) {
  if (kind.kind === 'sound') return `a sound file (${kind.format})`;
  if (kind.kind === 'rom') return 'a NES ROM (it starts with the iNES mark)';
  if (kind.kind === 'template') return `an NSF template (${format.nsfImageSize} bytes)`;
  if (kind.kind === 'nsf') return 'an NSF, a song to hear';
  if (kind.kind === 'sample') return 'a DPCM sample (it has no sound file\'s mark)';
  if (kind.kind === 'list') {
    const count = kind.names.length;
    return `a list of ${count} DPCM sample${count === 1 ? '' : 's'} (${kind.names.slice(0, 3).join(', ')}` +
      `${count > 3 ? ', …' : ''})`;
  }
  if (kind.kind === 'text') return 'a text file';
  return `the size of a save file (${format.saveSize} bytes)`;
}

// Where a file of each kind goes, said in the chooser `slot`.
function whereItGoes(slot, kind) {
  const at = (place) => `it goes in "${place.label}" under "${place.panel}"`;
  if (kind.kind === 'sound' && slot === 'sample') {
    return 'it goes in "Sound files" under "Sounds to DPCM samples", where WAV2DMC makes a DPCM ' +
      'sample of it for the bank ("Add to bank")';
  }
  if (kind.kind === 'nsf' && slot === 'template') {
    return `${at(PLACES.nsf)}. An NSF that KEXO2NSF made is the template with a song laid in; the ` +
      `template itself is the tracker's ${TEMPLATE_NAME}`;
  }
  if (kind.kind === 'list') {
    return `this page makes the list itself from the bank: choose the samples it names in ` +
      `"${PLACES.sample.label}" under "${PLACES.sample.panel}", in its order`;
  }
  if (kind.kind === 'text') {
    return 'no chooser of this page takes text (a song\'s name, composer and copyright are typed ' +
      `under "${PLACES.save.panel}")`;
  }
  return at(PLACES[kind.kind]);
}

// Which kinds each chooser takes. A file of no kind the page knows is the
// program's to judge; a save's size tells nothing in the bank, where a
// sample may have any size; the template is an NSF too, which the player
// may play.
const TAKES = {
  template: ['template'], rom: ['rom'], save: ['save'], nsf: ['nsf', 'template'],
  sample: ['sample', 'save'], sound: ['sound'],
};

// The page's sentence for a file of `kind` chosen in `slot` (a key of
// PLACES), or null when the chooser takes it (or its kind is unknown, and
// the program is to judge it).
export function misplaced(slot, name, kind, format) {
  if (kind.kind === 'unknown' || TAKES[slot].includes(kind.kind)) return null;
  return `${name} is ${whatItIs(kind, format)}, not ${WANTED[slot](format)}: ` +
    `${whereItGoes(slot, kind)}. It was not taken here.`;
}

// The page's note, beside the program's message, for a file of no kind it
// knows given to the program in `slot`: what the program expected of it.
export function unknownNote(slot, name, size, format) {
  if (slot === 'save' && size !== format.saveSize) {
    return `${name} is ${size} bytes, not a save file's ${format.saveSize}: choose the song's ` +
      `uncompressed .SAV in "${PLACES.save.label}".`;
  }
  if (slot === 'template' && size !== format.nsfImageSize) {
    return `${name} is ${size} bytes, not an NSF template's ${format.nsfImageSize}: choose the ` +
      `tracker's ${TEMPLATE_NAME} in "${PLACES.template.label}".`;
  }
  if (slot === 'rom') {
    return `${name} does not start with the iNES mark that a NES ROM starts with: choose the ` +
      `tracker's ${ROM_NAME} in "${PLACES.rom.label}".`;
  }
  return null;
}

// A File's kind, from its first bytes, its size and its name.
export async function kindOfFile(file, format) {
  const head = new Uint8Array(await file.slice(0, HEAD_BYTES).arrayBuffer());
  return fileKind(head, file.size, format, file.name || '');
}
