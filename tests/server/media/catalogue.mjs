// The test server's song catalogue: each id plays a WAV tone of its own.
export const CATALOGUE = [
  { videoId: 'qvHarbour01', title: 'Harbour Lights', channel: 'Test Tones', seconds: 60, hz: 440 },
  { videoId: 'qvNeonTide1', title: '<img src=x onerror=window.__pwned=1>Neon Tide', channel: '<b>Loud</b>', seconds: 45, hz: 494 },
  { videoId: 'qvHarbourRx', title: 'Harbour Lights (Club Remix)', channel: 'Test Tones', seconds: 70, hz: 523 },
  { videoId: 'qvEightZero', title: 'Eight Minute Drive', channel: 'Long Roads', seconds: 480, hz: 330 },
  { videoId: 'qvEightOne1', title: 'Eight Minute Drive Plus', channel: 'Long Roads', seconds: 481, hz: 349 },
  { videoId: 'qvSingAlong', title: 'Sing Along Karaoke', channel: 'Karaoke Tones', seconds: 50, hz: 587, embeddable: false },
  { videoId: 'qvSingEmbed', title: 'Embeddable Karaoke Song', channel: 'Karaoke Tones', seconds: 40, hz: 622 },
  { videoId: 'qvBlocked01', title: 'Blocked Tune', channel: 'Test Tones', seconds: 60, hz: 659, error: 150,
    alternatives: ['qvAltFail01', 'qvAltGood01'] },
  { videoId: 'qvAltFail01', title: 'Blocked Tune (upload 2)', channel: 'Test Tones', seconds: 60, hz: 698, error: 150, hidden: true },
  { videoId: 'qvAltGood01', title: 'Blocked Tune (upload 3)', channel: 'Test Tones', seconds: 60, hz: 740, hidden: true },
];

export const SOUNDCLOUD_LINK = 'https://soundcloud.com/test-tones/harbour-lights';
export const SPOTIFY_LINK = 'https://open.spotify.com/track/4uLU6hMCjMI75M1A2tKUQC';

export const songById = (id) => CATALOGUE.find((s) => s.videoId === id) || null;
export const clock = (s) => `${Math.floor(s / 60)}:${String(s % 60).padStart(2, '0')}`;

const TRENDING = ['top hits', 'popular karaoke songs'];

// Substring search over titles and channels, pages of 8.
export function searchSongs(query, offset, { karaoke = false } = {}) {
  const q = String(query ?? '').toLowerCase().trim();
  const all = CATALOGUE.filter((s) => !s.hidden && (TRENDING.includes(q) ||
    s.title.toLowerCase().includes(q) || s.channel.toLowerCase().includes(q)));
  const start = Math.max(0, Number(offset) || 0);
  const page = all.slice(start, start + 8);
  return { page, hasMore: start + 8 < all.length, nextOffset: start + page.length, karaoke };
}

// A mono 8 kHz 8-bit sine of the song's own pitch and length.
export function toneWav(song) {
  const rate = 8000;
  const n = rate * song.seconds;
  const buf = Buffer.alloc(44 + n);
  buf.write('RIFF', 0); buf.writeUInt32LE(36 + n, 4); buf.write('WAVE', 8); buf.write('fmt ', 12);
  buf.writeUInt32LE(16, 16); buf.writeUInt16LE(1, 20); buf.writeUInt16LE(1, 22); buf.writeUInt32LE(rate, 24);
  buf.writeUInt32LE(rate, 28); buf.writeUInt16LE(1, 32); buf.writeUInt16LE(8, 34); buf.write('data', 36);
  buf.writeUInt32LE(n, 40);
  for (let i = 0; i < n; i++) buf[44 + i] = 128 + Math.round(60 * Math.sin((2 * Math.PI * song.hz * i) / rate));
  return buf;
}
