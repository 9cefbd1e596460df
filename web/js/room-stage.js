// Room stage layout (room extra, not yet filled in; publishes nothing yet).
