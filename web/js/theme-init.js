// Applies the saved theme to the document root before the first paint (appearance script, not yet filled in).
