// GIF service settings (feature script, not yet filled in; publishes nothing yet).
