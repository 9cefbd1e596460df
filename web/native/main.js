// Entry of the main client script, bundled into js/native.js.
