// The room's "Keyboard Shortcuts" sheet: keys drawn as key caps, grouped.
import { button, el } from '../ui/elements.js';
import { toggleModal } from '../ui/modal.js';

const SHORTCUTS_MODAL_ID = 'room-shortcuts-modal';

const AWAY = ' — also sets you Away';
// [group, [[keys, description], ...]]; a description given as [quoted, tail] shows the quoted part in quotes.
const SHORTCUTS = [
  ['Messaging', [[['Enter'], 'Send message'], [['Shift', 'Enter'], 'New line'], [['Esc'], 'Cancel reply, edit, or whisper']]],
  ['Voice', [[['Ctrl', 'L'], 'Lock / release the mic'], [['Ctrl', 'H'], 'Raise / lower your hand'],
    [['Ctrl', 'Space'], 'Snatch the mic'], [['Alt', 'R'], 'Refresh voice (Option+R on Mac)']]],
  ['Moderation', [[['Shift', 'Click user'], "Disable / re-enable that user's camera"]]],
  ['Chat commands — type in the message box', [
    [['/brb'], ['Be right back', AWAY]], [['/afk'], ['Away from keyboard', AWAY]], [['/bbs'], ['Be back soon', AWAY]],
    [['/me'], '/me waves — posts an action line'], [['/spoiler'], '/spoiler text — hidden until clicked'],
    [['/tts'], '/tts text — read aloud (mods only)'], [['/flip'], 'Flip a coin'], [['/roll'], 'Roll dice, e.g. /roll 2d6'],
    [['/hug'], '/hug name — hug someone'], [['/wave'], 'Wave to the room'],
    [['/shrug'], 'Text emoticon — also /tableflip, /unflip, /lenny, /disapprove'], [['/help'], 'List every command in chat'],
  ]],
];

const describe = (d) => (Array.isArray(d) ? `“${d[0]}”${d[1]}` : d);

export function toggleShortcutsSheet() {
  const m = toggleModal(SHORTCUTS_MODAL_ID, { title: 'Keyboard Shortcuts', className: 'room-shortcuts-modal' });
  if (!m) return null;
  for (const [group, rows] of SHORTCUTS) {
    const section = el('section', 'shortcuts-group');
    section.append(el('h3', 'shortcuts-group-title', group));
    for (const [keys, description] of rows) {
      const row = el('div', 'shortcuts-row');
      const caps = el('span', 'shortcuts-keys');
      keys.forEach((k, i) => {
        if (i) caps.append(el('span', 'shortcuts-plus', '+'));
        caps.append(el('kbd', 'shortcuts-key', k));
      });
      row.append(caps, el('span', 'shortcuts-desc', describe(description)));
      section.append(row);
    }
    m.body.append(section);
  }
  const ok = button('btn btn-primary shortcuts-ok', 'Got it', { onClick: m.close });
  const actions = el('div', 'modal-actions');
  actions.append(ok);
  m.body.append(actions);
  ok.focus();
  return m;
}
