// Room music playlists (feature script, not yet filled in; publishes nothing yet).
