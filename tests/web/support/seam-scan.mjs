// Reads the client's own modules for how they use the seams: which seams are called, which are provided
// (every key of every provide({...}) call) and which hooks are listened to, and every use in a form
// this reading cannot follow, so that no new form of providing or calling slips past it.
import fs from 'node:fs';
import path from 'node:path';
import { build } from 'esbuild';
import { root } from './dom.mjs';

const SEAMS_MODULE = 'web/native/core/seams.js';

// The modules bundled into the main client script: the product code every window runs.
export async function clientModules() {
  const r = await build({ entryPoints: [path.join(root, 'web/native/main.js')], bundle: true, write: false, metafile: true,
    format: 'iife', logLevel: 'silent', absWorkingDir: root });
  return Object.keys(r.metafile.inputs).filter((f) => f.endsWith('.js')).sort();
}

// The source with comments and the bodies of regular expressions blanked out; strings and templates
// kept (a hook's name is one), and a "//" inside any of them is no comment.
export function withoutComments(src) {
  let i = 0;
  let out = '';
  let last = '';       // the last character of code that is not white space
  let lastWord = '';   // and the word it ends, when it ends one
  const regexMayStart = () => last === '' || '(,=:[!&|?{};+-*%<>~^'.includes(last)
    || ['return', 'typeof', 'case', 'in', 'of', 'void', 'yield', 'await'].includes(lastWord);
  function quoted(q) {
    out += src[i++];
    while (i < src.length) {
      const c = src[i];
      if (c === '\\') { out += src.slice(i, i + 2); i += 2; continue; }
      if (c === q) { out += c; i += 1; return; }
      if (q === '`' && c === '$' && src[i + 1] === '{') {
        out += '${';
        i += 2;
        code(true);
        out += '}';
        i += 1;
        continue;
      }
      out += c;
      i += 1;
    }
  }
  // A regular expression's body is blanked too: a name in one is no use of it.
  function regex() {
    let inClass = false;
    out += src[i++];
    while (i < src.length && (inClass || src[i] !== '/')) {
      if (src[i] === '\\') { out += ' '; i += 1; }
      else if (src[i] === '[') inClass = true;
      else if (src[i] === ']') inClass = false;
      out += ' ';
      i += 1;
    }
    out += src[i++] ?? '';
  }
  // Code up to the end, or up to the brace that closes a template's expression.
  function code(inTemplate) {
    let depth = 0;
    while (i < src.length) {
      const c = src[i];
      const next = src[i + 1];
      if (inTemplate && c === '}' && depth === 0) return;
      if (c === '/' && next === '/') {
        while (i < src.length && src[i] !== '\n') { out += ' '; i += 1; }
      } else if (c === '/' && next === '*') {
        const end = src.indexOf('*/', i + 2);
        const stop = end < 0 ? src.length : end + 2;
        out += src.slice(i, stop).replace(/[^\n]/g, ' ');
        i = stop;
      } else if (c === '\'' || c === '"' || c === '`') {
        quoted(c);
        last = c;
        lastWord = '';
      } else if (c === '/' && regexMayStart()) {
        regex();
        last = '/';
        lastWord = '';
      } else {
        if (c === '{') depth += 1;
        else if (c === '}') depth -= 1;
        out += c;
        if (/[\w$]/.test(c)) lastWord = /[\w$]/.test(last) ? lastWord + c : c;
        else if (!/\s/.test(c)) lastWord = '';
        if (!/\s/.test(c)) last = c;
        i += 1;
      }
    }
  }
  code(false);
  return out;
}

// From an opening bracket at `at`, the index of its closing one (strings skipped).
function closing(code, at) {
  const pairs = { '(': ')', '[': ']', '{': '}' };
  const stack = [];
  for (let i = at; i < code.length; i++) {
    const c = code[i];
    if (c === '\'' || c === '"' || c === '`') {
      for (i += 1; i < code.length && code[i] !== c; i++) if (code[i] === '\\') i += 1;
    } else if (pairs[c]) stack.push(pairs[c]);
    else if (c === stack.at(-1)) {
      stack.pop();
      if (!stack.length) return i;
    }
  }
  return -1;
}

// The top-level entries of an object literal's body, split at its own commas.
function entries(body) {
  const out = [];
  let depth = 0;
  let from = 0;
  for (let i = 0; i < body.length; i++) {
    const c = body[i];
    if (c === '\'' || c === '"' || c === '`') {
      for (i += 1; i < body.length && body[i] !== c; i++) if (body[i] === '\\') i += 1;
    } else if ('([{'.includes(c)) depth += 1;
    else if (')]}'.includes(c)) depth -= 1;
    else if (c === ',' && depth === 0) { out.push(body.slice(from, i)); from = i + 1; }
  }
  out.push(body.slice(from));
  return out.map((e) => e.trim()).filter(Boolean);
}

const KEY = /^(?:async\s+)?(?:([A-Za-z_$][\w$]*)|'([^']*)'|"([^"]*)")\s*(?=$|[:(])/;

// { called, provided, listened, problems } over the given files (paths from the repository root;
// read(file) gives a file's text).
export function scanSeams(files, read = (file) => fs.readFileSync(path.join(root, file), 'utf8')) {
  const called = new Map();    // seam -> [file]
  const provided = new Map();
  const listened = new Map();
  const problems = [];
  const note = (map, name, file) => { if (!map.has(name)) map.set(name, []); map.get(name).push(file); };
  for (const file of files) {
    if (file === SEAMS_MODULE) continue;
    const code = withoutComments(read(file));
    const lineOf = (at) => code.slice(0, at).split('\n').length;
    for (const m of code.matchAll(/(?<![\w$./])seams\b/g)) {
      const rest = code.slice(m.index + m[0].length);
      const ref = /^\s*\.\s*([A-Za-z_$][\w$]*)(\s*(?:=(?![=>])|\+\+|--|[-+*/%&|^]=))?/.exec(rest);
      if (ref && !ref[2]) note(called, ref[1], file);
      else if (ref) problems.push(`${file}:${lineOf(m.index)}: seams.${ref[1]} is assigned; provide({ ${ref[1]} }) is the one way in`);
      else if (!/^\s*[},]/.test(rest) || !/import\s*\{[^}]*$/.test(code.slice(0, m.index))) {
        problems.push(`${file}:${lineOf(m.index)}: seams used whole or by a computed name`);
      }
    }
    for (const m of code.matchAll(/(?<![\w$.])provide\b/g)) {
      const before = code.slice(0, m.index);
      const rest = code.slice(m.index + m[0].length);
      if (/import\s*\{[^}]*$/.test(before) && /^\s*[},]/.test(rest)) continue;
      const open = /^\s*\(\s*\{/.exec(rest);
      if (!open) { problems.push(`${file}:${lineOf(m.index)}: provide without an object literal`); continue; }
      const start = m.index + m[0].length + open[0].length - 1;
      const end = closing(code, start);
      for (const entry of entries(code.slice(start + 1, end))) {
        const k = KEY.exec(entry);
        if (k) note(provided, k[1] ?? k[2] ?? k[3], file);
        else problems.push(`${file}:${lineOf(start)}: provide entry "${entry.slice(0, 40)}" names no seam`);
      }
    }
    for (const m of code.matchAll(/(?<![\w$.])onHook\b/g)) {
      const before = code.slice(0, m.index);
      const rest = code.slice(m.index + m[0].length);
      if (/import\s*\{[^}]*$/.test(before) && /^\s*[},]/.test(rest)) continue;
      const name = /^\s*\(\s*(?:'([^']*)'|"([^"]*)")\s*,/.exec(rest);
      if (name) note(listened, name[1] ?? name[2], file);
      else problems.push(`${file}:${lineOf(m.index)}: onHook without a hook named as text`);
    }
  }
  return { called, provided, listened, problems };
}
