// Adult rooms (room extra, not yet filled in; publishes nothing yet).
