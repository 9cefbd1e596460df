// Window-state classes and dark-mode follow-up once the document is parsed (appearance script, not yet filled in).
