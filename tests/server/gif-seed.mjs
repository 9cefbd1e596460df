// The GIFs the test server's local provider answers with: small real files in tests/data/gifs,
// one of them titled with markup that must stay text.
export const LOCAL_GIFS = [
  { file: 'sunrise', title: 'Sunrise over the lobby' },
  { file: 'ocean', title: 'Ocean waves' },
  { file: 'forest', title: '<img src=x onerror="window.__pwned=1">Forest' },
  { file: 'berry', title: 'Berry dance' },
  { file: 'night', title: 'Night cats' },
];

export const LOCAL_TEST_KEY = 'local-test-key';
