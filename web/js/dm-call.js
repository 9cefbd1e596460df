// Direct video call engine (feature script, not yet filled in; publishes nothing yet).
