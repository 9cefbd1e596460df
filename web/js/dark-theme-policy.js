// Enforces the server's dark-theme policy before the first paint (appearance script, not yet filled in).
