// DiscordImport ("discord-import-modal"): rooms and messages brought over from an export file or
// through a bot token; the chat server does the reading, this dialog drives the steps. The token
// lives only in this dialog's memory until it opens again, and goes only to the import routes.
import { isStaff } from '../state/user-rights.js';
import { clientState } from '../state/client-state.js';
import { el } from '../ui/elements.js';
import { byId, hide, show } from '../util/dom.js';
import { failure, send } from './manager-http.js';

const modal = () => byId('discord-import-modal');
export const importState = { importId: null, channels: [], discordToken: '', selectedGuild: null, stage: 'execute' };
const NETWORK = 'Network error — please try again.';
// Reading a whole server can take long; the button waits, never the page, and not for ever.
const LONG_MS = 10 * 60 * 1000;

function statusLine(text) { byId('import-status-msg').textContent = text; }
const list = (v) => (Array.isArray(v) ? v.filter((x) => x && typeof x === 'object') : []);

function setStage(stage) {
  importState.stage = stage;
  byId('import-execute-btn').textContent = stage === 'fetch' ? 'Fetch Selected Channels' : 'Import Selected Channels';
}

function reset() {
  Object.assign(importState, { importId: null, channels: [], discordToken: '', selectedGuild: null });
  byId('import-file-input').value = '';
  byId('import-discord-token').value = '';
  byId('import-guild-list').replaceChildren();
  byId('import-channel-list').replaceChildren();
  statusLine('');
  hide(byId('import-channel-picker'));
  setStage('execute');
  chooseTab('upload');
}

function chooseTab(tab) {
  (tab === 'upload' ? show : hide)(byId('import-panel-upload'));
  (tab === 'connect' ? show : hide)(byId('import-panel-connect'));
  byId('import-tab-upload-btn').classList.toggle('active', tab === 'upload');
  byId('import-tab-connect-btn').classList.toggle('active', tab === 'connect');
}

function check(value, label, small) {
  const row = el('label', 'check-label import-channel');
  const cb = el('input');
  cb.type = 'checkbox';
  cb.checked = true;
  cb.value = String(value);
  row.append(cb, document.createTextNode(` #${label ?? ''}`));
  if (small) row.append(el('small', 'import-count', small));
  return row;
}

function showPrepared(channels) {
  importState.channels = list(channels).filter((c) => c.discordId !== undefined && c.discordId !== null);
  const box = byId('import-channel-list');
  box.replaceChildren(el('h4', 'import-heading', 'Channels to Import'),
    ...importState.channels.map((c) => check(c.discordId, c.name, ` (${Number(c.messageCount) || 0} msgs)`)));
  show(byId('import-channel-picker'));
}

const checked = () => [...byId('import-channel-list').querySelectorAll('input[type=checkbox]:checked')].map((c) => c.value);

// Every step: the button stays disabled until its answer; refusals show the server's text.
async function step(button, run) {
  if (button) button.disabled = true;
  try { await run(); } finally { if (button) button.disabled = false; }
}

async function upload() {
  const file = byId('import-file-input').files?.[0];
  if (!file) { statusLine('Choose a file first.'); return; }
  await step(byId('import-upload-btn'), async () => {
    statusLine('Uploading & parsing…');
    const form = new FormData();
    form.append('file', file, file.name);
    const r = await send('/api/import/discord/upload', { method: 'POST', form, timeoutMs: LONG_MS });
    if (r.network) { statusLine(NETWORK); return; }
    if (!r.ok) { statusLine(failure(r, 'Upload failed.')); return; }
    importState.importId = r.body.importId ?? null;
    showPrepared(r.body.channels);
    setStage('execute');
    statusLine(`${Number(r.body.totalMessages) || 0} messages found across ${importState.channels.length} channel(s).`);
  });
}

async function connect() {
  const tokenText = byId('import-discord-token').value.trim();
  if (!tokenText) { statusLine('Enter a Discord bot token.'); return; }
  importState.discordToken = tokenText;
  await step(byId('import-connect-btn'), async () => {
    statusLine('Connecting…');
    const r = await send('/api/import/discord/connect', { method: 'POST', json: { discordToken: importState.discordToken } });
    if (r.network) { statusLine(NETWORK); return; }
    if (!r.ok) { statusLine(failure(r, 'Connection failed.')); return; }
    statusLine(`Connected as ${r.body.user?.username || 'bot'}. Choose a server:`);
    const box = byId('import-guild-list');
    box.replaceChildren();
    for (const g of list(r.body.guilds).filter((x) => x.id !== undefined)) {
      const row = el('button', 'import-guild', String(g.name ?? ''));
      row.type = 'button';
      row.addEventListener('click', () => chooseGuild({ id: g.id, name: String(g.name ?? '') }, row));
      box.append(row);
    }
  });
}

async function chooseGuild(guild, row) {
  importState.selectedGuild = guild;
  await step(row, async () => {
    statusLine('Loading channels…');
    const r = await send('/api/import/discord/guild-channels', { method: 'POST', json: { discordToken: importState.discordToken, guildId: guild.id } });
    if (r.network) { statusLine(NETWORK); return; }
    if (!r.ok) { statusLine(failure(r, 'Failed to load channels.')); return; }
    const all = [...list(r.body.channels), ...list(r.body.threads)].filter((c) => c.id !== undefined);
    importState.channels = all;
    byId('import-channel-list').replaceChildren(...all.map((c) => check(c.id, c.name)));
    show(byId('import-channel-picker'));
    setStage('fetch');
    statusLine(`${all.length} channel(s) found. Select which to import, then click Fetch.`);
  });
}

async function fetchChosen(button) {
  const ids = checked();
  if (!ids.length) { statusLine('Select at least one channel.'); return; }
  await step(button, async () => {
    statusLine('Fetching messages from Discord — this can take a while…');
    const channels = importState.channels.filter((c) => ids.includes(String(c.id)))
      .map((c) => ({ id: c.id, name: c.name, topic: c.topic ?? null, category: c.category ?? null }));
    const r = await send('/api/import/discord/fetch', { method: 'POST', timeoutMs: LONG_MS,
      json: { discordToken: importState.discordToken, guildName: importState.selectedGuild?.name || '', channels } });
    if (r.network) { statusLine(NETWORK); return; }
    if (!r.ok) { statusLine(failure(r, 'Fetch failed.')); return; }
    importState.importId = r.body.importId ?? null;
    showPrepared(r.body.channels);
    setStage('execute');
    statusLine(`${Number(r.body.totalMessages) || 0} messages ready across ${importState.channels.length} channel(s). Click Import to finish.`);
  });
}

async function execute(button) {
  const ids = checked();
  if (!ids.length) { statusLine('Select at least one channel.'); return; }
  if (!importState.importId) { statusLine('Nothing to import — start over.'); return; }
  await step(button, async () => {
    statusLine('Importing…');
    const r = await send('/api/import/discord/execute', { method: 'POST', timeoutMs: LONG_MS, json: { importId: importState.importId, selectedChannels: ids } });
    if (r.network) { statusLine(NETWORK); return; }
    if (!r.ok) { statusLine(failure(r, 'Import failed.')); return; }
    statusLine(`Import complete: ${Number(r.body.channelsCreated) || 0} channel(s), ${Number(r.body.messagesImported) || 0} message(s).`);
    clientState.socket?.emit('get-channels');
  });
}

export function openDiscordImport() {
  if (!isStaff(clientState.me)) return;
  reset();
  show(modal(), 'flex');
}

// Closing forgets the token and the prepared import too.
export function closeDiscordImport() {
  Object.assign(importState, { importId: null, channels: [], discordToken: '', selectedGuild: null });
  byId('import-discord-token').value = '';
  hide(modal());
}

export function startDiscordImport() {
  const card = modal()?.querySelector('.modal-card');
  if (card && !card.querySelector('.import-intro')) {
    card.querySelector('.modal-header')?.after(el('p', 'modal-text import-intro', 'Bring rooms and messages over from a Discord server'));
    const up = el('p', 'modal-text');
    up.append(document.createTextNode('Upload a Discord export '), el('code', '', '.json'), document.createTextNode(' or '),
      el('code', '', '.zip'), document.createTextNode(' file (e.g. from DiscordChatExporter).'));
    byId('import-panel-upload')?.prepend(up);
    byId('import-panel-connect')?.prepend(el('p', 'modal-text', 'Paste a Discord bot token with access to the server you want to import.'));
  }
  const labels = { 'import-tab-upload-btn': 'Upload Export File', 'import-tab-connect-btn': 'Connect via Bot Token', 'import-upload-btn': 'Upload & Preview' };
  for (const [id, text] of Object.entries(labels)) { const b = byId(id); if (b) b.textContent = text; }
  byId('import-tab-upload-btn')?.addEventListener('click', () => chooseTab('upload'));
  byId('import-tab-connect-btn')?.addEventListener('click', () => chooseTab('connect'));
  byId('import-upload-btn')?.addEventListener('click', upload);
  byId('import-connect-btn')?.addEventListener('click', connect);
  byId('import-execute-btn')?.addEventListener('click', (e) => (importState.stage === 'fetch' ? fetchChosen(e.currentTarget) : execute(e.currentTarget)));
  byId('open-import-btn')?.addEventListener('click', openDiscordImport);
  byId('close-import-btn')?.addEventListener('click', closeDiscordImport);
  modal()?.addEventListener('click', (e) => { if (e.target === modal()) closeDiscordImport(); });
}
