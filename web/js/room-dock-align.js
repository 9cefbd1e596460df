// Room dock alignment (room extra, not yet filled in; publishes nothing yet).
