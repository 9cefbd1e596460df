// Letting go of a media stream: every track of it stopped (one that already ended stays so).
export function stopTracks(stream) {
  for (const t of stream?.getTracks?.() || []) {
    try { t.stop(); } catch { /* already ended */ }
  }
}
