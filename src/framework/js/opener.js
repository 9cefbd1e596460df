// The opener addition: open addresses with the system's handler, reveal files, and send link
// clicks that ask for a new window to the system's browser.
(() => {
  const invoke = window.__FRAMEWORK__.core.invoke;
  const opener = {
    openUrl: (url, openWith) => invoke('plugin:opener|open_url', openWith ? { url: String(url), with: openWith } : { url: String(url) }),
    revealItemInDir: (path) => invoke('plugin:opener|reveal_item_in_dir', { path: String(path) }),
  };
  window.__FRAMEWORK__.opener = opener;

  const external = /^(https?|mailto|tel):/i;
  window.addEventListener('click', (e) => {
    if (e.defaultPrevented || e.button !== 0 || e.metaKey || e.altKey) return;
    const link = e.target instanceof Element ? e.target.closest('a') : null;
    if (!link || !link.href) return;
    const blank = link.target === '_blank';
    if (!(blank || e.ctrlKey || e.shiftKey) || !external.test(link.href)) return;
    e.preventDefault();
    opener.openUrl(link.href).catch(() => {});
  });
})();
