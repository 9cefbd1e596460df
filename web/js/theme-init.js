// Applies the saved theme, text size, room-button shape and room design before the first paint.
(function () {
  const root = document.documentElement;
  function read(key) {
    try { return localStorage.getItem(key); } catch { return null; }
  }
  function write(key, value) {
    try { localStorage.setItem(key, value); } catch { /* storage may be unavailable */ }
  }

  let theme = read('zomel_theme');
  if (theme !== 'nord' && theme !== 'daylight') {
    theme = 'daylight';
    write('zomel_theme', theme);
  }
  // A forbidden dark theme is left for this page only: the stored choice stays until one is made.
  if (theme === 'nord' && read('zomel_dark_theme_enabled') === 'false') theme = 'daylight';
  root.setAttribute('data-theme', theme);
  root.setAttribute('data-fx-custom', '');

  function applyFontSize() {
    root.setAttribute('data-fontsize', read('zomel-fontsize') || 'normal');
  }
  const shapeOf = function (shape) { return shape === 'rectangular' ? 'rectangular' : 'rounded'; };
  const designOf = function (design) { return design === 'studio' ? 'studio' : 'stage'; };

  window.applyRoomButtonShape = function (shape) {
    const value = shapeOf(shape);
    root.setAttribute('data-room-btn', value);
    write('qv_room_btn_shape', value);
  };
  window.applyRoomDesign = function (design) {
    const value = designOf(design);
    root.setAttribute('data-room-design', value);
    write('qv_room_design', value);
  };

  applyFontSize();
  root.setAttribute('data-room-btn', shapeOf(read('qv_room_btn_shape')));
  root.setAttribute('data-room-design', designOf(read('qv_room_design')));

  window.addEventListener('storage', function (e) {
    if (e.key === null || e.key === 'zomel-fontsize') applyFontSize();
    if (e.key === 'qv_room_btn_shape') root.setAttribute('data-room-btn', shapeOf(read('qv_room_btn_shape')));
    if (e.key === 'qv_room_design') root.setAttribute('data-room-design', designOf(read('qv_room_design')));
  });
})();
