#!/usr/bin/env node
// The composer's work per keystroke and the cost of linking a long message, measured in Chromium
// on the client's own modules: prints the median and the 95th percentile of each figure.
//
//   node bench/composer.mjs [--runs N]
import { startHarness } from '../tests/e2e/support/harness.mjs';

function parseArgs(argv) {
  const out = { runs: 200 };
  for (let i = 0; i < argv.length; i++) {
    if (argv[i] === '--runs') out.runs = Number(argv[++i]);
    else throw new Error(`unknown argument ${argv[i]} (use --runs N)`);
  }
  if (!Number.isInteger(out.runs) || out.runs < 10) throw new Error('--runs takes a whole number of 10 or more');
  return out;
}

// Runs in the page: each figure's samples in milliseconds.
async function measure({ runs }) {
  const load = (m) => import(`/__src/${m}`);
  const [{ RichTextEditor }, { createEmojiAutocomplete }, emoji, { linkifyMessageHtml }, { MessageRenderer }, { escapeHtml }, picker] =
    await Promise.all(['chat/rich-text-editor.js', 'chat/emoji-autocomplete.js', 'messages/emoji.js', 'links/linkify.js',
      'messages/renderer.js', 'util/escape.js', 'net/server-picker.js'].map(load));
  picker.ServerPicker.base = location.origin;
  // A custom-emoji table of a busy server: 600 entries.
  emoji.setCustomEmoji(Array.from({ length: 600 }, (_, i) => ({ name: `emo${i}_${['smile', 'cat', 'wave'][i % 3]}`, code: i % 5 ? '' : `=e${i}=`,
    url: `/uploads/e${i}.png`, category: 'cuties' })));

  document.body.innerHTML = '<div id="tb"></div><div id="in" contenteditable="true"></div><div id="ac" style="display:none"></div>';
  const input = document.getElementById('in');
  const editor = new RichTextEditor(document.getElementById('tb'), input);
  const ac = createEmojiAutocomplete({ input, list: document.getElementById('ac'), insert: () => {} });
  input.addEventListener('input', () => ac.update());
  // 2,000 characters in 100 runs, every other one formatted, ending in an emoji query.
  const runsHtml = Array.from({ length: 100 }, (_, i) => {
    const words = `word${i} `.repeat(5).slice(0, 20);
    return i % 2 ? `<span style="font-weight:bold;color:rgb(255, 0, 0)">${words}</span>` : words;
  }).join('');
  input.innerHTML = `${runsHtml}:smi`;
  input.focus();
  const caret = document.createRange();
  caret.selectNodeContents(input);
  caret.collapse(false);
  document.getSelection().removeAllRanges();
  document.getSelection().addRange(caret);

  // The page's clock is coarse (0.1 ms): each sample is a batch of ten, divided.
  const BATCH = 10;
  const time = (fn) => {
    for (let i = 0; i < BATCH; i++) fn();
    const out = [];
    for (let i = 0; i < runs; i++) {
      const t0 = performance.now();
      for (let j = 0; j < BATCH; j++) fn();
      out.push((performance.now() - t0) / BATCH);
    }
    return out;
  };
  const figures = {};
  figures['keystroke: input handlers with ":" suggestions, 2,000 chars'] = time(() => input.dispatchEvent(new InputEvent('input', { bubbles: true, inputType: 'insertText', data: 'i' })));
  figures['keystroke: toolbar state at the caret, 2,000 chars'] = time(() => editor.refreshToolbar());
  figures['send: serialise 2,000 chars'] = time(() => editor.getTaggedText());
  const shown = ac.showing();

  // A 4 kB message with 50 addresses of every kind the linkers know.
  const kinds = (i) => [`site${i}.com/path`, `www.page${i}.org`, `https://secure${i}.example.net/a?b=${i}`, `shop${i}.co.uk!`, `(wiki${i}.io/x_(y))`][i % 5];
  let text = '';
  for (let i = 0; i < 50; i++) text += `line ${i} has ${kinds(i)} and some words around it. `;
  while (text.length < 4096) text += 'padding words without links. ';
  globalThis.StatusLinks = { linkifyMessageHtml };
  const escaped = escapeHtml(text);
  figures['linkifyMessageHtml, 4 kB with 50 addresses'] = time(() => linkifyMessageHtml(escaped));
  figures['renderer with the link layer, 4 kB with 50 addresses'] = time(() => MessageRenderer(text));
  const links = document.createElement('div');
  links.innerHTML = MessageRenderer(text);
  return { figures, shown, links: links.querySelectorAll('a').length, length: text.length, chars: input.textContent.length };
}

const quantile = (xs, q) => {
  const s = [...xs].sort((a, b) => a - b);
  return s[Math.min(s.length - 1, Math.floor(q * s.length))];
};

const args = parseArgs(process.argv.slice(2));
const h = await startHarness({ openCreatedWindows: false });
try {
  const page = await h.open({ path: '__blank.html', framework: false });
  const r = await page.evaluate(measure, args);
  if (!r.shown) throw new Error('the suggestions did not show: the keystroke figure would measure nothing');
  console.log(`Chromium ${h.browser.version()}, ${args.runs} runs each; editor ${r.chars} chars; message ${r.length} chars, ${r.links} links\n`);
  const width = Math.max(...Object.keys(r.figures).map((k) => k.length));
  console.log(`${'figure'.padEnd(width)}  median ms     p95 ms`);
  console.log(`${'-'.repeat(width)}  ---------  ---------`);
  for (const [name, xs] of Object.entries(r.figures)) {
    console.log(`${name.padEnd(width)}  ${quantile(xs, 0.5).toFixed(3).padStart(9)}  ${quantile(xs, 0.95).toFixed(3).padStart(9)}`);
  }
} finally {
  await h.close();
}
