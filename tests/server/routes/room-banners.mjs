// GET /api/room-banners and the "room-banners-updated" push, with the list and the answer scriptable by tests.
export function register(ctx) {
  const { state } = ctx;
  state.roomBanners = [];
  state.script.roomBannersStatus = 200;
  ctx.route('GET', '/api/room-banners', () => {
    const status = state.script.roomBannersStatus;
    if (status !== 200) return { status, body: { error: 'Unavailable' } };
    return { body: { banners: state.roomBanners }, headers: { 'Cache-Control': 'no-store' } };
  });
  Object.assign(ctx.commands, {
    // Replaces the banners; with push (the default) every connected client is told to refetch.
    setRoomBanners(list, { push = true } = {}) {
      state.roomBanners = list;
      if (push) ctx.io.emit('room-banners-updated', {});
    },
    roomBannersStatus(status) { state.script.roomBannersStatus = status; },
  });
}
