// Entry of the page's script loader, bundled into js/page-loader.js: writes, while the page is still
// parsed, the page scripts this window's kind loads (kind-table.js) in page order, so that they run
// before the main client script as the page's own tags would.
import { pageScriptsOf } from './kind-table.js';

const kind = new URLSearchParams(location.search).get('popout') ?? 'main';
document.write(pageScriptsOf(kind).map(({ src, defer }) => `<script src="${src}"${defer ? ' defer' : ''}></script>`).join(''));
