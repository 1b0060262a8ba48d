// Draws the programs' Windows icon, packaging/windows/kexo-tools.ico: an
// eighth note over a staircase of DPCM steps, on a rounded dark square, at
// 16, 32 and 48 pixels, each as a 32-bit image with its alpha. Run again
// only to change the icon: node tools/make_icon.mjs packaging/windows/kexo-tools.ico
import { writeFileSync } from 'node:fs';

const sizes = [16, 32, 48];

// Coverage of one pixel by a shape, by 4x4 supersampling, so that edges are
// smooth at every size.
function covered(inside, x, y) {
  let hits = 0;
  for (let i = 0; i < 4; ++i)
    for (let j = 0; j < 4; ++j)
      if (inside(x + (i + 0.5) / 4, y + (j + 0.5) / 4)) ++hits;
  return hits / 16;
}

// Shapes in a unit square (0..1 both ways, y down).
const roundedSquare = (u, v) => {
  const r = 0.18, cx = Math.min(Math.max(u, r), 1 - r), cy = Math.min(Math.max(v, r), 1 - r);
  return (u - cx) ** 2 + (v - cy) ** 2 <= r * r;
};
const steps = (u, v) => {
  // Four stairs rising to the right along the bottom: the DMC's counter.
  if (u < 0.1 || u > 0.9) return false;
  const stair = Math.floor((u - 0.1) / 0.2);
  const top = 0.86 - stair * 0.07;
  return v >= top && v <= 0.9;
};
const note = (u, v) => {
  const head = ((u - 0.42) / 0.15) ** 2 + ((v - 0.66) / 0.11) ** 2 <= 1;
  const stem = u >= 0.53 && u <= 0.6 && v >= 0.16 && v <= 0.66;
  const flag = u >= 0.56 && v >= 0.16 && v <= 0.44 && u <= 0.56 + 0.22 * Math.sin(Math.PI * (v - 0.16) / 0.28);
  return head || stem || flag;
};

function pixels(size) {
  const rgba = new Uint8Array(size * size * 4);
  for (let y = 0; y < size; ++y)
    for (let x = 0; x < size; ++x) {
      const cover = (shape) => covered((u, v) => shape(u / size, v / size), x, y);
      const base = cover(roundedSquare);
      const noteCover = cover(note);
      const stepCover = cover(steps);
      // Dark blue square, white note, amber steps.
      let r = 0x1d, g = 0x35, b = 0x57;
      const mix = (c, amount) => { r += (c[0] - r) * amount; g += (c[1] - g) * amount; b += (c[2] - b) * amount; };
      mix([0xf4, 0xa2, 0x61], stepCover);
      mix([0xff, 0xff, 0xff], noteCover);
      const i = (y * size + x) * 4;
      rgba.set([Math.round(r), Math.round(g), Math.round(b), Math.round(base * 255)], i);
    }
  return rgba;
}

// One icon image: a BITMAPINFOHEADER of twice the height (colour and mask),
// the colour rows bottom-up as BGRA, then an all-clear AND mask.
function iconImage(size) {
  const rgba = pixels(size);
  const maskRow = Math.ceil(size / 32) * 4;
  const out = Buffer.alloc(40 + size * size * 4 + maskRow * size);
  out.writeUInt32LE(40, 0);
  out.writeInt32LE(size, 4);
  out.writeInt32LE(size * 2, 8);
  out.writeUInt16LE(1, 12);
  out.writeUInt16LE(32, 14);
  out.writeUInt32LE(size * size * 4 + maskRow * size, 20);
  let at = 40;
  for (let y = size - 1; y >= 0; --y)
    for (let x = 0; x < size; ++x) {
      const i = (y * size + x) * 4;
      out[at++] = rgba[i + 2]; out[at++] = rgba[i + 1]; out[at++] = rgba[i]; out[at++] = rgba[i + 3];
    }
  return out;
}

const images = sizes.map(iconImage);
const directory = Buffer.alloc(6 + 16 * sizes.length);
directory.writeUInt16LE(0, 0);
directory.writeUInt16LE(1, 2);
directory.writeUInt16LE(sizes.length, 4);
let offset = directory.length;
sizes.forEach((size, n) => {
  const entry = 6 + 16 * n;
  directory[entry] = size;
  directory[entry + 1] = size;
  directory.writeUInt16LE(1, entry + 4);
  directory.writeUInt16LE(32, entry + 6);
  directory.writeUInt32LE(images[n].length, entry + 8);
  directory.writeUInt32LE(offset, entry + 12);
  offset += images[n].length;
});
writeFileSync(process.argv[2] ?? 'kexo-tools.ico', Buffer.concat([directory, ...images]));
