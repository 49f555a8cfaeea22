// Takes out of emscripten's glue what the page can never run: the ways it
// would fetch the wasm itself (by URL, by XMLHttpRequest, streaming from the
// network) and what only they use, as web/loader.js always gives the glue
// its instantiateWasm, which the glue calls and returns from before any of
// them; Asyncify's waits on a promise, as the program waits by its fibers;
// and what nothing reads (tables of the file packager, views of the memory).
// The exports' wrappers, one written out for each, come from one function
// (but for the hot ones), and so do the catch's look-ups.
// Every piece must be found, and once removed no name of it may be left in
// the glue: a glue of another shape stops the page's build here rather than
// run without a piece it needs.

import {createRequire} from 'node:module';

const require = createRequire(import.meta.url);
const load = (name) => {
  try {
    return require(name);  // NODE_PATH, as for emscripten
  } catch {
    return require(`/usr/share/nodejs/${name}`);
  }
};
const acorn = load('acorn');
const walk = load('acorn-walk');

// Declarations (functions, and variables declared alone or together) and
// statements (by their source text) that go.
const kFunctions = ['getBinary', 'getBinaryPromise', 'instantiateArrayBuffer', 'instantiateAsync',
  'receiveInstantiationResult', 'isDataURI', 'locateFile'];
const kVariables = ['dataURIPrefix', 'wasmBinaryFile', 'wasmBinary', 'scriptDirectory', 'read_', 'readAsync',
  'readBinary', 'setWindowTitle'];
const kStatements = [
  // Unreached: instantiateWasm has returned.
  /^instantiateAsync\(\);?$/,
  /^wasmBinaryFile\s*=\s*"[^"]*";?$/,
  /^if\s*\(!isDataURI\(wasmBinaryFile\)\)/,
  // Where the glue's own URL is and how it would read files by it.
  /^if\s*\(ENVIRONMENT_IS_WEB\s*\|\|\s*ENVIRONMENT_IS_WORKER\)/,
  // Read by nothing: the file packager's tables, and the memory's views but
  // the three the glue and bench/web.mjs read (HEAP8, HEAP32, HEAPU8).
  /^Module\["preloadedImages"\]\s*=\s*\{\};?$/,
  /^Module\["preloadedAudios"\]\s*=\s*\{\};?$/,
  /^Module\["HEAP16"\]\s*=\s*HEAP16\s*=\s*new Int16Array\(buf\);?$/,
  /^Module\["HEAPU16"\]\s*=\s*HEAPU16\s*=\s*new Uint16Array\(buf\);?$/,
  /^Module\["HEAPU32"\]\s*=\s*HEAPU32\s*=\s*new Uint32Array\(buf\);?$/,
  /^Module\["HEAPF32"\]\s*=\s*HEAPF32\s*=\s*new Float32Array\(buf\);?$/,
  /^Module\["HEAPF64"\]\s*=\s*HEAPF64\s*=\s*new Float64Array\(buf\);?$/,
];
// Asyncify's waits on a promise: the program waits by its fibers alone.
const kAsyncifyMembers = ['handleSleep', 'handleAsync', 'whenDone', 'allocateData', 'asyncPromiseHandlers',
  'sleepCallbacks', 'handleSleepReturnValue'];
kFunctions.push('callUserCallback');  // handleSleep's
// An export's wrapper, written out for each (it calls the export and puts
// it in its own place on the first call): one function makes them all,
// each calling the export where the glue keeps it.
const kExportWrapper =
  /^var ([\w$]+)=Module\["([\w$]+)"\]=function\(\)\{return\(\1=Module\["\2"\]=Module\["asm"\]\["([\w$]+)"\]\)\.apply\(null,arguments\)\};?$/;
// Those called on every call that may throw (each print of a picture's
// cell) keep theirs: it takes itself out of the way on the first call.
const kHotExports = /^(dynCall_\w+|stackSave|stackRestore|_setThrew)$/;
const kExportMaker = 'function asmExport(name){return function(){return Module["asm"][name].apply(null,arguments)}}';
// The same for the catch's look-up, written out once for each count of
// types caught (a program that catches nothing has none).
const kFindCatch = /^___cxa_find_matching_catch_(\d+)$/;
// Names whose every use goes with the statements above.
const kUnread = ['HEAP16', 'HEAPU16', 'HEAPU32', 'HEAPF32', 'HEAPF64'];

export function trimGlue(code) {
  const ast = acorn.parse(code, {ecmaVersion: 'latest', sourceType: 'script'});
  const cuts = [];
  const found = new Set();
  const cut = (node, what, replacement = '') => {
    cuts.push([node.start, node.end, replacement]);
    found.add(what);
  };
  let wrappers = 0;
  let findCatch = null;  // the first look-up: its name and its body's text
  walk.full(ast, (node) => {
    const catches = node.type === 'FunctionDeclaration' && kFindCatch.test(node.id.name) &&
                    code.slice(node.body.start, node.body.end);
    if (catches && !findCatch) {
      findCatch = {name: node.id.name, body: catches};
      return;
    }
    if (catches && catches === findCatch.body) {
      cut(node, 'a second look-up', `function ${node.id.name}(){return ${findCatch.name}.apply(null,arguments)}`);
      return;
    }
    const wrapper = node.type === 'VariableDeclaration' && kExportWrapper.exec(code.slice(node.start, node.end));
    if (wrapper && !kHotExports.test(wrapper[1])) {
      const [, name, exported, inside] = wrapper;
      cut(node, 'an export', `${wrappers++ ? '' : kExportMaker}var ${name}=Module["${exported}"]=asmExport("${inside}");`);
    } else if (node.type === 'FunctionDeclaration' && kFunctions.includes(node.id.name)) {
      cut(node, node.id.name);
    } else if (node.type === 'VariableDeclarator' && node.id.name === 'Asyncify' &&
               node.init?.type === 'ObjectExpression') {
      const kept = node.init.properties.filter((p) => !kAsyncifyMembers.includes(p.key?.name));
      for (const p of node.init.properties) if (kAsyncifyMembers.includes(p.key?.name)) found.add(p.key.name);
      cut(node.init, 'Asyncify', `{${kept.map((p) => code.slice(p.start, p.end)).join(',')}}`);
    } else if (node.type === 'VariableDeclaration' &&
               node.declarations.every((d) => d.id.type === 'Identifier' && kVariables.includes(d.id.name))) {
      cut(node, node.declarations.map((d) => d.id.name).join());
      for (const d of node.declarations) found.add(d.id.name);
    } else if (node.type === 'ExpressionStatement' || node.type === 'IfStatement') {
      const text = code.slice(node.start, node.end);
      const statement = kStatements.find((pattern) => pattern.test(text));
      if (statement) cut(node, statement);
    }
  });
  for (const what of [...kFunctions, ...kVariables, ...kStatements, ...kAsyncifyMembers, 'Asyncify', 'an export']) {
    if (!found.has(what)) throw new Error(`emscripten's glue has no ${what} to take out`);
  }
  // Outermost first; a cut inside another goes with it.
  cuts.sort((a, b) => a[0] - b[0] || b[1] - a[1]);
  let out = '';
  let at = 0;
  for (const [start, end, replacement] of cuts) {
    if (start < at) continue;
    out += code.slice(at, start) + replacement;
    at = end;
  }
  out += code.slice(at);

  // What is left may declare the views it no longer fills, and nothing else.
  const gone = [...kFunctions, ...kVariables, ...kUnread];
  const left = new Set();
  walk.full(acorn.parse(out, {ecmaVersion: 'latest', sourceType: 'script'}), (node) => {
    if (node.type === 'Identifier' && gone.includes(node.name)) left.add(node.name);
    if (node.type === 'MemberExpression' && kAsyncifyMembers.includes(node.property.name ?? node.property.value)) {
      left.add(node.property.name ?? node.property.value);
    }
  }, {
    ...walk.base,
    VariableDeclarator(node, state, c) {
      if (!kUnread.includes(node.id.name)) c(node.id, state);
      if (node.init) c(node.init, state);
    },
  });
  if (left.size) throw new Error(`emscripten's glue still uses ${[...left].join(', ')} after its fetching went`);
  return out;
}
