// The audio and video settings window: microphone, speaker and camera choice with their tests, sound
// mode, camera and screen-share quality, the Sound Card entry and a diagnostics page. Choices go to the
// shared local store, where the window that runs the rooms picks them up. This joins the page's parts
// and decides what runs on which tab.
import { framework } from '../host/framework.js';
import { local } from '../state/storage.js';
import { isMac, windowFrame } from '../ui/window-frame.js';
import { bringForward } from '../windows/window-factory.js';
import { CHOICE_KEYS, avPage, choice, soundCard } from './av-page.js';
import { MIRROR_KEY, cameraTest, migrateMirror } from './camera-test.js';
import { DEVICE_KEYS, listed, pageDevices } from './devices.js';
import { diagnostics as pageDiagnostics } from './diagnostics.js';
import { bindDropdowns } from './dropdown.js';
import { micTest } from './mic-test.js';
import { speakerTest } from './speaker-test.js';

const RELIST_MS = 250;
const TL_KEY = 'qv-mac-tl-y:avsettings';
const SC_TL_KEY = 'qv-mac-tl-y:soundcard';
const TAB_KEY = 'qv_avs_tab';
const TABS = ['voice', 'video', 'screen', 'devices'];
const SOUND_CARD_LABEL = 'avsettings-soundcard';
const UPLOAD = { 720: { 15: 1.2, 30: 2, 60: 3.2 }, 1080: { 15: 2, 30: 3.5, 60: 6 } };

// The Sound Card window: focused when it is open, else made.
async function openSoundCard() {
  const f = framework();
  if (!f) {
    window.open('sound-card.html', SOUND_CARD_LABEL, 'width=440,height=680');
    return;
  }
  const options = { url: 'sound-card.html', title: 'Sound Card', width: 440, height: 680, minWidth: 340, minHeight: 420,
    decorations: false, transparent: false, shadow: true, resizable: true, center: true, focus: true };
  if (isMac()) {
    const y = Number(local.get(SC_TL_KEY));
    options.decorations = true;
    options.titleBarStyle = 'overlay';
    options.hiddenTitle = true;
    options.trafficLightPosition = { x: 16, y: y >= 12 && y <= 64 ? y : 28 };
  }
  try {
    const existing = await f.webviewWindow.getByLabel(SOUND_CARD_LABEL);
    if (existing) {
      await bringForward(existing);
      return;
    }
    const w = new f.webviewWindow.WebviewWindow(SOUND_CARD_LABEL, options);
    w.once('framework://error', (e) => console.warn('[SoundCard] window failed to open', e && e.payload));
  } catch (e) {
    console.warn('[SoundCard] window failed to open', e);
  }
}

// ---- choices ----
const choiceGroups = () => document.querySelectorAll('[data-key]');

function markChoices() {
  for (const group of choiceGroups()) {
    const current = choice(group.dataset.key);
    for (const b of group.querySelectorAll('button[data-value]')) {
      const on = b.dataset.value === current;
      b.setAttribute(b.getAttribute('role') === 'radio' ? 'aria-checked' : 'aria-pressed', on ? 'true' : 'false');
    }
  }
}

function bindChoices(av) {
  for (const group of choiceGroups()) {
    const { key } = group.dataset;
    group.addEventListener('click', (e) => {
      const b = e.target.closest('button[data-value]');
      if (!b || !group.contains(b) || b.dataset.value === choice(key)) return;
      av.page.save(key, b.dataset.value, CHOICE_KEYS[key].label);
      markChoices();
      renderUpload(av);
      if (key === 'zomel_audio_processing' && shown(av, 'voice')) av.mic.start();
      if (key === 'zomel_cam_res' && shown(av, 'video')) av.camera.start();
    });
  }
}

// ---- tabs and the visibility rule ----
const shown = (av, name) => av.tab === name && document.visibilityState !== 'hidden';

function selectTab(av, name, focus) {
  const { $ } = av.page;
  av.tab = TABS.includes(name) ? name : 'voice';
  local.set(TAB_KEY, av.tab);
  for (const t of TABS) {
    const b = $(`avs-tab-${t}`);
    b.setAttribute('aria-selected', t === av.tab ? 'true' : 'false');
    b.tabIndex = t === av.tab ? 0 : -1;
    $(`avs-page-${t}`).hidden = t !== av.tab;
  }
  if (focus) $(`avs-tab-${av.tab}`).focus();
  if (av.tab === 'screen') renderUpload(av);
  if (av.tab === 'devices') av.diagnostics.render();
  applyVisibility(av);
}

function applyVisibility(av) {
  const { mic, camera } = av;
  if (shown(av, 'voice')) { if (!mic.running()) mic.start(); } else mic.stop();
  if (shown(av, 'video')) { if (!camera.running()) camera.start(); } else camera.stop();
}

function bindTabs(av) {
  const { $ } = av.page;
  for (const t of TABS) $(`avs-tab-${t}`).addEventListener('click', () => selectTab(av, t));
  $('avs-tabs').addEventListener('keydown', (e) => {
    if (e.key !== 'ArrowUp' && e.key !== 'ArrowDown') return;
    e.preventDefault();
    const i = TABS.indexOf(av.tab) + (e.key === 'ArrowDown' ? 1 : -1);
    selectTab(av, TABS[(i + TABS.length) % TABS.length], true);
  });
}

// ---- devices ----
function listDevices(av, fresh) {
  if (!av.devices.media) return Promise.resolve([]);
  return av.devices.list(fresh).then((list) => {
    av.diagnostics.render();
    return list;
  });
}

function bindDevices(av) {
  const { page, devices, mic, camera, diagnostics } = av;
  const { $ } = page;
  for (const [key, spec] of Object.entries(DEVICE_KEYS)) {
    $(spec.select).addEventListener('change', () => {
      if (!page.save(key, $(spec.select).value, spec.label)) return;
      if (key === 'zomel_input_device' && shown(av, 'voice')) mic.start();
      if (key === 'zomel_output_device') mic.followOutput();
      if (key === 'zomel_cam_device' && shown(av, 'video')) camera.start();
      diagnostics.render();
    });
  }
  if (devices.media && typeof devices.media.addEventListener === 'function') {
    devices.media.addEventListener('devicechange', () => {
      clearTimeout(av.relistTimer);
      av.relistTimer = setTimeout(() => listDevices(av), RELIST_MS);
    });
  }
  $('avs-rescan').addEventListener('click', () => {
    const b = $('avs-rescan');
    if (b.classList.contains('spinning')) return;
    b.classList.add('spinning');
    listDevices(av, true).then((list) => {
      b.classList.remove('spinning');
      const n = (kind) => listed(list, kind).length;
      page.toast(`Found ${n('audioinput')} mics · ${n('audiooutput')} speakers · ${n('videoinput')} cameras`);
    });
  });
}

// ---- screen page ----
function renderUpload({ page: { $ } }) {
  const res = choice('zomel_screen_res');
  const fps = choice('zomel_screen_fps');
  const x = UPLOAD[res] && UPLOAD[res][fps] !== undefined ? UPLOAD[res][fps] : 2;
  $('avs-upload').textContent = `≈ ${x.toFixed(1)} Mbps`;
  $('avs-upload-bar').style.width = `${Math.min(100, x / 6.5 * 100).toFixed(0)}%`;
  $('avs-upload-hint').textContent = x >= 5 ? 'Needs a fast, stable upload. If viewers see stutter, drop to 30 fps or 720p.'
    : x >= 3 ? 'Good for most home connections. Per viewer, peak usage is higher during fast motion.'
      : 'Light on bandwidth — works well even on mobile data.';
}

// ---- Sound Card card ----
function renderSoundCard({ page }) {
  const sc = soundCard();
  const card = page.$('avs-sc-card');
  card.hidden = !sc || !sc.scenes || !sc.scenes.length || sc.hidden();
  if (card.hidden) return;
  const s = sc.get();
  const scene = sc.scenes.find((x) => x.id === s.scene) || null;
  page.badge('avs-sc-badge', !sc.active() ? 'Off' : scene && scene.id !== 'natural' ? scene.name : 'Custom', sc.active() ? 'good' : '');
}

// ---- other windows ----
function bindStorage(av) {
  const { devices, mic, camera, diagnostics } = av;
  window.addEventListener('storage', (e) => {
    const { key } = e;
    if (key === null || DEVICE_KEYS[key]) {
      devices.fill();
      diagnostics.render();
      if ((key === null || key === 'zomel_input_device') && shown(av, 'voice')) mic.start();
      if ((key === null || key === 'zomel_cam_device') && shown(av, 'video')) camera.start();
      if (key === null || key === 'zomel_output_device') mic.followOutput();
    }
    if (key === null || CHOICE_KEYS[key]) {
      markChoices();
      renderUpload(av);
    }
    if (key === null || key === MIRROR_KEY) camera.renderMirror();
  });
}

// ---- start ----
function stopAll({ mic, camera, speaker }) {
  mic.stop();
  camera.stop();
  speaker.stop();
}

function startTab() {
  const fromHash = (window.location.hash || '').replace(/^#/, '');
  const name = fromHash || local.get(TAB_KEY) || 'voice';
  return TABS.includes(name) ? name : 'voice';
}

function bindAll(av) {
  const { page, speaker, mic, camera } = av;
  const { $ } = page;
  bindDropdowns(document, $('avs-content'));
  migrateMirror();
  windowFrame({ prefix: 'avs', trafficKey: TL_KEY, stop: () => stopAll(av) });
  document.addEventListener('visibilitychange', () => applyVisibility(av));
  bindTabs(av);
  bindChoices(av);
  bindDevices(av);
  speaker.bind();
  camera.bind(() => { if (shown(av, 'video')) camera.start(); });
  bindStorage(av);
  mic.bind();
  $('avs-sc-open').addEventListener('click', openSoundCard);
  const sc = soundCard();
  if (sc && typeof sc.onChange === 'function') {
    sc.onChange(() => {
      renderSoundCard(av);
      mic.applyHear();
    });
  }
}

export function startAvSettings() {
  const page = avPage(document);
  const devices = pageDevices(page);
  // The page's one record: its parts, the tab shown and the pending relisting of devices.
  const av = { page, devices, mic: micTest(page, devices), speaker: speakerTest(page, devices), camera: cameraTest(page, devices),
    diagnostics: pageDiagnostics(page, devices), tab: 'voice', relistTimer: null };
  bindAll(av);
  av.camera.renderMirror();
  av.camera.renderPause();
  markChoices();
  renderUpload(av);
  renderSoundCard(av);
  const first = startTab();
  if (!devices.media) {
    page.badge('avs-mic-badge', 'Not supported', 'bad');
    av.camera.message('This browser cannot access cameras here.', true);
    devices.fill();
    av.diagnostics.render();
    selectTab(av, first);
    return;
  }
  listDevices(av).then(() => selectTab(av, first));
}
