// Draws the app's icon, a page with a folded corner holding four mosaic tiles, and writes
//   host/icons/32x32.png, 128x128.png, 128x128@2x.png (256 px), icon.ico (16 to 256 px, PNG)
//   host/src/core/window_icon.inc (the 16 x 16 RGBA window icon as C array elements)
// Run it again only when the drawing changes: node host/tools/draw-icons.mjs
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';
import { fileURLToPath } from 'node:url';

const HOST = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');

const INK = [0x3b, 0x5b, 0xff];
const FOLD = [0xb4, 0xc3, 0xff];
const PAPER = [0xff, 0xff, 0xff];
const TILES = [[0x3b, 0x5b, 0xff], [0x0c, 0xa6, 0x78], [0xe8, 0x59, 0x0c], [0x9c, 0x36, 0xb5]];

const PAGE = [[0.16, 0.06], [0.60, 0.06], [0.84, 0.30], [0.84, 0.94], [0.16, 0.94]];
const FOLD_TRI = [[0.60, 0.06], [0.60, 0.30], [0.84, 0.30]];

function inside(poly, x, y) {
  let hit = false;
  for (let i = 0, j = poly.length - 1; i < poly.length; j = i++) {
    const [xi, yi] = poly[i], [xj, yj] = poly[j];
    if ((yi > y) !== (yj > y) && x < ((xj - xi) * (y - yi)) / (yj - yi) + xi) hit = !hit;
  }
  return hit;
}

function edgeDistance(poly, x, y) {
  let best = Infinity;
  for (let i = 0, j = poly.length - 1; i < poly.length; j = i++) {
    const [ax, ay] = poly[j], [bx, by] = poly[i];
    const dx = bx - ax, dy = by - ay;
    const t = Math.max(0, Math.min(1, ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy)));
    best = Math.min(best, Math.hypot(x - ax - t * dx, y - ay - t * dy));
  }
  return best;
}

// Colour of one point of the unit square, or null where the icon is transparent.
function sample(x, y, size) {
  const stroke = Math.max(0.045, 1.1 / size);
  if (!inside(PAGE, x, y) && edgeDistance(PAGE, x, y) > stroke / 2) return null;
  if (edgeDistance(PAGE, x, y) <= stroke / 2 || edgeDistance(FOLD_TRI, x, y) <= stroke / 2) return INK;
  if (inside(FOLD_TRI, x, y)) return FOLD;
  const gap = 0.04, x0 = 0.29, y0 = 0.44, cell = 0.2;
  for (let r = 0; r < 2; r++) {
    for (let c = 0; c < 2; c++) {
      const tx = x0 + c * (cell + gap), ty = y0 + r * (cell + gap);
      if (x >= tx && x < tx + cell && y >= ty && y < ty + cell) return TILES[r * 2 + c];
    }
  }
  return PAPER;
}

function render(size) {
  const ss = 4;
  const rgba = Buffer.alloc(size * size * 4);
  for (let py = 0; py < size; py++) {
    for (let px = 0; px < size; px++) {
      let r = 0, g = 0, b = 0, a = 0;
      for (let sy = 0; sy < ss; sy++) {
        for (let sx = 0; sx < ss; sx++) {
          const c = sample((px + (sx + 0.5) / ss) / size, (py + (sy + 0.5) / ss) / size, size);
          if (!c) continue;
          r += c[0]; g += c[1]; b += c[2]; a += 1;
        }
      }
      const o = (py * size + px) * 4;
      if (a) {
        rgba[o] = Math.round(r / a); rgba[o + 1] = Math.round(g / a); rgba[o + 2] = Math.round(b / a);
        rgba[o + 3] = Math.round((255 * a) / (ss * ss));
      }
    }
  }
  return rgba;
}

const CRC = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
function crc32(buf) {
  let c = 0xffffffff;
  for (const b of buf) c = CRC[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}
function chunk(type, data) {
  const len = Buffer.alloc(4); len.writeUInt32BE(data.length);
  const body = Buffer.concat([Buffer.from(type, 'ascii'), data]);
  const crc = Buffer.alloc(4); crc.writeUInt32BE(crc32(body));
  return Buffer.concat([len, body, crc]);
}
function png(size, rgba) {
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(size, 0); ihdr.writeUInt32BE(size, 4);
  ihdr[8] = 8; ihdr[9] = 6; // 8-bit RGBA
  const raw = Buffer.alloc(size * (size * 4 + 1));
  for (let y = 0; y < size; y++) rgba.copy(raw, y * (size * 4 + 1) + 1, y * size * 4, (y + 1) * size * 4);
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', ihdr), chunk('IDAT', zlib.deflateSync(raw, { level: 9 })), chunk('IEND', Buffer.alloc(0)),
  ]);
}
function ico(images) {
  const head = Buffer.alloc(6 + 16 * images.length);
  head.writeUInt16LE(0, 0); head.writeUInt16LE(1, 2); head.writeUInt16LE(images.length, 4);
  let offset = head.length;
  images.forEach(({ size, data }, i) => {
    const e = 6 + i * 16;
    head[e] = size >= 256 ? 0 : size; head[e + 1] = size >= 256 ? 0 : size;
    head.writeUInt16LE(1, e + 4); head.writeUInt16LE(32, e + 6);
    head.writeUInt32LE(data.length, e + 8); head.writeUInt32LE(offset, e + 12);
    offset += data.length;
  });
  return Buffer.concat([head, ...images.map((i) => i.data)]);
}

const icons = path.join(HOST, 'icons');
fs.mkdirSync(icons, { recursive: true });
const pngOf = (size) => png(size, render(size));
fs.writeFileSync(path.join(icons, '32x32.png'), pngOf(32));
fs.writeFileSync(path.join(icons, '128x128.png'), pngOf(128));
fs.writeFileSync(path.join(icons, '128x128@2x.png'), pngOf(256));
fs.writeFileSync(path.join(icons, 'icon.ico'), ico([16, 32, 48, 64, 128, 256].map((size) => ({ size, data: pngOf(size) }))));

const small = render(16);
const rows = [];
for (let y = 0; y < 16; y++) rows.push(Array.from(small.subarray(y * 64, (y + 1) * 64)).join(','));
fs.writeFileSync(path.join(HOST, 'src/core/window_icon.inc'),
  '// 16 x 16 window icon, 8-bit RGBA, one pixel row a line. Drawn by host/tools/draw-icons.mjs.\n' + rows.join(',\n') + '\n');
console.log('icons written to', icons);
