// Voice settings hooks (feature script, not yet filled in; publishes nothing yet).
