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
