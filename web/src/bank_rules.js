// The bank's rules as the page applies them before DCM2KEXO runs: padding,
// the live figures, the names a list line can carry, and rows added from a
// run. Pure: a bank is an array of { name, bytes, origin } in bank order,
// and `format` is the programs' own rules (RULES: bankBytes,
// bankSampleCount, listPieceLength, sampleAlignment, paddingByte). What DCM2KEXO
// refuses is still its own to refuse.

const encoder = new TextEncoder();

export const isAligned = (bytes, format) => bytes.length % format.sampleAlignment === 0;

// A copy padded to the alignment with the padding byte, as WAV2DMC pads.
export function padded(bytes, format) {
  const size = Math.ceil(bytes.length / format.sampleAlignment) * format.sampleAlignment;
  const copy = new Uint8Array(size).fill(format.paddingByte);
  copy.set(bytes);
  return copy;
}

// What DCM2KEXO will count, and whether it is over its limits.
export function bankFigures(bank, format) {
  const bytes = bank.reduce((sum, sample) => sum + sample.bytes.length, 0);
  return {
    bytes, samples: bank.length,
    bytesOver: bytes > format.bankBytes, samplesOver: bank.length > format.bankSampleCount,
  };
}

// Whether two list names would need one path as a file and as a folder.
export const clashes = (name, other) =>
  name === other || name.startsWith(other + '/') || other.startsWith(name + '/');

// Whether a list line carries `name` whole: not empty, shorter than a list
// piece, no line break or NUL, no byte-order mark where the reader would
// skip it, no folder part that is empty, . or .., and not in a folder that
// is one of the `reserved` names the page gives its own files.
export function carried(name, format, reserved) {
  const parts = name.split('/');
  return name !== '' && encoder.encode(name).length < format.listPieceLength &&
    !/[\r\n\0]/.test(name) && !name.startsWith('\uFEFF') &&
    parts.every((part) => part !== '' && part !== '.' && part !== '..') && !reserved.has(parts[0]);
}

// The name a sample has in the list DCM2KEXO reads: its own (a kit's sample
// keeps its folder, kit/kick.dmc), unless a list line cannot carry it or an
// earlier sample (in `taken`) already has it or needs its path.
export function listName(name, taken, format, reserved) {
  if (carried(name, format, reserved) && ![...taken].some((other) => clashes(name, other)))
    return name;
  let n = 1;
  while (taken.has(`sample-${n}.dmc`)) ++n;
  return `sample-${n}.dmc`;
}

// The list for the bank and the files it names, with a note for every
// sample listed under another name than its own.
export function bankList(bank, format, reserved) {
  const taken = new Set();
  const files = [];
  const notes = [];
  for (const sample of bank) {
    const name = listName(sample.name, taken, format, reserved);
    if (name !== sample.name) {
      notes.push(`${JSON.stringify(sample.name)} is listed as ${name}: ` +
        (taken.has(sample.name) ? 'another sample has that name.' : 'a list line cannot carry that name.'));
    }
    taken.add(name);
    files.push([name, sample.bytes]);
  }
  return { text: files.map(([name]) => name + '\n').join(''), files, notes };
}

// The bank with `rows` ({ name, bytes, origin }) added: a row whose origin
// (the sample a run made) is in the bank already replaces it, and the rows
// go where the first row they replace stood, else at the end. So pressing
// "Add" twice never puts a sample, or a kit, in the bank twice. `replaced`
// counts the rows taken out.
export function withRows(bank, rows) {
  const origins = new Set(rows.map((row) => row.origin));
  const first = bank.findIndex((sample) => origins.has(sample.origin));
  const kept = bank.filter((sample) => !origins.has(sample.origin));
  // Every row before the first replaced one is kept, so the rows go there.
  const at = first < 0 ? kept.length : first;
  return { bank: [...kept.slice(0, at), ...rows, ...kept.slice(at)], replaced: bank.length - kept.length };
}
