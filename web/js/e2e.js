// End-to-end encryption of direct messages (feature script, not yet filled in; publishes nothing yet).
