// Run by the browser build (node): takes the web synth's FluidSynth build,
// one script with its WebAssembly inside as a data: address in base64, and
// writes it as two files, the script with the address replaced by the
// WebAssembly's file name, and the WebAssembly itself, byte for byte. The
// page then compiles the synth as it downloads, and a server's gzip makes
// the two a quarter smaller than the one.
//
//   node split-synth.js libfluidsynth-2.4.6.js libfluidsynth.js libfluidsynth.wasm
'use strict';

const fs = require('fs');
const path = require('path');

const [from, script, wasm] = process.argv.slice(2);
const text = fs.readFileSync(from, 'utf8');
// The WebAssembly's first bytes, "\0asm", in base64.
const start = '"data:application/octet-stream;base64,AGFzbQ';
const at = text.indexOf(start);
if (at < 0 || text.indexOf(start, at + 1) >= 0) {
  console.error(`split-synth: ${from} holds no one WebAssembly as a data: address`);
  process.exit(1);
}
const end = text.indexOf('"', at + 1);
const bytes = Buffer.from(text.slice(at + start.length - 'AGFzbQ'.length, end), 'base64');
fs.writeFileSync(wasm, bytes);
fs.writeFileSync(script, text.slice(0, at) + JSON.stringify(path.basename(wasm)) + text.slice(end + 1));
