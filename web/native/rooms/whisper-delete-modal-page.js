// Entry of the whisper deletion page script, bundled into js/whisper-delete-modal.js: publishes
// showWhisperDeleteModal for the room's message menu; a second copy of the script does nothing.
import { showWhisperDeleteModal } from './whisper-delete-modal.js';

if (typeof window.showWhisperDeleteModal !== 'function') window.showWhisperDeleteModal = showWhisperDeleteModal;
