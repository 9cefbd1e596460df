// What other features may use of the economy: the patrons' rankings, ranks and badges.
//
// Gifts from menus: the user menu and the direct-message gift menu open the gift window through its five
// shortcuts, the seams `seams.giftColor(userId, name, currentTier, code)`, `seams.giftBadge(userId, name,
// code)`, `seams.giftCrown`, `seams.giftHighlight` and `seams.giftNameColor` (same arguments as the badge),
// which the economy provides over `openGiftWindow` of `windows/openers.js`, and call
// `seams.prepareGiftWindow()` when a menu with gift entries opens (the main window then makes the hidden
// gift window ahead; pop-outs never do). The services shop is `seams.openServicesInPage(code, tab)` without
// the window factory (`openServices` in `windows/openers.js` otherwise); `seams.refreshServicesModal()`
// redraws it soon.
export {
  coinAmountText, fetchRankings, onRankingsApplied, patronMiniBadge, patronOf, patronRank, startRankings,
} from './patrons.js';
