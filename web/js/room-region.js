// Room regions (room extra, not yet filled in; publishes nothing yet).
