// Makes the web page: web/index.html with every file it links written into
// it, as one file that fetches nothing. Our scripts and styles and
// emscripten's glue go in minified (web/minify.mjs; the files themselves
// stay readable); the reader's program (the wasm beside READER) goes in
// gzipped, by zopfli
// where given, and written as base64 in #program, for web/loader.js to
// inflate. PARTS, when given, gets where each part lies in the page, for
// bench/web.mjs.
//
//   node make_page.mjs SOURCE_DIR READER.js OUTPUT.html [--words WORDS.json] [--zopfli PATH] [--parts PARTS.json]

import {execFileSync} from 'node:child_process';
import {readFileSync, writeFileSync} from 'node:fs';
import {join} from 'node:path';
import {gzipSync} from 'node:zlib';

import {minifyScript, minifyStyle} from './minify.mjs';
import {trimGlue} from './trim_glue.mjs';

const [source, reader, output, ...options] = process.argv.slice(2);
const option = (name) => {
  const at = options.indexOf(name);
  return at === -1 ? null : options[at + 1];
};

const fail = (what) => {
  console.error(`make_page: ${what}`);
  process.exit(1);
};
const minified = (code, file) => {
  try {
    return minifyScript(code);
  } catch (error) {
    fail(`${file}: ${error.message}`);
  }
};

// The edition's words (web/words/LANG.json): {{name}} in the page and its
// styles stands for one of its "page" words, and the scripts read its
// "scripts" words as zelvaWords.
const wordsPath = option('--words') ?? join(source, 'words', 'es.json');
const words = JSON.parse(readFileSync(wordsPath, 'utf8'));
const fill = (text, file) => text.replace(/\{\{(\w+)\}\}/g, (whole, name) => {
  if (typeof words.page[name] !== 'string') fail(`${file}: ${wordsPath} has no page word "${name}"`);
  return words.page[name];
});

let html = fill(readFileSync(join(source, 'index.html'), 'utf8'), 'index.html');
const parts = [];
// Each element written in, with what it holds: the part it counts under.
const place = (tag, kind, content, part, file) => {
  const at = html.indexOf(tag);
  if (at === -1) fail(`index.html lacks ${tag}`);
  if (content.toLowerCase().includes(`</${kind === 'program' ? 'script' : kind}`)) {
    fail(`${file} holds </${kind === 'program' ? 'script' : kind}: it cannot be written into the page`);
  }
  const open = kind === 'program' ? '<script id="program" type="text/plain">' : `<${kind}>`;
  const element = `${open}${content}</${kind === 'program' ? 'script' : kind}>`;
  html = html.slice(0, at) + element + html.slice(at + tag.length);
  parts.push({part, file, element, content});
};

for (const style of ['page.css', 'text.css']) {
  place(`<link rel="stylesheet" href="${style}">`, 'style', minifyStyle(fill(readFileSync(join(source, style), 'utf8'), style)),
    'styles', style);
}
place('<script src="words.js"></script>', 'script', `var zelvaWords=${JSON.stringify(words.scripts)};`, 'words', 'words.js');
for (const script of ['keys.js', 'page.js', 'speech.js', 'issue_text.js', 'loader.js']) {
  place(`<script src="${script}"></script>`, 'script', minified(readFileSync(join(source, script), 'utf8'), script),
    'scripts', script);
}

const wasmPath = reader.replace(/\.js$/, '.wasm');
const wasm = readFileSync(wasmPath);
const zopfli = option('--zopfli');
const gzipped = zopfli ? execFileSync(zopfli, ['-c', '--i100', wasmPath], {maxBuffer: 1 << 26}) :
  gzipSync(wasm, {level: 9});
place('<script id="program" type="text/plain"></script>', 'program', gzipped.toString('base64'), 'program', 'zelva03.wasm');
// emscripten's glue, less what the page never runs (web/trim_glue.mjs), its
// names made local to a function: the page's other scripts reach it only
// through Module (web/loader.js's).
const glue = `(function(Module){${trimGlue(readFileSync(reader, 'utf8'))}\n})(Module);`;
place('<script src="zelva03.js"></script>', 'script', minified(glue, 'zelva03.js'), 'glue', 'zelva03.js');

writeFileSync(output, html);

const partsPath = option('--parts');
if (partsPath) {
  const bytes = Buffer.from(html);
  const ranges = parts.map(({part, file, element}) => {
    const start = bytes.indexOf(Buffer.from(element));
    return {part, file, start, end: start + Buffer.byteLength(element)};
  });
  writeFileSync(partsPath, JSON.stringify({page: output, wasmBytes: wasm.length, parts: ranges}, null, 1) + '\n');
}
