// What's New announcements (feature script, not yet filled in; publishes nothing yet).
