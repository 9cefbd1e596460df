// Camera mirror and screen-area crop (feature script, not yet filled in; publishes nothing yet).
