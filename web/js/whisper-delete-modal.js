// Whisper delete dialog (feature script, not yet filled in; publishes nothing yet).
