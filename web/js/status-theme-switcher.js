// The home screen's theme switcher (appearance script, not yet filled in).
