// A small minifier for the scripts and styles written into the page (the
// files in web/ stay as they are read). Scripts: every name local to a
// function or a block gets the shortest name free where it is used, then
// comments and spaces go, token by token. Names of the global scope (ours,
// the browser's) stay. Built on Debian's acorn, the one emscripten runs on.

import {createRequire} from 'node:module';

const require = createRequire(import.meta.url);
let acorn;
try {
  acorn = require('acorn');  // NODE_PATH, as for emscripten
} catch {
  acorn = require('/usr/share/nodejs/acorn');
}

const kReserved = new Set(('break case catch class const continue debugger default delete do else enum export extends ' +
  'false finally for function if implements import in instanceof interface let new null package private protected ' +
  'public return static super switch this throw true try typeof var void while with yield await async of ' +
  'arguments eval undefined NaN Infinity').split(' '));
const kFirst = 'abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ_$';
const kNext = kFirst + '0123456789';
function* shortNames() {
  for (let length = 1; ; ++length) {
    const at = new Array(length).fill(0);
    for (;;) {
      let name = kFirst[at[0]];
      for (let i = 1; i < length; ++i) name += kNext[at[i]];
      if (!kReserved.has(name)) yield name;
      let i = length - 1;
      for (; i >= 0; --i) {
        if (++at[i] < (i === 0 ? kFirst : kNext).length) break;
        at[i] = 0;
      }
      if (i < 0) break;
    }
  }
}

// The replacements that give local names their short names, or none where
// the script could reach a name by its text (eval, with).
function renamings(code) {
  const ast = acorn.parse(code, {ecmaVersion: 'latest', sourceType: 'script'});
  const strict = ast.body[0]?.directive === 'use strict';
  const scopes = [];
  const newScope = (parent) => {
    const scope = {parent, bindings: new Map(), outer: new Set()};
    scopes.push(scope);
    return scope;
  };
  const global = newScope(null);
  const refs = [];
  let unsafe = false;

  const bind = (scope, node, shorthand = false) => {
    let binding = scope.bindings.get(node.name);
    if (!binding) scope.bindings.set(node.name, (binding = {name: node.name, scope, uses: []}));
    binding.uses.push({node, shorthand});
  };
  const declare = (scope, pattern, at, shorthand = false) => {
    switch (pattern.type) {
      case 'Identifier':
        bind(scope, pattern, shorthand);
        break;
      case 'ObjectPattern':
        for (const property of pattern.properties) {
          if (property.type === 'RestElement') {
            declare(scope, property.argument, at);
          } else {
            if (property.computed) walk(property.key, at, at);
            declare(scope, property.value, at, property.shorthand);
          }
        }
        break;
      case 'ArrayPattern':
        for (const element of pattern.elements) if (element) declare(scope, element, at);
        break;
      case 'AssignmentPattern':
        declare(scope, pattern.left, at, shorthand);
        walk(pattern.right, at, at);
        break;
      case 'RestElement':
        declare(scope, pattern.argument, at);
        break;
      default:
        unsafe = true;
    }
  };
  const statements = (list, fn, block, top = false) => {
    for (const statement of list) walk(statement, fn, block, top);
  };
  // fn: the scope `var` declares in; block: the innermost scope; top: a
  // statement of a function's body or of the script.
  function walk(node, fn, block, top = false, shorthand = false) {
    if (!node || typeof node.type !== 'string') return;
    switch (node.type) {
      case 'Identifier':
        refs.push({node, scope: block, shorthand});
        return;
      case 'FunctionDeclaration':
      case 'FunctionExpression':
      case 'ArrowFunctionExpression': {
        if (node.type === 'FunctionDeclaration') {
          if (!top && !strict) unsafe = true;  // a sloppy block's function is hoisted both ways
          bind(top ? fn : block, node.id);
        }
        const scope = newScope(block);
        if (node.type === 'FunctionExpression' && node.id) bind(scope, node.id);
        for (const param of node.params) declare(scope, param, scope);
        if (node.body.type === 'BlockStatement') statements(node.body.body, scope, scope, true);
        else walk(node.body, scope, scope);
        return;
      }
      case 'VariableDeclaration':
        for (const declarator of node.declarations) {
          declare(node.kind === 'var' ? fn : block, declarator.id, block);
          walk(declarator.init, fn, block);
        }
        return;
      case 'ClassDeclaration':
      case 'ClassExpression': {
        if (node.type === 'ClassDeclaration') bind(block, node.id);
        const scope = newScope(block);
        if (node.type === 'ClassExpression' && node.id) bind(scope, node.id);
        walk(node.superClass, fn, scope);
        walk(node.body, fn, scope);
        return;
      }
      case 'BlockStatement':
      case 'StaticBlock': {
        const scope = newScope(block);
        statements(node.body, fn, scope);
        return;
      }
      case 'ForStatement':
      case 'ForInStatement':
      case 'ForOfStatement': {
        const scope = newScope(block);
        for (const key of ['init', 'left', 'test', 'update', 'right', 'body']) walk(node[key], fn, scope);
        return;
      }
      case 'CatchClause': {
        const scope = newScope(block);
        if (node.param) declare(scope, node.param, scope);
        statements(node.body.body, fn, scope);
        return;
      }
      case 'SwitchStatement': {
        walk(node.discriminant, fn, block);
        const scope = newScope(block);
        for (const branch of node.cases) {
          walk(branch.test, fn, scope);
          statements(branch.consequent, fn, scope);
        }
        return;
      }
      case 'MemberExpression':
        walk(node.object, fn, block);
        if (node.computed) walk(node.property, fn, block);
        return;
      case 'Property':
      case 'MethodDefinition':
      case 'PropertyDefinition':
        if (node.computed) walk(node.key, fn, block);
        walk(node.value, fn, block, false, node.type === 'Property' && node.shorthand);
        return;
      case 'AssignmentPattern':  // an assignment's target, `{a = 1} = ...`
        walk(node.left, fn, block, false, shorthand);
        walk(node.right, fn, block);
        return;
      case 'LabeledStatement':
        walk(node.body, fn, block);
        return;
      case 'BreakStatement':
      case 'ContinueStatement':
      case 'MetaProperty':
        return;
      case 'WithStatement':
        unsafe = true;
        break;
      case 'CallExpression':
        if (node.callee.type === 'Identifier' && node.callee.name === 'eval') unsafe = true;
        break;
    }
    for (const key of Object.keys(node)) {
      if (key === 'type' || key === 'start' || key === 'end') continue;
      const child = node[key];
      if (Array.isArray(child)) for (const item of child) walk(item, fn, block);
      else if (child && typeof child.type === 'string') walk(child, fn, block);
    }
  }
  statements(ast.body, global, global, true);
  if (unsafe) return [];

  // Each name to what it names; a name found nowhere up is the browser's.
  const fixed = new Set(global.bindings.keys());
  for (const ref of refs) {
    const name = ref.node.name;
    let scope = ref.scope;
    while (scope && !scope.bindings.has(name)) scope = scope.parent;
    if (!scope || scope === global) {
      fixed.add(name);
      continue;
    }
    const binding = scope.bindings.get(name);
    binding.uses.push(ref);
    for (let inner = ref.scope; inner !== scope; inner = inner.parent) inner.outer.add(binding);
  }
  // Outer scopes first: a scope's names avoid those of the outer names used
  // in it, and the fixed ones everywhere.
  const out = [];
  for (const scope of scopes) {
    if (scope === global) continue;
    const taken = new Set([...scope.outer].map((binding) => binding.short));
    const names = shortNames();
    const bindings = [...scope.bindings.values()].sort((a, b) => b.uses.length - a.uses.length);
    for (const binding of bindings) {
      let name;
      do name = names.next().value; while (fixed.has(name) || taken.has(name));
      binding.short = name;
      taken.add(name);
      if (name === binding.name) continue;
      for (const {node, shorthand} of binding.uses) {
        out.push({start: node.start, end: node.end, text: shorthand ? `${binding.name}:${name}` : name});
      }
    }
  }
  return out;
}

function rename(code) {
  const changes = renamings(code).sort((a, b) => a.start - b.start);
  let out = '';
  let at = 0;
  for (const {start, end, text} of changes) {
    if (start < at) throw new Error(`two renamings at ${start}`);
    out += code.slice(at, start) + text;
    at = end;
  }
  return out + code.slice(at);
}

// Comments and spaces out, token by token: a space only where two tokens
// would join, a line break kept where one stood and the statement may not
// have ended (no semicolon or brace before it), so automatic semicolons
// fall where they fell.
const wordy = /[\w$\\]/;
const endsStatement = new Set([';', '{', '}', ',', '(', '[', ':']);
const continuesLine = new Set(['}', ')', ']', ',', ';', '.', '?.', ':']);
function squeeze(code) {
  let out = '';
  let last = null;
  for (const token of acorn.tokenizer(code, {ecmaVersion: 'latest', sourceType: 'script'})) {
    // A const is a let that is never assigned again: the same binding,
    // shorter. (Only a script that assigns one would tell, by its error.)
    const text = token.type.keyword === 'const' ? 'let' : code.slice(token.start, token.end);
    if (last && token.start > last.end) {  // tokens that touched (a template's parts) still touch
      const before = code.slice(last.start, last.end);
      const gap = code.slice(last.end, token.start).replace(/\/\*[\s\S]*?\*\//g, (c) => (/\n/.test(c) ? '\n' : '')).replace(/\/\/.*/g, '');
      if (/[\n\r\u2028\u2029]/.test(gap) && !endsStatement.has(before) && !continuesLine.has(text)) {
        out += '\n';
      } else if ((wordy.test(before.at(-1)) && wordy.test(text[0])) || (/[+-]$/.test(before) && /^[+-]/.test(text)) ||
                 (before.at(-1) === '/' && text[0] === '/')) {
        out += ' ';
      }
    }
    out += text;
    last = token;
  }
  return out;
}

export function minifyScript(code) {
  return squeeze(rename(code));
}

// Our styles: comments out, runs of spaces to one, none around the
// punctuation that needs none. Our styles quote no spaces.
export function minifyStyle(css) {
  return css
    .replace(/\/\*[\s\S]*?\*\//g, '')
    .replace(/\s+/g, ' ')
    .replace(/\s*([{};,>])\s*/g, '$1')
    .replace(/:\s+/g, ':')
    .replace(/;}/g, '}')
    .trim();
}
