// What the sound panel shows of WAV2DMC's report beside each sample and its
// kit: the program's own lines and figures, picked out by how the lines
// begin. Nothing here is worked out again: a line the report does not have
// is not shown.

// Each sound's report in a run's output, in the order of the sounds: the
// program prints one block per sound, a blank line between them, and a
// kit's summary after another.
export function soundReports(output) {
  return output.split('\n\n').filter((block) => block.startsWith('Input: '));
}

const lineAfter = (text, start) => {
  const line = text.split('\n').find((each) => each.startsWith(start));
  return line === undefined ? null : line.slice(start.length);
};

// A sample's rate as its report gives it (index and Hz), its own gain when
// the report names one, and what trimming saved.
export function sampleFacts(report) {
  const rate = lineAfter(report, 'DMC rate: ');
  const trimmed = lineAfter(report, 'Trimmed: ');
  const saved = trimmed === null ? null : /: (\d+) bytes saved$/.exec(trimmed);
  return {
    rate: rate === null ? null : rate.replace(/, \d+ steps$/, ''),
    ownGain: lineAfter(report, 'Gain: '),
    trimmed: saved ? `${saved[1]} bytes` : trimmed,
  };
}

// A kit's figures from its summary: what it takes of the bank, and what
// trimming saved.
export function kitFacts(output) {
  const saved = lineAfter(output, 'Trimming saved ');
  return {
    bank: lineAfter(output, 'Kit: '),
    trimmed: saved === null ? null : saved.replace(/ of the kit$/, ''),
  };
}
