// Seeded colour holdings for the administrator's Revoke Color dialog: river holds a name colour (with
// one queued behind it), a message highlight and a room colour.
const inDays = (days) => new Date(Date.now() + days * 86400000).toISOString();

export function seedColourHoldings(state) {
  state.colourHoldings.set(2, {
    user: { color: '#3BA7FF', name: 'Ocean', expires_at: inDays(12), paused: [{ name: 'Sunset' }] },
    namecolor: null,
    highlights: [{ tier: 'gold', color: '#F5B301', name: 'Gold', expires_at: inDays(0.5), active: true }],
    rooms: [{ room_id: 10, room_name: 'Lobby', color: '#22CC88', name: 'Mint', expires_at: null }],
  });
}
