// What other features may use of settings: closing the settings window.
export { closeSettings } from './settings-window.js';
