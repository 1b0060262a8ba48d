// A picture of one sound: the reference (what the sample aims at) and the
// preview (what the NES puts out), both as WAV2DMC wrote them, drawn over
// each other on one time axis, with the stretches where they part marked,
// and a text that says the same. Heights are levels in dB of full scale, so
// that a drum's decay, tens of dB under its attack, is seen at any width
// rather than as a flat line after a narrow peak. The arithmetic is pure and tested on its
// own; the drawing is SVG, which scales to any width.
import { uniqueId } from './view.js';

// The samples of a 16-bit mono PCM WAV file (as WAV2DMC writes its preview
// and reference), full scale 1, and its rate.
export function wavSamples(bytes) {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const tag = (at) => String.fromCharCode(...bytes.subarray(at, at + 4));
  if (bytes.length < 12 || tag(0) !== 'RIFF' || tag(8) !== 'WAVE') throw new Error('not a WAV file');
  let rate = 0;
  for (let at = 12; at + 8 <= bytes.length;) {
    const size = view.getUint32(at + 4, true);
    if (tag(at) === 'fmt ') rate = view.getUint32(at + 12, true);
    if (tag(at) === 'data') {
      const count = Math.floor(Math.min(size, bytes.length - at - 8) / 2);
      const samples = new Float32Array(count);
      for (let i = 0; i < count; ++i) samples[i] = view.getInt16(at + 8 + 2 * i, true) / 32768;
      return { rate, samples };
    }
    at += 8 + size + (size & 1);
  }
  throw new Error('a WAV file without data');
}

// Column c's samples, [from, to), of `columns` equal stretches: at least
// one sample wide, so that a sound shorter than the picture still has a
// value (0 past its end) in every column.
function columnRange(c, length, columns) {
  const from = Math.floor(c * length / columns);
  return [from, Math.max(from + 1, Math.floor((c + 1) * length / columns))];
}

// The lowest and highest value in each of `columns` equal stretches.
export function envelope(samples, columns) {
  const low = new Float32Array(columns);
  const high = new Float32Array(columns);
  for (let c = 0; c < columns; ++c) {
    const [from, to] = columnRange(c, samples.length, columns);
    let lo = Infinity;
    let hi = -Infinity;
    for (let i = from; i < to && i < samples.length; ++i) {
      lo = Math.min(lo, samples[i]);
      hi = Math.max(hi, samples[i]);
    }
    low[c] = lo === Infinity ? 0 : lo;
    high[c] = hi === -Infinity ? 0 : hi;
  }
  return { low, high };
}

// Each column's extremes taken over it and its neighbours: a low tone,
// whose cycle is longer than a column, is drawn as one band rather than as
// a comb of its peaks.
export function widened(shape) {
  const columns = shape.low.length;
  const low = new Float32Array(columns);
  const high = new Float32Array(columns);
  for (let c = 0; c < columns; ++c) {
    const from = Math.max(0, c - 1);
    const to = Math.min(columns - 1, c + 1);
    low[c] = Math.min(...shape.low.subarray(from, to + 1));
    high[c] = Math.max(...shape.high.subarray(from, to + 1));
  }
  return { low, high };
}

// The RMS level of each of `columns` equal stretches.
export function levels(samples, columns) {
  const out = new Float32Array(columns);
  for (let c = 0; c < columns; ++c) {
    const [from, to] = columnRange(c, samples.length, columns);
    let sum = 0;
    for (let i = from; i < to && i < samples.length; ++i) sum += samples[i] * samples[i];
    out[c] = Math.sqrt(sum / (to - from));
  }
  return out;
}

// Where the preview parts from the reference: the stretches (in samples,
// [from, to)) of the columns in which the preview's level is off the
// reference's by more than `share` of the louder of the two (0.3: about
// 3 dB), leaving out columns quieter than `floor` of the loudest column.
// Slope overload (a sound faster than the DMC's steps) shows here as a
// preview too quiet; the DMC's own fine hiss, heard against a quiet sound,
// does not move the level much and is not marked.
export function partings(reference, preview, columns, share = 0.3, floor = 0.1) {
  const length = Math.min(reference.length, preview.length);
  if (length === 0) return [];
  const ref = levels(reference.subarray(0, length), columns);
  const pre = levels(preview.subarray(0, length), columns);
  let loudest = 0;
  for (let c = 0; c < columns; ++c) loudest = Math.max(loudest, ref[c], pre[c]);
  const stretches = [];
  for (let c = 0; c < columns && loudest > 0; ++c) {
    const louder = Math.max(ref[c], pre[c]);
    if (louder < floor * loudest || Math.abs(ref[c] - pre[c]) <= share * louder) continue;
    const [from, to] = columnRange(c, length, columns);
    // A gap of a column or two does not split a stretch.
    const last = stretches[stretches.length - 1];
    if (last && from - last[1] <= 2 * (to - from)) last[1] = to;
    else stretches.push([from, to]);
  }
  return stretches;
}

// The level scale: a value's height from the middle line (0, the floor and
// below) to the edge (1, full scale), by its level in dB, with its sign.
export const LEVEL_FLOOR_DB = -48;
export const LEVEL_MARKS_DB = [0, -12, -24, -36];

export function levelHeight(value, floor = LEVEL_FLOOR_DB) {
  const magnitude = Math.abs(value);
  if (magnitude === 0) return 0;
  const height = (20 * Math.log10(magnitude) - floor) / -floor;
  return Math.sign(value) * Math.min(1, Math.max(0, height));
}

const seconds = (samples, rate) => `${(samples / rate).toFixed(3)} s`;

// What the picture shows, in words.
export function describe(stretches, length, rate) {
  const span = `over ${seconds(length, rate)}`;
  if (stretches.length === 0) return `The preview follows the reference throughout, ${span}.`;
  const listed = stretches.slice(0, 5).map(([from, to]) => `${seconds(from, rate)} to ${seconds(to, rate)}`);
  const more = stretches.length > 5 ? ` and ${stretches.length - 5} more` : '';
  return `The preview parts from the reference ${stretches.length === 1 ? 'once' :
    `in ${stretches.length} places`}, ${span}: ${listed.join(', ')}${more} (its level more than ` +
    '3 dB off, where the DMC cannot follow the sound).';
}

const WIDTH = 600;
const HEIGHT = 160;
const COLUMNS = 200;

function withAttributes(node, attributes) {
  for (const [name, value] of Object.entries(attributes)) node.setAttribute(name, String(value));
  return node;
}

// The picture's root, made by the HTML parser, which puts an <svg> element
// in the SVG namespace; its parts are made in that namespace, taken from it.
function svgRoot(attributes) {
  const holder = document.createElement('div');
  holder.innerHTML = '<svg></svg>';
  return withAttributes(holder.firstChild, attributes);
}

const svgNode = (root, tag, attributes) =>
  withAttributes(document.createElementNS(root.namespaceURI, tag), attributes);

// Where a height of the level scale is drawn, from the top.
const levelY = (height) => HEIGHT / 2 - height * (HEIGHT / 2 - 2);

// A band from each column's lowest to its highest value, as a path.
function band(shape) {
  const columns = shape.low.length;
  const y = (value) => levelY(levelHeight(value)).toFixed(1);
  const x = (c) => (c * WIDTH / columns).toFixed(1);
  let d = `M${x(0)},${y(shape.high[0])}`;
  for (let c = 0; c < columns; ++c) d += `L${x(c)},${y(shape.high[c])}L${x(c + 1)},${y(shape.high[c])}`;
  for (let c = columns - 1; c >= 0; --c) d += `L${x(c + 1)},${y(shape.low[c])}L${x(c)},${y(shape.low[c])}`;
  return `${d}Z`;
}

// The picture for a sound: a figure with the SVG (named "Waveform of NAME"),
// its legend, its time axis and its text alternative.
export function waveformFigure(name, referenceBytes, previewBytes) {
  const reference = wavSamples(referenceBytes);
  const preview = wavSamples(previewBytes);
  const length = Math.min(reference.samples.length, preview.samples.length);
  // Columns of a few milliseconds or more: each shows the sound's swing
  // there (a tone as a band, not as its single cycles), which is where a
  // preview that cannot follow falls short.
  const columns = Math.max(1, Math.min(COLUMNS, length));
  const ref = widened(envelope(reference.samples.subarray(0, length), columns));
  const pre = widened(envelope(preview.samples.subarray(0, length), columns));
  const stretches = partings(reference.samples, preview.samples, columns);
  const figure = document.createElement('figure');
  figure.className = 'waveform';
  const textId = uniqueId('wave-text');
  const svg = svgRoot({ viewBox: `0 0 ${WIDTH} ${HEIGHT}`, preserveAspectRatio: 'none',
    role: 'img', 'aria-label': `Waveform of ${name}`, 'aria-describedby': textId });
  for (const [from, to] of stretches) {
    svg.append(svgNode(svg, 'rect', { class: 'parted', x: (from / length * WIDTH).toFixed(1), y: 0,
      width: Math.max(1, (to - from) / length * WIDTH).toFixed(1), height: HEIGHT }));
  }
  for (const mark of LEVEL_MARKS_DB.slice(1)) {
    for (const sign of [1, -1]) {
      const y = levelY(sign * levelHeight(10 ** (mark / 20))).toFixed(1);
      svg.append(svgNode(svg, 'line', { class: 'grid', x1: 0, y1: y, x2: WIDTH, y2: y }));
    }
  }
  svg.append(svgNode(svg, 'line', { class: 'axis', x1: 0, y1: HEIGHT / 2, x2: WIDTH, y2: HEIGHT / 2 }));
  svg.append(svgNode(svg, 'path', { class: 'reference', d: band(ref) }));
  svg.append(svgNode(svg, 'path', { class: 'preview', d: band(pre) }));
  // The scale's marks over the picture's left edge, where the dashed lines
  // are (the picture stretches to the page's width; the marks do not).
  const scale = document.createElement('p');
  scale.className = 'level-axis';
  scale.setAttribute('aria-hidden', 'true');
  for (const mark of LEVEL_MARKS_DB) {
    const label = document.createElement('span');
    label.textContent = `${mark} dB`;
    if (mark === 0) label.className = 'top';
    label.style.top = `${(100 * levelY(levelHeight(10 ** (mark / 20))) / HEIGHT).toFixed(2)}%`;
    scale.append(label);
  }
  const plot = document.createElement('div');
  plot.className = 'plot';
  plot.append(svg, scale);
  const legend = document.createElement('p');
  legend.className = 'legend';
  legend.innerHTML = '<span><span class="key reference"></span>Reference (what the sample aims at)</span> ' +
    '<span><span class="key preview"></span>Preview (as the NES plays it)</span> ' +
    '<span><span class="key parted"></span>Where they part</span>';
  const axis = document.createElement('p');
  axis.className = 'time-axis';
  axis.innerHTML = `<span>0 s</span><span>${seconds(length, reference.rate)}</span>`;
  const text = document.createElement('p');
  text.id = textId;
  text.className = 'wave-text';
  text.textContent = describe(stretches, length, reference.rate);
  const caption = document.createElement('figcaption');
  caption.textContent = `Waveform, levels in dB of full scale: 0 dB at the edges, ` +
    `${LEVEL_FLOOR_DB} dB and below on the middle line`;
  figure.append(caption, plot, axis, legend, text);
  return figure;
}
