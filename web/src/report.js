// What the sound panel shows beside each sample and its kit, from WAV2DMC's
// JSON report (--report-json: its fields are described in README.md), never
// from its printed sentences. Nothing here is worked out again: what the
// report does not say is not shown.

// A rate as the page shows it: its index and Hz.
export const rateText = (rate, hz) => `${rate} (${hz.toFixed(2)} Hz)`;

// A sample's rate, its own gain when it has one (and the run's otherwise,
// null), and what trimming saved (null with --no-trim).
export function sampleFacts(sample, runGainDb) {
  return {
    rate: rateText(sample.rate, sample.rateHz),
    ownGain: sample.ownGain
      ? `${sample.gainDb.toFixed(1)} dB, this sound's own (--gain-of), where the kit's is ` +
        `${runGainDb.toFixed(1)} dB`
      : null,
    trimmed: sample.trimmedBytes === null ? null
      : sample.trimmedMs !== null ? `${sample.trimmedBytes} bytes`
        : 'nothing, the sound stays within one step of its zero throughout',
  };
}

// What each kind of refusal means, in the page's words.
const REFUSAL_WORDS = {
  'command-line': 'its settings or names were refused',
  'input-unreadable': 'it could not be read',
  'input-unusable': 'it is not a sound WAV2DMC makes a sample of',
  'does-not-fit': 'it does not fit: too long for the bank, or with no room around the start level',
  'output-unwritable': 'a file could not be written',
  'out-of-memory': 'there was not enough memory for it',
  interrupted: 'the run was stopped',
};

// A refused run's refusals, one sentence each: the sound (or the kit as a
// whole), what kind of refusal it is and the system's cause, when it gave one.
export function refusalFacts(report) {
  return report.refusals.map((refusal) => {
    const what = refusal.sound === null ? 'The kit' : refusal.sound;
    const words = REFUSAL_WORDS[refusal.kind] || `refused (${refusal.kind})`;
    return `${what}: ${words}${refusal.cause === null ? '' : ` (${refusal.cause})`}.`;
  });
}

// Whether a refused run is answered by other settings: one refused for its
// command line, or for what does not fit, whose message names the options
// that change it.
export function settingsRefused(report) {
  return report.refusals.some((refusal) => refusal.kind === 'command-line' ||
    refusal.kind === 'does-not-fit');
}

// A kit's figures: what it takes of the bank (and whether it fits), and what
// trimming saved.
export function kitFacts(kit) {
  const samples = `${kit.samples} sample${kit.samples === 1 ? '' : 's'}`;
  return {
    bank: `${samples}, ${kit.bytes} bytes in the bank` + (kit.fits
      ? `: fits DCM2KEXO's bank of ${kit.bankBytes} bytes and ${kit.bankSamples} samples`
      : `: more than DCM2KEXO's bank of ${kit.bankBytes} bytes and ${kit.bankSamples} samples holds`),
    trimmed: kit.trimmedBytes === null ? null : `${kit.trimmedBytes} bytes`,
  };
}
