// The fixed names the programs open in their working folder (RULES, from
// common/rules.h), and the names the page gives its own files there.
export const TEMPLATE_NAME = RULES.templateName;
export const ROM_NAME = RULES.romName;
export const LIST_NAME = 'samples.txt';
export const PATCHED_NAME = 'kexo-new.nes';
// A kit is made as a console user would make it: WAV2DMC --out-dir kit
// --list kit.txt, in a folder holding the chosen sounds.
export const KIT_FOLDER = 'kit';
export const KIT_LIST = 'kit.txt';
export const RESERVED_NAMES = new Set([TEMPLATE_NAME, ROM_NAME, LIST_NAME, PATCHED_NAME, '.', '..']);
// WAV2DMC's JSON report of a run (--report-json), which the page reads in
// place of its printed report.
export const REPORT_NAME = 'report.json';
export const SOUND_RESERVED_NAMES = new Set([...RESERVED_NAMES, REPORT_NAME]);
export const KIT_RESERVED_NAMES = new Set([...SOUND_RESERVED_NAMES, KIT_FOLDER, KIT_LIST]);

// A file's own name, if a program can be given it in its folder: not one of
// the names the page uses itself, not empty, no folder separator.
export function folderName(name, fallback, reserved = RESERVED_NAMES) {
  return name === '' || name.includes('/') || reserved.has(name) ? fallback : name;
}

// A file's name as a program's argument: one that begins with "-" would be
// taken as an option (a sound named --list or --help), so it goes as
// "./NAME", the same file in the same folder.
export function argumentName(name) {
  return name.startsWith('-') ? `./${name}` : name;
}

// The files WAV2DMC writes for a sound whose name without its extension is
// `stem`, by the suffixes it gives a kit's files.
export const sampleFiles = (stem) => ({ sample: stem + RULES.sampleSuffix,
  preview: stem + RULES.previewSuffix, reference: stem + RULES.referenceSuffix });
