// Room banners (room extra, not yet filled in; publishes nothing yet).
