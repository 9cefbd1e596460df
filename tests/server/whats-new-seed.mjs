// The What's New feed of the test server: two releases with every change type and highlights, and
// one announcement.
const day = 86400000;

export function seedAnnouncements(now = Date.now()) {
  return [
    {
      id: 'rel-4.7.0', kind: 'release', version: '4.7.0', title: 'Quelvane 4.7.0', summary: 'Rooms remember their size.',
      body: 'A calmer room window.\n\n- Sizes are kept\n- Faster start', image: null,
      publishedAt: new Date(now - 20 * day).toISOString(), platforms: 'all', priority: 'normal', pinned: false,
      changes: [
        { type: 'new', area: 'Rooms', text: 'Room windows keep their size', highlight: true },
        { type: 'improved', area: 'Start-up', text: 'The app starts faster' },
        { type: 'fixed', area: 'Rooms', text: 'The member list no longer flickers' },
      ],
    },
    {
      id: 'rel-4.7.1', kind: 'release', version: '4.7.1', title: 'Quelvane 4.7.1', summary: 'Settings in a window of their own.',
      body: 'Everything about your account in **one place**.\n\n- `Settings` opens from the dock\n- Two-factor with any authenticator',
      image: null, publishedAt: new Date(now - 2 * day).toISOString(), platforms: 'desktop,web', priority: 'important',
      pinned: false,
      changes: [
        { type: 'new', area: 'Settings', text: 'A settings window with search', highlight: true },
        { type: 'new', area: 'Account', text: 'Download your data as a file', highlight: true },
        { type: 'security', area: 'Account', text: 'Two-factor codes from any authenticator app' },
        { type: 'improved', area: 'Settings', text: 'Text size follows in every window' },
        { type: 'fixed', area: 'Rooms', text: 'Leaving a room on quit is reliable' },
        { type: 'removed', area: 'Settings', text: 'The old preferences dialog' },
      ],
    },
    {
      id: 'ann-karaoke', kind: 'announcement', title: 'Karaoke night in the Lobby on Friday',
      body: 'Bring your best song. Sign-ups open at *8 pm* — see [the guide](https://example.org/karaoke).',
      publishedAt: new Date(now - 1 * day).toISOString(), expiresAt: new Date(now + 5 * day).toISOString(),
      platforms: 'all', priority: 'normal', pinned: true,
    },
  ];
}
