// Camera hearts (feature script, not yet filled in; publishes nothing yet).
