// Sign-in notices (feature script, not yet filled in; publishes nothing yet).
