// The style of the link confirmation (window and overlay) and of the status tooltip, written once
// per page: the external-link page has no style sheet of its own.
const STYLE_ID = 'ext-link-style';

const STYLE = `
.ext-link-overlay{position:fixed;inset:0;z-index:2147483200;display:flex;align-items:center;justify-content:center;
background:rgba(10,12,20,.5);opacity:0;transition:opacity .18s ease}
.ext-link-overlay.visible{opacity:1}
.ext-link-dialog{--el-bg:var(--bg-secondary,#1f2330);--el-fg:var(--text-primary,#eef0f6);--el-muted:var(--text-muted,#9aa1b2);
--el-line:var(--border,rgba(255,255,255,.1));--el-accent:var(--accent,#6366f1);box-sizing:border-box;width:min(460px,calc(100vw - 24px));
max-height:calc(100vh - 24px);overflow:auto;background:var(--el-bg);color:var(--el-fg);border-radius:14px;padding:20px 20px 16px;
border-top:4px solid var(--el-accent);box-shadow:0 24px 60px rgba(0,0,0,.4);font:14px/1.45 system-ui,sans-serif}
.ext-link-dialog.is-danger{border-top-color:#ef4444}
.ext-link-page,.ext-link-page body{margin:0;background:transparent}
.ext-link-window .ext-link-dialog{width:100vw;max-height:none;border-radius:0;box-shadow:none}
.ext-link-window.is-danger .ext-link-dialog{border-top-color:#ef4444;--el-accent:#ef4444;--accent-rgb:239,68,68}
.ext-link-head{text-align:center;user-select:none}
.ext-link-head .ext-link-icon{color:var(--el-accent)}
.ext-link-dialog.is-danger .ext-link-head .ext-link-icon{color:#ef4444}
.ext-link-title{font-size:18px;margin:6px 0 4px}
.ext-link-desc{margin:0 0 12px;color:var(--el-muted)}
.ext-link-label{font-size:11px;font-weight:700;letter-spacing:.06em;text-transform:uppercase;color:var(--el-muted);margin:8px 0 4px}
.ext-link-dest{border:1px solid var(--el-line);border-radius:10px;padding:8px 12px}
.ext-link-host-row{display:flex;align-items:center;gap:6px;font-weight:700}
.ext-link-host{overflow-wrap:anywhere}
.ext-link-proto{display:inline-flex;align-items:center;gap:3px;font-size:11px;padding:1px 6px;border-radius:999px;margin-left:auto}
.ext-link-proto.ok{background:rgba(34,197,94,.15);color:#22c55e}
.ext-link-proto.bad{background:rgba(239,68,68,.15);color:#ef4444}
.ext-link-url{font:12px/1.4 ui-monospace,monospace;color:var(--el-muted);overflow-wrap:anywhere;margin-top:4px}
.ext-link-url b{color:var(--el-fg)}
.ext-link-from{font-size:12px;color:var(--el-muted);margin-top:4px}
.ext-link-warnings{list-style:none;margin:10px 0 0;padding:0;display:flex;flex-direction:column;gap:6px}
.ext-link-warnings li{display:flex;gap:8px;padding:8px 10px;border-radius:8px;font-size:13px}
.ext-link-warnings li{color:var(--el-muted)}
.ext-link-warnings li.danger{background:rgba(239,68,68,.12)}
.ext-link-warnings li.warn{background:rgba(245,158,11,.12)}
.ext-link-warnings li.danger .ext-link-icon{color:#ef4444}
.ext-link-warnings li.warn .ext-link-icon{color:#f59e0b}
.ext-link-warning-text b{color:var(--el-fg)}
.ext-link-tips ul{margin:0;padding-left:18px;color:var(--el-muted);font-size:13px}
.ext-link-trust{display:flex;align-items:center;gap:6px;margin-top:10px;font-size:13px}
.ext-link-actions{display:flex;gap:8px;margin-top:14px;align-items:center}
.ext-link-spacer{flex:1}
.ext-link-actions button{border:0;border-radius:8px;padding:8px 14px;font:inherit;cursor:pointer;background:rgba(127,127,127,.18);color:var(--el-fg)}
.ext-link-actions .ext-link-open{background:var(--el-accent);color:#fff}
.ext-link-actions .ext-link-open.danger{background:#ef4444}
.ext-link-actions .ext-link-copy.done{color:#22c55e}
.status-tip{position:fixed;z-index:2147483100;max-width:320px;padding:8px 10px;border-radius:10px;background:var(--bg-secondary,#1f2330);
color:var(--text-primary,#eef0f6);box-shadow:0 10px 30px rgba(0,0,0,.35);font-size:13px;pointer-events:auto}
.status-tip-head{display:flex;align-items:center;gap:6px;font-size:11px;font-weight:700;color:var(--text-muted,#9aa1b2);margin-bottom:4px}
.status-tip-body{overflow-wrap:anywhere;white-space:pre-wrap}
`;

export function ensureLinkStyle() {
  if (typeof document === 'undefined' || document.getElementById(STYLE_ID)) return;
  const el = document.createElement('style');
  el.id = STYLE_ID;
  el.textContent = STYLE;
  (document.head || document.documentElement).appendChild(el);
}
