// What the sound panel shows beside each sample and its kit, from WAV2DMC's
// JSON report (--report-json: its fields are described in README.md), never
// from its printed sentences. Nothing here is worked out again: what the
// report does not say is not shown.

// A rate as the page shows it: its index and Hz.
export const rateText = (rate, hz) => `${rate} (${hz.toFixed(2)} Hz)`;

// Figures as the printed report gives them: times in ms to one place, a
// cut's lengths in seconds to three, gains in dB to one.
const ms = (value) => `${value.toFixed(1)} ms`;
const secondsText = (value) => `${value.toFixed(3)} s`;
const dB = (value) => `${value.toFixed(1)} dB`;

// What was done to a sound, as one sentence: its trimming (how much at each
// end, the fade and the bytes saved; only the fade where nothing was left out
// at either end, and not that where the sound was cut; nothing said with
// --no-trim), its cut
// to one start (from what length at its rate to what, and the fade out), or
// that it was kept whole though one start plays less of it (--full-length),
// and the gain it was made with: its own (--gain-of), the run's `runGainDb`
// or, in a kit, the kit's.
export function whatWasDone(sample, runGainDb, kit) {
  const parts = [];
  const trim = sample.trimmedBytes === null ? undefined : sample.trimmedMs;
  if (trim === null) {
    parts.push('nothing trimmed: the sound stays within one step of its zero throughout');
  } else if (trim && trim.start === 0 && trim.end === 0) {
    // Nothing left out at either end: only the fade, which a cut replaces.
    if (!sample.cutSeconds) parts.push(`faded to its zero over its last ${ms(trim.fade)}`);
  } else if (trim) {
    parts.push(`trimmed ${ms(trim.start)} at the start and ${ms(trim.end)} at the end, fading to ` +
      `its zero over ${ms(trim.fade)} (${sample.trimmedBytes} bytes saved)`);
  }
  if (sample.cutSeconds) {
    const cut = sample.cutSeconds;
    parts.push(`cut to one start: ${secondsText(cut.from)} long at this rate, now ` +
      `${secondsText(cut.to)}, fading out over its last ${secondsText(cut.fade)}`);
  } else if (sample.warnings.includes('longer-than-one-start')) {
    parts.push('kept whole, longer than one start of the DMC plays');
  }
  parts.push(sample.ownGain
    ? `gain ${dB(sample.gainDb)}, this sound's own (--gain-of), where the kit's is ${dB(runGainDb)}`
    : `gain ${dB(sample.gainDb)}${kit ? ', the kit\'s ("Gain (dB)")' : ''}`);
  const sentence = parts.join('; ');
  return `${sentence[0].toUpperCase()}${sentence.slice(1)}.`;
}

// A sample's rate and what was done to it.
export function sampleFacts(sample, runGainDb, kit) {
  return { rate: rateText(sample.rate, sample.rateHz), done: whatWasDone(sample, runGainDb, kit) };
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

// A kit's figures: what it takes of the bank (and whether it fits), what
// trimming saved, and with a rate for each sample the heard quality over the
// kit against what one rate for the kit would give (null otherwise).
export function kitFacts(kit) {
  const samples = `${kit.samples} sample${kit.samples === 1 ? '' : 's'}`;
  return {
    bank: `${samples}, ${kit.bytes} bytes in the bank` + (kit.fits
      ? `: fits DCM2KEXO's bank of ${kit.bankBytes} bytes and ${kit.bankSamples} samples`
      : `: more than DCM2KEXO's bank of ${kit.bankBytes} bytes and ${kit.bankSamples} samples holds`),
    trimmed: kit.trimmedBytes === null ? null : `${kit.trimmedBytes} bytes`,
    quality: kit.heardSnrDb === null ? null
      : `${dB(kit.heardSnrDb)} of heard signal-to-noise ratio over the kit, each sample at its own ` +
        'rate' + (kit.oneRate === null ? ', where no one rate for the kit fits'
        : `, against ${dB(kit.oneRateHeardSnrDb)} with one rate for the kit (rate ${kit.oneRate})`),
  };
}
