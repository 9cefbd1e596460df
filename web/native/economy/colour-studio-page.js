// Entry of the name-colour page script, bundled into js/color-studio.js: publishes QVNameGradients,
// which paints gradient names from the page's start, and QVColorStudio, the shop's name-colour pieces
// and the Color Studio, which the main client script reaches through its bridge. A second copy of
// the script leaves the globals that exist as they are.
import { QVColorStudio } from './colour-studio.js';
import { QVNameGradients, startNameGradients } from './name-gradients.js';

if (!window.QVNameGradients) {
  window.QVNameGradients = QVNameGradients;
  startNameGradients();
}
if (!window.QVColorStudio) window.QVColorStudio = QVColorStudio;
