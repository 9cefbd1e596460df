// A count chip of a room window's header (raised hands, cameras): the catalogue's icon and the count,
// hidden at 0.
import { iconOverride } from '../net/catalogues.js';

// icon: [the catalogue's name, the fallback]; the markup is the catalogue helper's own escaping.
export function drawCountChip(chip, [name, fallback], n) {
  if (!chip) return;
  chip.style.display = n ? '' : 'none';
  const t = chip.ownerDocument.createElement('template');
  t.innerHTML = `${iconOverride(name, fallback)} ${n}`;
  // Redrawn only when it changed: an icon picture is not fetched again on every redraw.
  if (chip.innerHTML !== t.innerHTML) chip.replaceChildren(t.content);
}
