// What other features may use of the economy: the patrons' rankings, ranks and badges.
export {
  coinAmountText, fetchRankings, onRankingsApplied, patronMiniBadge, patronOf, patronRank, startRankings,
} from './patrons.js';
