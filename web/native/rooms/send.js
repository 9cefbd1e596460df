// What Enter does with a room composer's text: "/play", an announcement, a whisper, a quote, a plain
// message, then the pending file.
import { seams } from '../core/seams.js';
import { ZWSP } from '../chat/markup.js';
import { isBannerImage, uploadAttachment, uploadBanner } from '../messages/upload.js';
import { ackRecord, OFFLINE, request } from '../net/socket.js';
import { clientState } from '../state/client-state.js';
import { notice } from '../state/notice.js';
import { cancelWhisper, clearPendingFile, takePendingFile, takeReply } from './composer-bars.js';
import { roomPart, roomState } from './room-registry.js';
import { mayAnnounce } from './rights.js';

const FORMAT_TAG = /\[\/?(?:b|i|u|color|size|font)(?:=[^\]]*)?\]/gi;
const LEADING_TAGS = /^(?:\s*\[(?:b|i|u|color|size|font)(?:=[^\]]*)?\])*/i;

const withoutTags = (text) => text.replace(FORMAT_TAG, '');

// The announcement in a text, or '' when it is none: "/post " or "!" (and more) in front of the
// words, removed, with the formatting tags that lead the text kept.
function announcementOf(serialised, plain) {
  let command = null;
  if (/^\/post\s/i.test(plain)) command = /^\s*\/post\s+/i;
  else if (plain.startsWith('!') && plain.length > 1) command = /^\s*!/;
  if (!command) return '';
  const lead = LEADING_TAGS.exec(serialised)[0];
  return (lead + serialised.slice(lead.length).replace(command, '')).trim();
}

async function announce(code, editor, message) {
  const st = roomState(code);
  let bannerUrl;
  if (st.pendingFile) {
    if (!isBannerImage(st.pendingFile)) return 'kept';
    const url = await uploadBanner(st.pendingFile);
    if (!url) return 'kept';
    clearPendingFile(code);
    bannerUrl = url;
  }
  const payload = bannerUrl ? { message, bannerUrl } : { message };
  const answered = (ack) => {
    if (ack?.success) notice('Announcement posted', 'success');
    else notice(`Failed to post announcement: ${ack?.error || 'unknown error'}`, 'error');
  };
  // A dropped connection keeps it, as it keeps a message, and answers once it is back.
  const socket = clientState.socket;
  if (!socket || socket.connected) request('post-announcement', payload).then(answered);
  else socket.emit('post-announcement', payload, (ack) => answered(ackRecord(ack)));
  editor.clearKeepingStyle();
  editor.editor.focus();
  return 'announced';
}

// "/play" that the room's music did not take: the command is spent all the same, and the user learns why.
function whyNothingPlays(code, what) {
  if (!what) return 'Type a song or a link after /play.';
  if (!clientState.socket?.connected) return OFFLINE.error;
  if (!seams.roomVoiceEngine(code)) return 'Join the room\'s voice to play music.';
  return 'Music cannot be played here.';
}

// Answers what happened: 'nothing', 'offline', 'kept' (the text stays), 'play', 'announced', 'sent'.
export async function sendComposer(code, editor) {
  const st = roomState(code);
  const serialised = editor.getTaggedText().text.trim();
  if (!serialised && !st.pendingFile) return 'nothing';
  const socket = clientState.socket;
  // With no connection at all there is nobody to hand the text to: it stays where it is.
  if (!socket) {
    notice(OFFLINE.error, 'warning');
    return 'offline';
  }
  let text = serialised;
  const command = withoutTags(serialised).trim();
  if (command.startsWith('/')) text = command;

  const play = /^\/play(?:\s+([\s\S]*))?$/i.exec(text);
  if (play) {
    const what = (play[1] || '').trim();
    editor.clearKeepingStyle();
    if (!seams.shareRoomMusic(code, what)) notice(whyNothingPlays(code, what), 'info');
    return 'play';
  }

  if (text && !st.whisperTarget && mayAnnounce()) {
    const plain = editor.editor.textContent.replaceAll(ZWSP, '').trim();
    const message = announcementOf(serialised, plain);
    if (message) return announce(code, editor, message);
  }

  if (text) {
    if (st.whisperTarget) {
      socket.emit('whisper-message', { code, targetUserId: st.whisperTarget.id, content: text });
      cancelWhisper(code);
    } else {
      const payload = { code, content: text };
      const replyTo = takeReply(code);
      if (replyTo !== null) payload.replyTo = replyTo;
      socket.emit('send-message', payload);
    }
    editor.clearKeepingStyle();
  }
  const file = takePendingFile(code);
  if (file) await uploadAttachment(file, code);
  roomPart(code, 'input')?.focus();
  return 'sent';
}
