// The bank's numbers (its bytes, its samples, the list's piece) as the C++
// header that DCM2KEXO and WAV2DMC are built with defines them: read when
// the page is built, and by the tests of the page's bank rules.
import { readFileSync } from 'node:fs';

// "constexpr size_t kBankBytes = 13568;", "constexpr uint8_t kPaddingByte =
// 0x55;" and their like, by name.
function numbersOf(header) {
  const text = readFileSync(header, 'utf8');
  return (name) => {
    const found = text.match(
      new RegExp(`constexpr\\s+\\w+\\s+${name}\\s*=\\s*(0x[0-9a-fA-F]+|\\d+)\\s*;`));
    if (!found) throw new Error(`${header} defines no ${name}`);
    return Number(found[1]);
  };
}

export function bankFormat(header) {
  const number = numbersOf(header);
  return {
    bankBytes: number('kBankBytes'), bankSamples: number('kBankSampleCount'),
    listPieceLength: number('kListPieceLength'), sampleAlignment: number('kSampleAlignment'),
    paddingByte: number('kPaddingByte'),
  };
}

// The sizes of the tracker's files as KEXO2NSF reads them (converter/
// nsf_image.h): a save and an NSF template, by which the page tells what a
// chosen file is.
export function trackerFormat(header) {
  const number = numbersOf(header);
  return { saveBytes: number('kSaveSize'), templateBytes: number('kNsfImageSize') };
}
