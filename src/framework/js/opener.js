// The opener addition: open addresses with the system's handler, reveal files, and send link
// clicks (left with a new-window target or modifier, or middle) to the system's browser.
(() => {
  const invoke = window.__FRAMEWORK__.core.invoke;
  const opener = {
    openUrl: (url, openWith) => invoke('plugin:opener|open_url', openWith ? { url: String(url), with: openWith } : { url: String(url) }),
    revealItemInDir: (path) => invoke('plugin:opener|reveal_item_in_dir', { path: String(path) }),
  };
  window.__FRAMEWORK__.opener = opener;

  const external = /^(https?|mailto|tel):/i;
  const toOpener = (e, newWindow) => {
    if (e.defaultPrevented || e.metaKey || e.altKey) return;
    const link = e.target instanceof Element ? e.target.closest('a') : null;
    if (!link || !link.href) return;
    const blank = newWindow || link.target === '_blank';
    if (!(blank || e.ctrlKey || e.shiftKey) || !external.test(link.href)) return;
    e.preventDefault();
    opener.openUrl(link.href).catch(() => {});
  };
  window.addEventListener('click', (e) => { if (e.button === 0) toOpener(e, false); });
  // A middle click would ask the engine for a new window, which the shell hands back to the page
  // as a request to be checked; a link of the page itself goes to the opener as a left click does.
  window.addEventListener('auxclick', (e) => { if (e.button === 1) toOpener(e, true); });
})();
