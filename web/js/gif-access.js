// GIF access checks (feature script, not yet filled in; publishes nothing yet).
