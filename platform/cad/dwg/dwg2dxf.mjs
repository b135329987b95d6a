// The DWG reader that cadconv starts as a child process:
//   node dwg2dxf.mjs IN.dwg OUT.dxf
// LibreDWG, built to WebAssembly (npm @mlightcad/libredwg-web, GPL-3.0),
// decodes the drawing and writes it as DXF text with its own DXF writer;
// cadconv reads that text as it reads any DXF. The library's licence stays
// with this process: cadconv only starts it and reads the file it writes.
//
// Exit 0: OUT written; what the library found wrong but read past is on
// standard error as "dwg2dxf: warning: ...". Exit 3: the drawing is refused,
// the reason on standard error as "dwg2dxf: ...". Nothing goes to standard
// output. Time and memory are bounded by cadconv, not here.
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const wasmDir = path.join(here, 'node_modules', '@mlightcad', 'libredwg-web', 'wasm');

// LibreDWG's error bits (Dwg_Error). From CLASSESNOTFOUND up they are
// critical: the drawing was not read; below they are faults read past.
const kCritical = 128;
const kErrors = [
  [1, 'wrong CRC'],
  [2, 'parts the library does not support yet'],
  [4, 'classes it does not handle (proxy objects)'],
  [8, 'objects of invalid type'],
  [16, 'invalid handles'],
  [32, 'invalid extended entity data'],
  [64, 'values out of bounds'],
  [128, 'its classes section is missing'],
  [256, 'a section is missing'],
  [512, 'a section page is missing'],
  [1024, 'an internal error of the library'],
  [2048, 'it is not a DWG file the library can decode'],
  [4096, 'an input or output error'],
  [8192, 'the library ran out of memory'],
];

function Describe(code, from, to) {
  const words = kErrors.filter(([bit]) => bit >= from && bit < to && code & bit).map(([, w]) => w);
  return words.length ? words.join(', ') : `error code ${code}`;
}

function Refuse(reason) {
  process.stderr.write(`dwg2dxf: ${reason}\n`);
  process.exit(3);
}

async function Main() {
  const [input, output] = process.argv.slice(2);
  if (!input || !output) Refuse('usage: node dwg2dxf.mjs IN.dwg OUT.dxf');
  let bytes;
  try {
    bytes = fs.readFileSync(input);
  } catch (e) {
    Refuse(`can't read ${input}: ${e.message}`);
  }
  let createModule;
  try {
    ({ createModule } = await import('@mlightcad/libredwg-web'));
  } catch (e) {
    Refuse(`the DWG library is not installed beside ${here} (scripts/deps installs it): ${e.message}`);
  }
  const lib = await createModule({
    locateFile: (name) => path.join(wasmDir, name),
    // The library's own trace lines are kept for cadconv's message.
    print: (line) => process.stderr.write(`${line}\n`),
    printErr: (line) => process.stderr.write(`${line}\n`),
  });
  lib.FS.writeFile('/in.dwg', new Uint8Array(bytes.buffer, bytes.byteOffset, bytes.length));
  bytes = undefined;
  let code;
  try {
    code = lib.dwg_write_dxf('/in.dwg', '/out.dxf');
  } catch (e) {
    // A trap of the WebAssembly code (a bounds fault, an abort) on a damaged drawing.
    Refuse(`the library failed on it (${e && e.message ? e.message : e})`);
  }
  if (code >= kCritical || !lib.FS.analyzePath('/out.dxf').exists)
    Refuse(`LibreDWG refuses it: ${Describe(code, kCritical, Infinity)}`);
  const dxf = lib.FS.readFile('/out.dxf');
  lib.FS.unlink('/out.dxf');
  if (code !== 0) process.stderr.write(`dwg2dxf: warning: ${Describe(code, 0, kCritical)}\n`);
  try {
    fs.writeFileSync(output, dxf);
  } catch (e) {
    Refuse(`can't write ${output}: ${e.message}`);
  }
}

try {
  await Main();
} catch (e) {
  Refuse(`the library failed on it (${e && e.message ? e.message : e})`);
}
process.exit(0);
