// The managers opened from the Admin pages: emoji, fonts, mic gifts and sounds, elite bots and the
// message import; each opens in the window whose settings page opened it.
export function startManagers() {}
