// Settings page navigation (feature script, not yet filled in; publishes nothing yet).
