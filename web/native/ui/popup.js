// The page's one popup (a context menu, a reaction bar, a menu, picker or panel at a button): one open
// at a time, placed inside the window, closed by a press outside it or by Escape, and every listener it
// added taken away again however it closes.

// How far a popup keeps from the window's edges.
export const EDGE_INSET = 8;

let current = null;  // the open popup's handle

// The outside presses of a popup that a press closes as it goes down: the pointer's too, since a press
// that the page takes at pointerdown (a window's drag region) sends no mousedown after it.
export const PRESSES = ['pointerdown', 'mousedown'];

// Closes the open popup; true when one was open.
const closePopup = () => (current ? current.close() : false);

// Puts el's corner at (x, y), moved so that all of it stays EDGE_INSET inside the window.
export function keepInside(el, x, y) {
  const { width, height } = el.getBoundingClientRect();
  const left = Math.max(EDGE_INSET, Math.min(x, window.innerWidth - width - EDGE_INSET));
  const top = Math.max(EDGE_INSET, Math.min(y, window.innerHeight - height - EDGE_INSET));
  el.style.left = `${Math.round(left)}px`;
  el.style.top = `${Math.round(top)}px`;
}

// Shows el as the popup, closing any other first. It is put into the page when it is not there, fixed,
// at (x, y) kept inside the window, and closed by a click outside it or by Escape (a key it takes, so
// that nothing under it acts on the same press).
// options, each for a popup whose own rule differs:
//   place(el)     its own placement instead of the pointer's
//   nextFrame     placed in the next frame (it shows at (x, y) until then)
//   inPlace       a part of the page where it stands (a menu bar's menu, a composer's picker): the page's
//                 style sheets place and stack it
//   followOn      window events after which it is placed again ('resize'; 'scroll' outside it)
//   zIndex        its stacking order
//   closeOn       the outside presses that close it (default ['click'])
//   inside(e)     a press that counts as inside although it is not on the popup (its button, say)
//   armAfterMs    outside presses count only from this long after opening (default: at once)
//   keep          closing leaves the element in the page (onClose hides it)
//   onClose(how)  runs once when it closes, however that happens: how is 'escape' or 'press' when the
//                 popup closed itself, else nothing
// Returns { el, close, isOpen }; close() answers whether it was still open.
export function openPopup(el, {
  x = 0, y = 0, place, nextFrame = false, inPlace = false, followOn = [], zIndex, closeOn = ['click'],
  inside = () => false, armAfterMs, keep = false, onClose,
} = {}) {
  closePopup();
  if (!inPlace) el.style.position = 'fixed';
  if (zIndex !== undefined) el.style.zIndex = String(zIndex);
  if (!el.isConnected) document.body.append(el);

  let closed = false;
  let timer = null;
  const onPress = (e) => {
    if (!el.contains(e.target) && !inside(e)) close('press');
  };
  const onKey = (e) => {
    if (e.key !== 'Escape') return;
    e.preventDefault();
    close('escape');
  };
  const placeNow = () => {
    if (inPlace) return;
    if (place) place(el);
    else keepInside(el, x, y);
  };
  const onMove = (e) => {
    if (!(e.target?.nodeType && el.contains(e.target))) placeNow();
  };
  const arm = () => {
    timer = null;
    for (const type of closeOn) document.addEventListener(type, onPress, true);
  };
  function close(how) {
    if (closed) return false;
    closed = true;
    clearTimeout(timer);
    for (const type of closeOn) document.removeEventListener(type, onPress, true);
    for (const type of followOn) window.removeEventListener(type, onMove, true);
    document.removeEventListener('keydown', onKey, true);
    if (current === handle) current = null;
    if (!keep) el.remove();
    onClose?.(how);
    return true;
  }
  const handle = { el, close: () => close(), isOpen: () => !closed };
  current = handle;

  if (nextFrame) {
    el.style.left = `${x}px`;
    el.style.top = `${y}px`;
    requestAnimationFrame(() => { if (!closed) placeNow(); });
  } else {
    placeNow();
  }
  if (armAfterMs === undefined) arm();
  else timer = setTimeout(arm, armAfterMs);
  document.addEventListener('keydown', onKey, true);
  for (const type of followOn) window.addEventListener(type, onMove, true);
  return handle;
}
