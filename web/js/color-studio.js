// Name colours, the Color Studio and name gradients (feature script, not yet filled in; publishes nothing yet).
