// The dialog addition: native message and confirmation dialogs, standing in for the page's
// alert and confirm. Its commands are for pages whose windows the capability table allows.
(() => {
  const invoke = window.__FRAMEWORK__.core.invoke;
  const opts = (options) => (typeof options === 'string' ? { title: options } : options || {});
  const dialog = {
    message: (message, options) => invoke('plugin:dialog|message', { message: String(message), ...opts(options) }),
    ask: (message, options) => invoke('plugin:dialog|ask', { message: String(message), ...opts(options) }),
    confirm: (message, options) => invoke('plugin:dialog|confirm', { message: String(message), ...opts(options) }),
  };
  window.__FRAMEWORK__.dialog = dialog;
  window.alert = (message) => { dialog.message(String(message)).catch(() => {}); };
  window.confirm = (message) => dialog.confirm(String(message));
})();
