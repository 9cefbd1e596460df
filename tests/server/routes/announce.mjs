// Posting an announcement: "post-announcement" { message, bannerUrl } is acknowledged for
// administrators and holders of the "announcement" permission (and sent to everyone as
// "global-announcement"); anyone else gets { success: false, error }. The same people rescind one
// ("rescind-announcement" { id }): it leaves the active list and everyone hears
// "global-announcement-rescinded" { id }.
export function register(ctx) {
  const { state } = ctx;
  let nextId = 9000;
  const may = (u) => !!u.isAdmin || (Array.isArray(u.permissions) && (u.permissions.includes('announcement') || u.permissions.includes('*')));

  ctx.onEvent('post-announcement', (s, p) => {
    const user = s.data.user;
    if (!may(user)) return { success: false, error: 'You do not have permission to post announcements.' };
    if (typeof p?.message !== 'string' || !p.message.trim() || p.message.length > 5000) return { success: false, error: 'The announcement is empty or too long.' };
    if (p.bannerUrl !== undefined && (typeof p.bannerUrl !== 'string' || !/^(?:\/uploads\/|https?:\/\/)/.test(p.bannerUrl))) {
      return { success: false, error: 'Invalid banner.' };
    }
    const a = { id: nextId++, senderName: user.displayName || user.username, content: p.message, createdAt: new Date().toISOString(),
      bannerUrl: p.bannerUrl || null };
    state.announcements.push(a);
    ctx.io.emit('global-announcement', a);
    return { success: true, announcement: a };
  });

  ctx.onEvent('rescind-announcement', (s, p) => {
    if (!may(s.data.user)) return { success: false, error: 'You do not have permission to rescind announcements.' };
    const a = state.announcements.find((x) => p && typeof p === 'object' && String(x.id) === String(p.id));
    if (!a) return { success: false, error: 'That announcement is no longer active.' };
    state.announcements = state.announcements.filter((x) => x !== a);
    ctx.io.emit('global-announcement-rescinded', { id: a.id });
    return { success: true };
  });
}
