// Theme buttons and accent handling of the page (appearance script, not yet filled in).
