// The page's minifier (web/minify.mjs): a script minified computes what it
// computed, whatever its names shadow, capture or destructure, and keeps
// the names of its global scope; styles keep their rules.

import assert from 'node:assert/strict';
import {test} from 'node:test';
import vm from 'node:vm';

import {minifyScript, minifyStyle} from '../../web/minify.mjs';

// Each script leaves its answer in the global `result`.
const cases = {
  'an inner name shadows an outer one': `
    var result = (() => { const value = 1; { const value = 2; } let other = value; return [value, other]; })();`,
  'a closure keeps the outer name it uses, beside locals of its own': `
    var result = (() => {
      const count = 10;
      const add = (by) => { const a = by, b = 2, c = 3; return count + a + b + c; };
      const longerName = 5;
      return add(longerName);
    })();`,
  'shorthand properties and destructuring with defaults': `
    var result = (() => {
      const width = 3, height = 4;
      const box = {width, height};
      const {width: w, height: h = 9, depth = 7} = box;
      let left, top;
      ({left, top = 2} = {left: 1});
      const [first, , third = 'z', ...rest] = ['x', 'y', undefined, 'p', 'q'];
      return {box, w, h, depth, left, top, first, third, rest};
    })();`,
  'var and function declarations hoist': `
    'use strict';
    var result = (() => {
      const early = late();
      function late() { return hoisted ?? 'unset'; }
      { var hoisted = 'set'; }
      return [early, late()];
    })();`,
  'catch, labels, loops, classes and getters': `
    var result = (() => {
      const out = [];
      outer: for (const row of [[1, 2], [3, 4]]) {
        for (let i = 0; i < row.length; ++i) { if (row[i] === 3) continue outer; out.push(row[i]); }
      }
      try { throw new Error('boom'); } catch (error) { out.push(error.message); }
      class Counter { constructor(start) { this.n = start; } get next() { return ++this.n; } static of(v) { return new Counter(v); } }
      const counter = Counter.of(41);
      out.push(counter.next, typeof Counter);
      return out;
    })();`,
  'regular expressions, division, templates and automatic semicolons': `
    var result = (() => {
      const half = 10 / 2 / 1, pattern = /a+\\/b/g
      const text = \`\${half} \${'aa/b'.replace(pattern, 'x')} \${(() => { const half = 'inner'; return half; })()}\`
      let n = 1
      n++
      return [text, n, - -n, typeof n];
    })();`,
  'global names stay theirs': `
    var zelvaGlobal = {hits: 0};
    function bump(amount) { const step = amount * 2; zelvaGlobal.hits += step; return zelvaGlobal; }
    var result = [bump(1).hits, typeof Math.max, globalThis.zelvaGlobal === zelvaGlobal];`,
};

const run = (code) => {
  const context = vm.createContext({});
  vm.runInContext(code, context);
  return JSON.parse(JSON.stringify(context.result));
};

for (const [name, code] of Object.entries(cases)) {
  test(`minified, ${name}`, () => {
    const small = minifyScript(code);
    assert.deepEqual(run(small), run(code), small);
    assert.ok(small.length < code.length, 'nothing was taken out');
  });
}

test('local names get short ones, global names and property names keep theirs', () => {
  const small = minifyScript('var keepMe = (() => { const renamedLocal = {keepProperty: 1}; return renamedLocal.keepProperty; })();');
  assert.match(small, /^var keepMe=/);
  assert.match(small, /\.keepProperty/);
  assert.doesNotMatch(small, /renamedLocal/);
});

test('a script that could reach names by their text keeps them', () => {
  const small = minifyScript('var f = () => { const secretName = 1; return eval("secretName"); };');
  assert.match(small, /secretName/);
  assert.equal(run(small + 'var result = f();'), 1);
});

test('styles lose comments and spaces, never a rule', () => {
  assert.equal(minifyStyle('/* the screen */\n#screen > canvas {\n  width: 100%;\n  color: #aaa;\n}\n\na:focus, b { top: 0 }\n'),
    '#screen>canvas{width:100%;color:#aaa}a:focus,b{top:0}');
});
