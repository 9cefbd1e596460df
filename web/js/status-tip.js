// Status tooltips for links (feature script, not yet filled in; publishes nothing yet).
