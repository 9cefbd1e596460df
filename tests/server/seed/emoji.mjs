// Seed custom emoji of the test chat server: one written with a colon code, one old messenger smiley.
import { solidPng } from './png.mjs';

export const seedEmoji = () => [
  { name: 'biggrin', code: ':biggrin:', url: '/uploads/emoji-biggrin.png', size: 'm', category: 'cuties' },
  { name: 'laughing', code: '=))', url: '/uploads/emoji-laughing.png', size: 's', category: 'ym' },
];

export const seedEmojiFiles = () => [
  ['emoji-biggrin.png', solidPng(24, 24, [250, 200, 40])],
  ['emoji-laughing.png', solidPng(24, 24, [240, 120, 40])],
];
