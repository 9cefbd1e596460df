// GET /api/native/version?platform=: the client versions the server accepts. Scripted through
// state.script.nativeVersion like the version probe.
export function register(ctx) {
  ctx.state.script.nativeVersion = {
    status: 200,
    body: { minVersion: '4.0.0', latestVersion: '4.7.1', downloadUrl: '', releaseNotes: '' },
  };
  ctx.route('GET', '/api/native/version', (r) => {
    const s = ctx.state.script.nativeVersion;
    return typeof s === 'function' ? s(r) : s;
  });
}
