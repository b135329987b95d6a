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
let createModule, LibreDwg;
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

// The on/off state of each layer as the library decodes it. Its DXF writer
// gives every layer of a table a negative colour (off) where AutoCAD's own
// DXF of the same drawing has them on, so the state is taken from the
// decoded layer objects. Null when the layers cannot be read (the writer's
// state then stands).
function LayersOff(lib) {
  let data = 0;
  try {
    const r = lib.dwg_read_file('/in.dwg');
    if (!r || r.error >= kCritical || !r.data) return null;
    data = r.data;
    const dwg = LibreDwg.createByWasmInstance(lib);
    const off = new Map();
    for (const layer of dwg.dwg_getall_LAYER(data))
      off.set(dwg.dwg_dynapi_entity_data(layer, 'name'), dwg.dwg_dynapi_entity_data(layer, 'off') !== 0);
    return off;
  } catch {
    return null;
  } finally {
    if (data) {
      try {
        lib.dwg_free(data);
      } catch {
        // The reading is done either way.
      }
    }
  }
}

// A layer's name as the DXF text holds it: UTF-8 (2007 and later) or
// \U+XXXX escapes, read byte for byte.
function DxfNames(name) {
  const utf8 = Buffer.from(name, 'utf8').toString('latin1');
  const escaped = [...name].map((c) => (c.charCodeAt(0) < 128 ? c : `\\U+${c.charCodeAt(0).toString(16).toUpperCase().padStart(4, '0')}`)).join('');
  return [name, utf8, escaped];
}

// The DXF text with the colour of each LAYER record signed by the layer's state.
function MarkLayersOff(dxf, off) {
  if (!off || off.size === 0) return dxf;
  const byName = new Map();
  for (const [name, isOff] of off) for (const n of DxfNames(name)) byName.set(n, isOff);
  const lines = Buffer.from(dxf.buffer, dxf.byteOffset, dxf.length).toString('latin1').split('\r\n');
  for (let i = 0; i + 1 < lines.length; i += 2) {
    if (lines[i].trim() !== '0' || lines[i + 1].trim() !== 'LAYER') continue;
    let name = null;
    let colour = -1;
    for (let k = i + 2; k + 1 < lines.length && lines[k].trim() !== '0'; k += 2) {
      if (lines[k].trim() === '2') name = lines[k + 1];
      else if (lines[k].trim() === '62') colour = k + 1;
    }
    if (name === null || colour < 0 || !byName.has(name)) continue;
    const c = Math.abs(parseInt(lines[colour], 10));
    if (Number.isFinite(c)) lines[colour] = String(byName.get(name) ? -c : c).padStart(6);
  }
  return Buffer.from(lines.join('\r\n'), 'latin1');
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
  try {
    ({ createModule, LibreDwg } = await import('@mlightcad/libredwg-web'));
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
  const off = LayersOff(lib);
  let code;
  try {
    code = lib.dwg_write_dxf('/in.dwg', '/out.dxf');
  } catch (e) {
    // A trap of the WebAssembly code (a bounds fault, an abort) on a damaged drawing.
    Refuse(`the library failed on it (${e && e.message ? e.message : e})`);
  }
  if (code >= kCritical || !lib.FS.analyzePath('/out.dxf').exists)
    Refuse(`LibreDWG refuses it: ${Describe(code, kCritical, Infinity)}`);
  const dxf = MarkLayersOff(lib.FS.readFile('/out.dxf'), off);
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
