// The style sheet of each pop-out kind, made at build time: the rules of the main page's sheets (but
// style.css, which every window loads whole) that can match something the kind can show, in the
// order the main page loads them. Something the kind can show is what is left of the page once the
// kind has dropped its unshown sections, and what the script it loads can build: a class the kind's
// code names (a name whole, or a piece of one the code joins to others, as `wm-${x}`), or an id the
// kept page has (or, for an id the page lacks, one the code names). The main window, and any kind
// without a sheet of its own, loads every sheet as it is.
import fs from 'node:fs';
import path from 'node:path';
import { JSDOM } from 'jsdom';
import postcss from 'postcss';
import selectorParser from 'postcss-selector-parser';

export const KIND_SHEETS_DIR = 'css/kinds';

// The page's own list of its sheets (the head script that chooses them): the sheets after style.css in
// their order, the voice and music ones that go first where rooms can show, the kinds that show rooms,
// and the kinds that load a sheet of their own.
export function pageSheets(pageHtml) {
  const script = new JSDOM(pageHtml).window.document.querySelector('head script[data-kinds]');
  if (!script) throw new Error('index.html: no head script with the sheets');
  const list = (name) => script.dataset[name].trim().split(/\s+/);
  const css = (names) => names.map((n) => `css/${n}.css`);
  return { sheets: css(list('sheets')), roomSheets: css(list('roomSheets')), roomKinds: list('roomKinds'), kinds: list('kinds') };
}

// Names a piece of code can give an element: every run of name characters in it. A run that begins
// or ends with "-" is a piece of a name the code completes at run time.
export function codeNames(text) {
  const whole = new Set();
  const pieces = new Set();
  for (const [t] of text.matchAll(/[A-Za-z0-9_-]+/g)) {
    if (t.startsWith('-') || t.endsWith('-')) {
      // A piece of one or two characters ("-", "--") would match nearly every name; it names none.
      if (t.replace(/^-+|-+$/g, '').length >= 2) pieces.add(t);
    } else whole.add(t);
  }
  return { whole, pieces: [...pieces] };
}

function nameMatches(name, { whole, pieces }) {
  if (whole.has(name)) return true;
  return pieces.some((p) => {
    if (p.startsWith('-') && p.endsWith('-')) return name.includes(p);
    return p.endsWith('-') ? name.startsWith(p) : name.endsWith(p);
  });
}

// What a kind can show: the ids and classes of the page it keeps, and the names its code holds.
export function shownNames(pageHtml, droppedIds, code) {
  const doc = new JSDOM(pageHtml).window.document;
  const pageIds = new Set([...doc.querySelectorAll('[id]')].map((el) => el.id));
  for (const id of droppedIds) doc.getElementById(id)?.remove();
  const ids = new Set([...doc.querySelectorAll('[id]')].map((el) => el.id));
  const classes = new Set([...doc.querySelectorAll('[class]')].flatMap((el) => [...el.classList]));
  const inline = [...doc.querySelectorAll('script:not([src])')].map((s) => s.textContent).join('\n');
  const names = codeNames(`${code}\n${inline}`);
  return {
    // An id of the page counts where the kind keeps it; one the page lacks, where the code names it
    // (an element the code makes).
    id: (id) => ids.has(id) || (!pageIds.has(id) && names.whole.has(id)),
    cls: (c) => classes.has(c) || nameMatches(c, names),
    word: (w) => names.whole.has(w),
  };
}

// The classes and ids an element must carry for the selector to match it; what a pseudo-class's
// argument names (:not, :is, :where, :has) is not required, so such a selector is judged by the rest.
function required(selector) {
  const out = { classes: [], ids: [] };
  for (const node of selector.nodes) {
    if (node.type === 'class') out.classes.push(node.value);
    else if (node.type === 'id') out.ids.push(node.value);
  }
  return out;
}

const parser = selectorParser();

// The rules of one sheet that the kind can use; selectors it cannot use leave their rule's list.
function pruneSheet(css, from, shown, usedAnimations) {
  const root = postcss.parse(css, { from });
  root.walkComments((c) => c.remove());
  root.walkAtRules('import', () => { throw new Error(`${from}: @import would move with the sheet`); });
  root.walkRules((rule) => {
    if (rule.parent?.type === 'atrule' && /keyframes$/i.test(rule.parent.name)) return;
    const ast = parser.astSync(rule.selector);
    const kept = [];
    ast.each((sel) => {
      const { classes, ids } = required(sel);
      if (classes.every(shown.cls) && ids.every(shown.id)) kept.push(sel.toString().trim());
    });
    if (!kept.length) rule.remove();
    else if (kept.length < ast.nodes.length) rule.selector = kept.join(', ');
  });
  // Blocks that lost every rule go.
  root.walkAtRules((at) => {
    if (/keyframes$/i.test(at.name)) return;
    if (at.nodes && !at.nodes.some((n) => n.type !== 'comment')) at.remove();
  });
  root.walkDecls((d) => {
    // The kind's sheet lives in another folder: a relative address would point elsewhere there.
    for (const [, u] of d.value.matchAll(/url\(\s*['"]?([^'")]*)/gi)) {
      if (!/^(data:|https?:|#)/i.test(u)) throw new Error(`${from}: url(${u}) would move with the sheet`);
    }
    if (/^(-webkit-)?animation(-name)?$/i.test(d.prop)) for (const [w] of d.value.matchAll(/[A-Za-z_][\w-]*/g)) usedAnimations.add(w);
  });
  return root;
}

// One kind's sheet: pages and code as above, sources read from the output folder.
export function kindSheet({ out, pageHtml, droppedIds, code, kind }) {
  const shown = shownNames(pageHtml, droppedIds, code);
  const used = new Set();
  const page = pageSheets(pageHtml);
  const sheets = [...(page.roomKinds.includes(kind) ? page.roomSheets : []), ...page.sheets];
  const roots = sheets.map((key) => [key, pruneSheet(fs.readFileSync(path.join(out, key), 'utf8'), key, shown, used)]);
  // Animations the kept rules or the code name.
  const parts = [];
  for (const [key, root] of roots) {
    root.walkAtRules((at) => {
      if (/keyframes$/i.test(at.name) && !used.has(at.params.trim()) && !shown.word(at.params.trim())) at.remove();
    });
    if (!root.nodes.length) continue;
    parts.push(`/* ${key} */\n${root.toString().replace(/\n{3,}/g, '\n\n').trim()}\n`);
  }
  return parts.join('\n');
}

// The sheet of every kind the page names into <out>/css/kinds/<kind>.css; gives the keys written.
// knownKinds: the kinds the client knows (a kind it does not know starts every feature, as the main
// window does, and so keeps every sheet).
export function writeKindSheets({ out, knownKinds, pageHtml, droppedOf, codeOf }) {
  fs.mkdirSync(path.join(out, KIND_SHEETS_DIR), { recursive: true });
  const { kinds } = pageSheets(pageHtml);
  const unknown = kinds.filter((k) => !knownKinds.includes(k));
  if (unknown.length) throw new Error(`index.html names sheets for kinds the client does not know: ${unknown.join(', ')}`);
  const keys = [];
  for (const kind of kinds) {
    const key = `${KIND_SHEETS_DIR}/${kind}.css`;
    fs.writeFileSync(path.join(out, key), kindSheet({ out, pageHtml, droppedIds: droppedOf(kind), code: codeOf(kind), kind }));
    keys.push(`/${key}`);
  }
  return keys;
}
