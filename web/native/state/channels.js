// Lookups in this window's channel list (rooms and conversations): by code and by id, either of which
// may come as a number or a text.
import { clientState } from './client-state.js';

export const channelOf = (code) => clientState.channels.find((c) => c && String(c.code) === String(code)) || null;

export const channelById = (id) => clientState.channels.find((c) => c && String(c.id) === String(id)) || null;
