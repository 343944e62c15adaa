// Small PDFs made by the tests themselves: with pdf-lib in Node, and qpdf for encryption.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { execFileSync } from 'node:child_process';
import { PDFDocument, StandardFonts, degrees } from '@cantoo/pdf-lib';

export function tempDir(prefix = 'tessera-') {
  return fs.mkdtempSync(path.join(os.tmpdir(), prefix));
}

// pages: a count, or a list of { size: [w, h], rotate, text }. Every page carries the text
// "<label> p<k>" (k from 1) so exported pages can be told apart with pdftotext.
export async function makePdf({ pages = 1, label = 'Doc', size = [612, 792] } = {}) {
  const doc = await PDFDocument.create();
  const font = await doc.embedFont(StandardFonts.Helvetica);
  const list = typeof pages === 'number' ? Array.from({ length: pages }, () => ({})) : pages;
  list.forEach((opts, i) => {
    const [w, h] = opts.size || size;
    const page = doc.addPage([w, h]);
    page.drawText(opts.text || `${label} p${i + 1}`, { x: 40, y: h - 80, size: 24, font });
    if (opts.rotate) page.setRotation(degrees(opts.rotate));
  });
  return Buffer.from(await doc.save());
}

// Writes bytes to a file in dir and answers its path.
export function writeFile(dir, name, bytes) {
  const p = path.join(dir, name);
  fs.writeFileSync(p, bytes);
  return p;
}

// AES-256 encryption with qpdf; user password '' means "opens without asking".
export function encryptPdf(inPath, outPath, userPassword, ownerPassword = 'owner') {
  execFileSync('qpdf', ['--encrypt', userPassword, ownerPassword, '256', '--', inPath, outPath]);
  return outPath;
}

// Number of pages and text of page n (1-based) of a PDF on disk, with qpdf and pdftotext.
export function pdfPageCount(file) {
  return Number(execFileSync('qpdf', ['--show-npages', file]).toString().trim());
}
export function pdfPageText(file, n) {
  return execFileSync('pdftotext', ['-f', String(n), '-l', String(n), '-layout', file, '-']).toString().trim();
}
export function qpdfCheck(file) {
  try {
    execFileSync('qpdf', ['--check', file], { stdio: 'pipe' });
    return true;
  } catch (e) {
    if (e.status === 3) return true; // warnings only
    return false;
  }
}

// Pages that all draw one shared image (raw, incompressible bytes of about imageKb kB), each
// page also carrying the text "<label> p<k>". Shows whether a copy writes shared objects once.
export async function makeSharedImagePdf({ pages = 10, label = 'Shared', imageKb = 48 } = {}) {
  const { PDFName } = await import('@cantoo/pdf-lib');
  const doc = await PDFDocument.create();
  const font = await doc.embedFont(StandardFonts.Helvetica);
  const side = Math.ceil(Math.sqrt((imageKb * 1024) / 3));
  const pixels = new Uint8Array(side * side * 3);
  let x = 0x2545f491;
  for (let i = 0; i < pixels.length; i++) {
    x ^= x << 13; x ^= x >>> 17; x ^= x << 5;
    pixels[i] = x & 0xff;
  }
  const image = doc.context.register(doc.context.stream(pixels, {
    Type: 'XObject', Subtype: 'Image', Width: side, Height: side,
    ColorSpace: 'DeviceRGB', BitsPerComponent: 8,
  }));
  for (let i = 0; i < pages; i++) {
    const page = doc.addPage([612, 792]);
    page.node.setXObject(PDFName.of('Im0'), image);
    const draw = doc.context.stream(`q 200 0 0 200 40 400 cm /Im0 Do Q`);
    page.node.addContentStream(doc.context.register(draw));
    page.drawText(`${label} p${i + 1}`, { x: 40, y: 712, size: 24, font });
  }
  return Buffer.from(await doc.save());
}
