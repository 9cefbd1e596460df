// Reads the client's modules for the page elements they look up by id: `getElementById`, the "#id"s of
// the selectors they query, and every call of a lookup helper (a function whose parameter goes into a
// lookup, as `byId`), each read as the id, or the form of the id, it names. An id built at run time is
// followed where its pieces come from a constant, a list the code walks, an object's fields or a
// helper's arguments, and an id the code reads off an element of the page needs no reading. A piece
// that stays unknown is a hole: read as the suffix of a copy (a page element copied per room or
// conversation, "-" and its code) or in the form of an id the code gives the elements it makes; any
// other form is a problem, so that no lookup slips past the census unread. Also read: the ids the code
// gives what it makes, and the modules that copy page elements.
import fs from 'node:fs';
import path from 'node:path';
import * as acorn from 'acorn';
import { root } from './dom.mjs';

// A piece of an id known only at run time.
export const HOLE = Symbol('hole');
// An id the code read off an element of the page: there by the reading itself.
const PAGE = Symbol('page');
const SELECTOR_CALLS = new Set(['querySelector', 'querySelectorAll', 'closest', 'matches']);
const LIST_CALLBACKS = new Set(['forEach', 'map', 'filter', 'some', 'every', 'find', 'flatMap']);
const MAX_DEPTH = 40;

// An id form as text: holes as "…".
export const formText = (form) => form.map((p) => (p === HOLE ? '…' : p)).join('');

function parse(file, text) {
  const ast = acorn.parse(text, { ecmaVersion: 'latest', sourceType: 'module', locations: true, allowHashBang: true });
  // Parent links: the reading goes from a name to where it is bound.
  (function link(node, parent) {
    node.parent = parent;
    for (const key of Object.keys(node)) {
      if (key === 'parent' || key === 'loc') continue;
      const v = node[key];
      if (Array.isArray(v)) { for (const c of v) if (c && typeof c.type === 'string') link(c, node); }
      else if (v && typeof v.type === 'string') link(v, node);
    }
  })(ast, null);
  return ast;
}

function* nodes(node) {
  yield node;
  for (const key of Object.keys(node)) {
    if (key === 'parent' || key === 'loc') continue;
    const v = node[key];
    if (Array.isArray(v)) { for (const c of v) if (c && typeof c.type === 'string') yield* nodes(c); }
    else if (v && typeof v.type === 'string') yield* nodes(v);
  }
}

// The one expression a function gives: an arrow's body, or a body of a lone return.
function returned(fn) {
  if (fn.body.type !== 'BlockStatement') return fn.body;
  const last = fn.body.body.at(-1);
  if (last?.type !== 'ReturnStatement') return null;
  // Only where no other return leaves the function.
  const own = (function count(n) {
    if (n !== fn && isFunction(n)) return 0;
    let c = n.type === 'ReturnStatement' ? 1 : 0;
    for (const key of Object.keys(n)) {
      if (key === 'parent' || key === 'loc') continue;
      const v = n[key];
      if (Array.isArray(v)) { for (const x of v) if (x && typeof x.type === 'string') c += count(x); }
      else if (v && typeof v.type === 'string') c += count(v);
    }
    return c;
  })(fn);
  return own === 1 ? last.argument : null;
}
const isFunction = (n) => ['FunctionDeclaration', 'FunctionExpression', 'ArrowFunctionExpression'].includes(n?.type);
const propName = (n) => (n.computed ? (n.property.type === 'Literal' ? String(n.property.value) : null) : n.property.name);
const keyName = (p) => (p.key.type === 'Identifier' && !p.computed ? p.key.name : p.key.type === 'Literal' ? String(p.key.value) : null);

// Where a pattern binds a name: the steps from the bound value to it ({ index } or { key }), or null.
function bindingPath(pattern, name) {
  if (!pattern) return null;
  if (pattern.type === 'Identifier') return pattern.name === name ? [] : null;
  if (pattern.type === 'AssignmentPattern') return bindingPath(pattern.left, name);
  if (pattern.type === 'ArrayPattern') {
    for (const [i, el] of pattern.elements.entries()) {
      const p = bindingPath(el, name);
      if (p) return [{ index: i }, ...p];
    }
  }
  if (pattern.type === 'ObjectPattern') {
    for (const prop of pattern.properties) {
      if (prop.type === 'RestElement') continue;
      const p = bindingPath(prop.value, name);
      if (p) return [{ key: keyName(prop) }, ...p];
    }
  }
  return null;
}

// The statements of a block that bind names in it.
function bodyOf(node) {
  if (node.type === 'Program' || node.type === 'BlockStatement' || node.type === 'StaticBlock') return node.body;
  if (node.type === 'SwitchCase') return node.consequent;
  return null;
}

// What a name refers to from where it is used: { kind: 'var', decl, path } (a declarator and the steps
// into its value), 'function', 'import', 'param' (of a function), 'loop' (a for-of's element), or null.
function resolve(name, from) {
  for (let n = from.parent, child = from; n; child = n, n = n.parent) {
    if (isFunction(n) && child !== n.id) {
      for (const [i, param] of n.params.entries()) {
        const p = bindingPath(param, name);
        if (p) return { kind: 'param', fn: n, index: i, path: p };
      }
      if (n.type === 'FunctionExpression' && n.id?.name === name) return { kind: 'function', fn: n };
    }
    if ((n.type === 'ForOfStatement' || n.type === 'ForInStatement') && n.left.type === 'VariableDeclaration') {
      for (const d of n.left.declarations) {
        const p = bindingPath(d.id, name);
        if (p) return n.type === 'ForOfStatement' ? { kind: 'loop', iter: n.right, path: p } : null;
      }
    }
    if (n.type === 'ForStatement' && n.init?.type === 'VariableDeclaration') {
      if (n.init.declarations.some((d) => bindingPath(d.id, name))) return null;
    }
    if (n.type === 'CatchClause' && n.param && bindingPath(n.param, name)) return null;
    const body = bodyOf(n);
    if (!body) continue;
    for (let s of body) {
      if (s.type === 'ExportNamedDeclaration' && s.declaration) s = s.declaration;
      if (s.type === 'VariableDeclaration') {
        for (const d of s.declarations) {
          const p = bindingPath(d.id, name);
          if (p) return { kind: 'var', decl: d, constant: s.kind === 'const', path: p };
        }
      }
      if ((s.type === 'FunctionDeclaration' || s.type === 'ClassDeclaration') && s.id?.name === name) {
        return s.type === 'FunctionDeclaration' ? { kind: 'function', fn: s } : null;
      }
      if (s.type === 'ImportDeclaration') {
        for (const spec of s.specifiers) {
          if (spec.local.name !== name) continue;
          return spec.type === 'ImportSpecifier' ? { kind: 'import', source: s.source.value, imported: spec.imported.name } : null;
        }
      }
    }
  }
  return null;
}

// A function bound to a name (a declaration or a const), as a helper's calls can reach it.
function namedFunction(fn) {
  if (fn.type === 'FunctionDeclaration') return fn.id?.name;
  if (fn.parent?.type === 'VariableDeclarator' && fn.parent.init === fn && fn.parent.id.type === 'Identifier') return fn.parent.id.name;
  return null;
}

export function scanElements(files, read = (file) => fs.readFileSync(path.join(root, file), 'utf8')) {
  const modules = new Map();  // file -> { ast }
  const problems = [];
  const lookups = [];         // { file, line, form }
  const made = [];            // { file, form }
  const copiers = new Set();  // files that copy page elements under a suffix
  const following = new Set(); // the calls whose handed-on function is being read
  for (const file of files) modules.set(file, { ast: parse(file, read(file)) });
  const target = (file, source) => path.posix.normalize(path.posix.join(path.posix.dirname(file), source));
  // Where a module's export is defined, through the modules that pass it on: { file, name }.
  function origin(file, name, depth = 0) {
    const m = modules.get(file);
    if (!m || depth > MAX_DEPTH) return { file, name };
    for (const s of m.ast.body) {
      if (s.type === 'ExportNamedDeclaration' && s.source) {
        const spec = s.specifiers.find((x) => x.exported.name === name);
        if (spec) return origin(target(file, s.source.value), spec.local.name, depth + 1);
      }
    }
    for (const s of m.ast.body) {
      if (s.type !== 'ExportAllDeclaration' || s.exported) continue;
      const o = origin(target(file, s.source.value), name, depth + 1);
      if (o.file !== target(file, s.source.value) || exportsOf(o.file).has(o.name)) return o;
    }
    return { file, name };
  }
  // file -> local name -> { file, imported }, at the module that defines it
  const importsOf = new Map();
  for (const [file, { ast }] of modules) {
    const map = new Map();
    for (const s of ast.body) {
      if (s.type !== 'ImportDeclaration') continue;
      for (const spec of s.specifiers) {
        if (spec.type !== 'ImportSpecifier') continue;
        const o = origin(target(file, s.source.value), spec.imported.name);
        map.set(spec.local.name, { file: o.file, imported: o.name });
      }
    }
    importsOf.set(file, map);
  }

  const exportsOf = (file) => {
    const m = modules.get(file);
    if (!m) return new Map();
    if (m.exports) return m.exports;
    m.exports = new Map();
    for (let s of m.ast.body) {
      if (s.type !== 'ExportNamedDeclaration') continue;
      if (s.declaration) {
        s = s.declaration;
        if (s.type === 'FunctionDeclaration') m.exports.set(s.id.name, { kind: 'function', fn: s });
        if (s.type === 'VariableDeclaration') {
          for (const d of s.declarations) if (d.id.type === 'Identifier') m.exports.set(d.id.name, { kind: 'var', decl: d, constant: s.kind === 'const', path: [] });
        }
      } else if (!s.source) {
        for (const spec of s.specifiers) {
          const b = resolve(spec.local.name, spec);
          if (b) m.exports.set(spec.exported.name, b);
        }
      }
    }
    return m.exports;
  };
  const fileOfNode = new Map();
  for (const [file, m] of modules) fileOfNode.set(m.ast, file);
  const fileOf = (node) => { let n = node; while (n.parent) n = n.parent; return fileOfNode.get(n); };
  const imported = (binding, from) => {
    const o = origin(target(fileOf(from), binding.source), binding.imported);
    return exportsOf(o.file).get(o.name) || null;
  };

  // The values an expression may have, each one of:
  //   { s: form }                a text: pieces of text, holes and parameters in turn
  //   { node, env }              an array or object literal, read where it stands
  //   { items }                  a list of known elements (a list mapped, filtered, put in a Map)
  //   { pair: [keys, values()] } an entry of Object.entries
  //   { param: fn, index, path } a parameter of a named function, known only at its calls
  //   { element } / { data }     an element found on the page / its data attributes
  //   { page }                   a text read off such an element (its id, a data attribute)
  // or null when unknown. `env` holds the arguments of the calls being followed: fn -> [values].
  function values(node, env = new Map(), depth = 0) {
    if (!node || depth > MAX_DEPTH) return null;
    const d = depth + 1;
    switch (node.type) {
      case 'Literal':
        return typeof node.value === 'string' || typeof node.value === 'number' ? [{ s: [String(node.value)] }] : null;
      case 'TemplateLiteral': {
        let forms = [[]];
        node.quasis.forEach((q, i) => {
          forms = forms.map((f) => [...f, q.value.cooked]);
          if (i >= node.expressions.length) return;
          const pieces = texts(values(node.expressions[i], env, d)) || [[HOLE]];
          forms = forms.flatMap((f) => pieces.map((p) => [...f, ...p]));
        });
        return forms.map((f) => ({ s: joined(f) }));
      }
      case 'ArrayExpression':
      case 'ObjectExpression':
        return [{ node, env }];
      case 'ConditionalExpression':
        return union(values(node.consequent, env, d), values(node.alternate, env, d));
      case 'LogicalExpression':
        return union(values(node.left, env, d), values(node.right, env, d));
      case 'NewExpression':
        // A Map or Set of a list holds the list's elements.
        if (['Map', 'Set'].includes(node.callee.name) && node.arguments.length === 1) return list(elements(node.arguments[0], env, d));
        return null;
      case 'CallExpression':
        return callValues(node, env, d);
      case 'MemberExpression': {
        const objs = values(node.object, env, d);
        if (!objs) return null;
        const name = propName(node);
        if (name !== null) return union(...objs.map((v) => step(v, { key: name }, d)));
        // A key known only at run time: any of the object's values, or of the list's elements.
        const keys = texts(values(node.property, env, d));
        if (keys?.every((k) => k.length === 1 && typeof k[0] === 'string')) {
          return union(...keys.flatMap((k) => objs.map((v) => step(v, /^\d+$/.test(k[0]) ? { index: Number(k[0]) } : { key: k[0] }, d))));
        }
        return union(...objs.map((v) => (v.node?.type === 'ObjectExpression' ? entries(v.node, 'values', v.env, d)
          : v.node?.type === 'ArrayExpression' || v.items ? elements(node.object, env, d) : null)));
      }
      case 'Identifier':
        return bound(resolve(node.name, node), node, env, d);
      case 'ChainExpression':
        return values(node.expression, env, d);
      default:
        return null;
    }
  }

  const list = (items) => (items ? [{ items }] : null);

  function callValues(node, env, d) {
    const callee = node.callee;
    const arg = node.arguments[0];
    if (callee.type === 'MemberExpression') {
      const name = propName(callee);
      // The escapes and conversions keep what they are given.
      if (callee.object.name === 'CSS' && name === 'escape') return values(arg, env, d);
      if (callee.object.name === 'Array' && name === 'from' && node.arguments.length === 1) return list(elements(arg, env, d));
      if (SELECTOR_CALLS.has(name) || name === 'getElementById') return name === 'querySelectorAll' ? list([{ element: true }]) : [{ element: true }];
      if (name === 'join') {
        const els = elements(callee.object, env, d);
        const sep = node.arguments.length ? texts(values(arg, env, d)) : [[',']];
        const parts = els && texts(els);
        if (!parts || sep?.length !== 1) return null;
        return [{ s: joined(parts.flatMap((p, i) => (i ? [...sep[0], ...p] : p))) }];
      }
      if (['filter', 'slice', 'concat'].includes(name)) return list(elements(callee.object, env, d));
      // A list mapped through a function of one expression: that expression for each element.
      if (['map', 'flatMap'].includes(name) && isFunction(arg) && returned(arg)) return list(values(returned(arg), env, d));
      if (callee.object.name === 'Object' && ['entries', 'keys', 'values'].includes(name)) return list(entries(arg, name, env, d));
      return null;
    }
    if (callee.type === 'Identifier' && callee.name === 'String') return values(arg, env, d);
    // A function of one expression gives that expression, with the call's arguments for its parameters.
    const fn = callee.type === 'Identifier' ? functionNamed(callee) : null;
    const body = fn && returned(fn);
    if (!body) return null;
    const inner = new Map(env);
    inner.set(fn, node.arguments.map((a) => values(a, env, d)));
    return values(body, inner, d);
  }

  // The function a name stands for, where it is declared or imported.
  function functionNamed(id) {
    let b = resolve(id.name, id);
    if (b?.kind === 'import') b = imported(b, id);
    if (b?.kind === 'function') return b.fn;
    if (b?.kind === 'var' && b.constant && b.path.length === 0 && isFunction(b.decl.init)) return b.decl.init;
    return null;
  }

  // The entries, keys or values of an object literal (its spreads too, Object.fromEntries of a list of
  // pairs among them): each entry as { pair: [key values, value values] }.
  function entries(obj, name, env, d) {
    const all = pairs(obj, env, d);
    if (!all) return null;
    if (name === 'entries') return all.map((pair) => ({ pair }));
    return union(...all.map(([k, v]) => (name === 'keys' ? k : v())));
  }

  function pairs(obj, env, d) {
    if (obj?.type === 'CallExpression' && obj.callee.type === 'MemberExpression' && obj.callee.object.name === 'Object'
        && propName(obj.callee) === 'fromEntries') {
      const els = elements(obj.arguments[0], env, d);
      if (!els) return null;
      return els.map((el) => [along([el], [{ index: 0 }], d), () => along([el], [{ index: 1 }], d)]);
    }
    const objs = values(obj, env, d);
    if (!objs || !objs.every((v) => v.node?.type === 'ObjectExpression')) return null;
    const out = [];
    for (const v of objs) {
      for (const p of v.node.properties) {
        if (p.type === 'SpreadElement') {
          const inner = pairs(p.argument, v.env, d + 1);
          if (!inner) return null;
          out.push(...inner);
        } else if (keyName(p) === null) return null;
        else out.push([[{ s: [keyName(p)] }], () => values(p.value, v.env, d)]);
      }
    }
    return out;
  }

  function bound(b, from, env, d) {
    if (!b || d > MAX_DEPTH) return null;
    if (b.kind === 'import') return bound(imported(b, from), from, env, d + 1);
    if (b.kind === 'var') {
      if (!b.constant || !b.decl.init) return null;
      return along(values(b.decl.init, env, d), b.path, d);
    }
    if (b.kind === 'loop') return along(elements(b.iter, env, d), b.path, d);
    if (b.kind === 'param') {
      if (env.has(b.fn)) {
        const arg = env.get(b.fn)[b.index];
        return arg ? along(arg, b.path, d) : null;
      }
      const call = b.fn.parent;
      // A callback of a list's own walk takes the list's elements.
      if (call?.type === 'CallExpression' && call.arguments[0] === b.fn && call.callee.type === 'MemberExpression') {
        const walk = propName(call.callee);
        if ((LIST_CALLBACKS.has(walk) && b.index === 0) || (walk === 'reduce' && b.index === 1)) {
          return along(elements(call.callee.object, env, d), b.path, d);
        }
      }
      if (namedFunction(b.fn)) return [{ param: b.fn, index: b.index, path: b.path }];
      // A function handed to a named function: what that function calls it with.
      if (call?.type === 'CallExpression' && call.arguments.includes(b.fn) && call.callee.type === 'Identifier') {
        const calls = calledParam(call, b.fn);
        if (calls?.length) return along(union(...calls.map((c) => c.args[b.index] || null)), b.path, d);
      }
      return null;
    }
    return null;
  }

  const along = (vs, steps, d) => {
    let out = vs;
    for (const s of steps) {
      if (!out) return null;
      out = union(...out.map((v) => step(v, s, d + 1)));
    }
    return out;
  };

  // One step into a value: an array's element, an object's property, an entry's key or value, an
  // element's id or data.
  function step(v, s, d) {
    if (v.param) return [{ ...v, path: [...v.path, s] }];
    if (v.element) return s.key === 'id' ? [{ page: true }] : s.key === 'dataset' ? [{ data: true }] : null;
    if (v.data) return s.key !== undefined ? [{ page: true }] : null;
    if (v.pair) return s.index === 0 ? v.pair[0] : s.index === 1 ? v.pair[1]() : null;
    if (v.items && s.index !== undefined) return v.items;
    if (!v.node) return null;
    if (v.node.type === 'ArrayExpression' && s.index !== undefined) return values(v.node.elements[s.index], v.env, d);
    if (v.node.type === 'ObjectExpression' && s.key !== undefined) {
      // The last that names the key: the property itself, or an object spread into this one.
      for (const p of [...v.node.properties].reverse()) {
        if (p.type === 'Property' && keyName(p) === s.key) return values(p.value, v.env, d);
        if (p.type === 'SpreadElement') {
          const inner = along(values(p.argument, v.env, d), [s], d);
          if (inner) return inner;
        }
      }
      return null;
    }
    return null;
  }

  // The elements of a list the code walks: an array literal (its spreads too), or a list the reading
  // knows the elements of.
  function elements(node, env = new Map(), depth = 0) {
    if (!node || depth > MAX_DEPTH) return null;
    const lists = values(node, env, depth + 1);
    if (!lists) return null;
    const out = [];
    for (const v of lists) {
      if (v.items) { out.push(...v.items); continue; }
      if (v.node?.type !== 'ArrayExpression') return null;
      for (const el of v.node.elements) {
        const vs = el?.type === 'SpreadElement' ? elements(el.argument, v.env, depth + 1) : values(el, v.env, depth + 1);
        if (!vs) return null;
        out.push(...vs);
      }
    }
    return out;
  }

  // Values as text forms (a parameter as a piece), or null when one is not text.
  const texts = (vs) => (vs && vs.every((v) => v.s || v.param) ? vs.map((v) => (v.s ? v.s : [v])) : null);

  const lineOf = (node) => node.loc.start.line;
  const where = (node) => `${fileOf(node)}:${lineOf(node)}`;

  // The forms a lookup's argument may have (texts, holes and parameters), PAGE for an id read off
  // the page; null when unread.
  function argForms(arg) {
    const vs = values(arg);
    if (vs?.length && vs.every((v) => v.page)) return [[PAGE]];
    return texts(vs);
  }

  // Lookups (or ids given) made from a helper's parameters, still waiting for its calls: { form, site, mode }.
  const pending = [];

  // An id the code uses: looked up ('id'), the "#id"s of a selector, read once no parameter is left
  // in it ('selector'), or given to an element it makes ('made').
  function note(form, site, mode, why = '') {
    if (mode === 'selector' && !form.some((p) => p.param)) {
      const { ids, open } = selectorIds(form);
      if (open) problems.push(`${where(site)}: the selector ${formText(form)} is built from what this reading cannot follow`);
      for (const f of ids) note(f, site, 'id');
      return;
    }
    // Read off the page: there by the reading itself.
    if (form.length === 1 && form[0] === PAGE) return;
    const f = joined(form.map((p) => (p === PAGE ? HOLE : p)));
    if (f.some((p) => p.param)) { pending.push({ form: f, site, mode }); return; }
    const readable = !f.some((p) => p === HOLE) || allowedHoles(f);
    if (mode === 'made') { if (readable) made.push({ file: fileOf(site), form: f }); return; }
    if (!readable) problems.push(`${where(site)}: the id ${formText(f)} is built from what this reading cannot follow${why}`);
    else lookups.push({ file: fileOf(site), line: lineOf(site), form: f });
  }

  // A copy keeps the element's own id and adds a suffix: `${el.id}-${code}`.
  const isCopy = (r) => r.type === 'TemplateLiteral' && r.expressions[0]?.type === 'MemberExpression' && propName(r.expressions[0]) === 'id'
    && r.quasis[0].value.cooked === '' && r.quasis[1].value.cooked.startsWith('-');

  for (const [file, { ast }] of modules) {
    for (const node of nodes(ast)) {
      if (node.type === 'CallExpression' && node.callee.type === 'MemberExpression') {
        const name = propName(node.callee);
        if (name === 'getElementById' || SELECTOR_CALLS.has(name)) {
          const forms = argForms(node.arguments[0]);
          if (!forms) problems.push(`${where(node)}: ${name} of what this reading cannot follow`);
          else for (const f of forms) note(f, node, name === 'getElementById' ? 'id' : 'selector');
        }
        if (name === 'setAttribute' && node.arguments[0]?.value === 'id') for (const f of argForms(node.arguments[1]) || []) note(f, node, 'made');
        const given = node.callee.object.name === 'Object' && name === 'assign' && node.arguments[1]?.type === 'ObjectExpression'
          && node.arguments[1].properties.find((p) => p.type === 'Property' && keyName(p) === 'id');
        if (given) for (const f of argForms(given.value) || []) note(f, node, 'made');
      }
      const left = node.type === 'AssignmentExpression' ? node.left : null;
      if (left?.type === 'MemberExpression' && propName(left) === 'id' && !(left.object.type === 'MemberExpression' && propName(left.object) === 'dataset')) {
        if (isCopy(node.right)) copiers.add(file);
        else for (const f of argForms(node.right) || []) note(f, node, 'made');
      }
      // Markup the code writes names the ids of what it makes.
      if (node.type === 'Literal' && typeof node.value === 'string') made.push(...markupIds(file, [node.value]));
      if (node.type === 'TemplateLiteral') made.push(...markupIds(file, node.quasis.map((q) => q.value.cooked)));
    }
  }

  // The calls of each helper give its lookups, until no parameter is left (a helper's call with a
  // parameter of its own caller makes that caller a helper too).
  const seenCalls = new Set();
  for (let round = 0; pending.length && round < MAX_DEPTH; round++) {
    const work = pending.splice(0);
    const fns = new Map();
    for (const item of work) {
      const fn = item.form.find((p) => p.param).param;
      if (!fns.has(fn)) fns.set(fn, []);
      fns.get(fn).push(item);
    }
    for (const [fn, items] of fns) {
      const { calls, others } = callsOf(fn);
      // Where it is handed on (an event's handler) or never called by its name, its parameters are
      // what it is given at run time: they stand only where a hole may.
      if (others.length || !calls.length) {
        const why = others.length ? ` (${namedFunction(fn)} is handed on at ${others.join(', ')})` : '';
        for (const item of items) note(item.form.map((p) => (p.param === fn ? HOLE : p)), item.site, item.mode, why);
      }
      for (const call of calls) {
        for (const item of items) {
          const key = `${where(call.node)}|${item.mode}|${formText(item.form.map((p) => (p.param ? HOLE : p)))}|${lineOf(item.site)}`;
          if (seenCalls.has(key)) continue;
          seenCalls.add(key);
          for (const f of withArgs(item.form, fn, call.args)) note(f, call.node, item.mode);
        }
      }
    }
  }
  for (const item of pending) problems.push(`${where(item.site)}: a lookup helper called too deep to follow`);

  // A function's arguments in the place of its parameters: each argument's values (null: unknown).
  function withArgs(form, fn, args) {
    let forms = [[]];
    for (const p of form) {
      if (!p.param || p.param !== fn) { forms = forms.map((f) => [...f, p]); continue; }
      const vs = args[p.index] ? along(args[p.index], p.path, 0) : null;
      const pieces = vs?.length && vs.every((v) => v.page) ? [[PAGE]] : texts(vs) || [[HOLE]];
      forms = forms.flatMap((f) => pieces.map((piece) => [...f, ...piece]));
    }
    return forms.map(joined);
  }

  // Every call of a named function: in its module, and in the modules that import it by name or whole;
  // each other use of its name (passed on, stored) is listed in `others`.
  function callsOf(fn) {
    const name = namedFunction(fn);
    const home = fileOf(fn);
    const out = [];
    const others = [];
    for (const [file, { ast }] of modules) {
      const names = file === home ? new Set([name])
        : new Set([...importsOf.get(file)].filter(([, i]) => i.file === home && i.imported === name).map(([local]) => local));
      // A module imported whole reaches it as a member: ns.name(...).
      const whole = new Set(ast.body.filter((s) => s.type === 'ImportDeclaration' && target(file, s.source.value) === home)
        .flatMap((s) => s.specifiers.filter((x) => x.type === 'ImportNamespaceSpecifier').map((x) => x.local.name)));
      for (const node of whole.size ? nodes(ast) : []) {
        if (node.type !== 'MemberExpression' || !whole.has(node.object.name) || propName(node) !== name) continue;
        if (node.parent.type === 'CallExpression' && node.parent.callee === node) out.push({ node: node.parent, args: node.parent.arguments.map((a) => values(a)) });
        else others.push(`${file}:${node.loc.start.line}`);
      }
      if (!names.size) continue;
      for (const node of nodes(ast)) {
        if (node.type !== 'Identifier' || !names.has(node.name) || node === fn.id || (fn.parent?.id === node)) continue;
        const p = node.parent;
        if (p.type === 'ImportSpecifier' || p.type === 'ExportSpecifier' || (p.type === 'MemberExpression' && p.property === node && !p.computed)
            || (p.type === 'Property' && p.key === node && !p.shorthand)) continue;
        let b = resolve(node.name, node);
        if (b?.kind === 'import') b = imported(b, node);
        if (!b || (b.kind === 'function' ? b.fn : b.decl?.init) !== fn) continue;
        if (p.type === 'CallExpression' && p.callee === node) out.push({ node: p, args: p.arguments.map((a) => values(a)) });
        // Handed to a list's walk: called with each element.
        else if (p.type === 'CallExpression' && p.arguments[0] === node && p.callee.type === 'MemberExpression'
            && LIST_CALLBACKS.has(propName(p.callee))) out.push({ node: p, args: [elements(p.callee.object)] });
        // Handed to a named function: the calls of that parameter there.
        else if (p.type === 'CallExpression' && p.arguments.includes(node) && p.callee.type === 'Identifier' && calledParam(p, node)) {
          out.push(...calledParam(p, node));
        } else others.push(`${file}:${node.loc.start.line}`);
      }
    }
    return { calls: out, others };
  }

  // The calls, inside the function a call goes to, of the parameter an argument becomes.
  function calledParam(call, arg) {
    if (following.has(call)) return null;
    const g = functionNamed(call.callee);
    const param = g?.params[call.arguments.indexOf(arg)];
    if (param?.type !== 'Identifier') return null;
    const out = [];
    for (const n of nodes(g.body)) {
      if (n.type !== 'Identifier' || n.name !== param.name) continue;
      const b = resolve(n.name, n);
      if (b?.kind !== 'param' || b.fn !== g) continue;
      if (n.parent.type !== 'CallExpression' || n.parent.callee !== n) return null;
      following.add(call);
      try { out.push({ node: n.parent, args: n.parent.arguments.map((a) => values(a)) }); } finally { following.delete(call); }
    }
    return out;
  }

  // A form with holes is read as a copy's id (text, "-", one hole) or as an id the code makes in that
  // form; any other is built from what this reading cannot follow.
  const readable = lookups.filter((l) => {
    if (!l.form.includes(HOLE) || copyOf(l.form) || made.some((m) => sameShape(m.form, l.form))) return true;
    problems.push(`${l.file}:${l.line}: the id ${formText(l.form)} is built from what this reading cannot follow`);
    return false;
  });
  return { lookups: readable, made, copiers, problems };
}

// Neighbouring texts joined, so that a form is texts and holes in turn.
function joined(parts) {
  const out = [];
  for (const p of parts) {
    if (typeof p === 'string' && typeof out.at(-1) === 'string') out[out.length - 1] += p;
    else if (p !== '') out.push(p);
  }
  return out;
}

// The id a copy is made from, when the form is one: text, then "-" and a hole.
export function copyOf(form) {
  if (form.length !== 2 || typeof form[0] !== 'string' || !form[0].endsWith('-') || form[1] !== HOLE) return null;
  return form[0].slice(0, -1);
}

// Whether an id of the form `given` (holes for what it takes at run time) can be one of `wanted`.
export function sameShape(given, wanted) {
  if (typeof given[0] !== 'string' || given.includes(PAGE)) return false;
  const re = new RegExp(`^${given.map((p) => (p === HOLE ? '.+' : p.replace(/[.*+?^${}()|[\]\\]/g, '\\$&'))).join('')}$`);
  return re.test(wanted.map((p) => (p === HOLE ? 'x' : p)).join(''));
}

// Holes are read only as suffixes after "-", in a form that starts with text.
const allowedHoles = (form) => typeof form[0] === 'string'
  && form.every((p, i) => p !== HOLE || (typeof form[i - 1] === 'string' && form[i - 1].endsWith('-')));

function union(...lists) {
  if (lists.some((l) => !l)) return null;
  return lists.flat();
}

// The ids a selector names ("#name", a name's pieces and holes in turn), and whether a hole stands
// where a selector of its own may start (then it may name any id).
function selectorIds(form) {
  const ids = [];
  let current = null;
  let open = false;
  let prev = '';
  const end = () => { if (current?.length) ids.push(joined(current)); current = null; };
  for (const p of form) {
    if (typeof p !== 'string') {
      // A hole inside a name keeps the name going.
      if (current) current.push(p);
      else if (prev === '' || /[\s,>+~(]/.test(prev)) open = true;
      prev = 'x';
      continue;
    }
    for (let i = 0; i < p.length; i++) {
      const c = p[i];
      if (current && /[\w-]/.test(c)) current.push(c);
      else {
        end();
        if (c === '#' && (i + 1 >= p.length || /[A-Za-z_-]/.test(p[i + 1]))) current = [];
      }
      prev = c;
    }
  }
  end();
  return { ids, open };
}

function markupIds(file, texts) {
  const out = [];
  for (const t of texts) for (const m of t.matchAll(/\bid="([\w-]+)"/g)) out.push({ file, form: [m[1]] });
  return out;
}
