// Injected into every page of a secondary instance: the page's window constructor goes through
// the shell, which builds the window in this instance's own data store.
(function () {
  const framework = window.__FRAMEWORK__;
  const ns = framework && framework.webviewWindow;
  if (!ns || typeof ns.WebviewWindow !== 'function' || ns.__quelvaneSecondary) return;
  if (!framework.core || typeof framework.core.invoke !== 'function') return;
  const invoke = framework.core.invoke;

  class SecondaryWebviewWindow extends ns.WebviewWindow {
    constructor(label, options) {
      const own = options || {};
      super(label, { ...own, skip: true });
      if (own.skip) return;
      const opts = { ...own, label };
      delete opts.skip;
      if (opts.parent && typeof opts.parent !== 'string') opts.parent = opts.parent.label;
      invoke('create_secondary_window', { options: opts })
        .then(() => this.emitLocal('framework://created', null))
        .catch((e) => this.emitLocal('framework://error', e));
    }
  }

  framework.webviewWindow = { ...ns, WebviewWindow: SecondaryWebviewWindow, __quelvaneSecondary: true };
})();
