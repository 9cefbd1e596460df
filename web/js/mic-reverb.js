// Microphone reverb (feature script, not yet filled in; publishes nothing yet).
