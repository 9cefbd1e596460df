// Synthesised notification and room sounds (feature script, not yet filled in; publishes nothing yet).
