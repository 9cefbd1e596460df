// The Devices page of the audio and video settings (AvsDiagnostics): counts, permissions and every
// device with its tags (in use, system default, virtual).
(function () {
  'use strict';

  var PERMISSION_TEXT = { granted: 'Allowed', denied: 'Blocked', prompt: 'Will ask' };
  var P = window.AvsPage;
  var D = window.AvsDevices;
  var $ = P.$;

  function permission(name, id) {
    var p = navigator.permissions;
    if (!p || typeof p.query !== 'function') { $(id).textContent = 'Unknown'; return; }
    Promise.resolve().then(function () { return p.query({ name: name }); }).then(function (r) {
      $(id).textContent = PERMISSION_TEXT[r && r.state] || 'Unknown';
    }, function () { $(id).textContent = 'Unknown'; });
  }

  var tag = function (text) { return PageKit.el('span', 'avs-tag', text); };

  function renderDeviceList(devices, kind, key, boxId) {
    var box = $(boxId);
    var list = D.listed(devices, kind);
    if (!list.length) {
      box.replaceChildren(PageKit.el('div', 'avs-dev-none', 'None detected'));
      return;
    }
    var anyLabel = devices.some(function (d) { return d.label; });
    var def = D.systemDefault(devices, kind);
    var isDefault = function (d) {
      return !!def && ((def.groupId && d.groupId === def.groupId) || (D.cleanLabel(def.label) && D.cleanLabel(def.label) === D.cleanLabel(d.label)));
    };
    var stored = P.read(key) || '';
    var storedHere = list.some(function (d) { return d.deviceId === stored; });
    var defaultHere = list.some(isDefault);
    box.replaceChildren.apply(box, list.map(function (d, i) {
      var row = PageKit.el('div', 'avs-dev');
      row.appendChild(PageKit.el('span', '', D.cleanLabel(d.label) || (anyLabel ? 'Device ' + (i + 1) : 'Hidden device ' + (i + 1))));
      var inUse = storedHere ? d.deviceId === stored : defaultHere ? isDefault(d) : i === 0;
      if (inUse) row.appendChild(tag('In use'));
      if (isDefault(d)) row.appendChild(tag('System default'));
      if (D.isVirtual(d.label)) row.appendChild(tag('Virtual'));
      return row;
    }));
  }

  function render() {
    var devices = D.all();
    var n = function (kind) { return D.listed(devices, kind).length; };
    $('avs-n-mics').textContent = String(n('audioinput'));
    $('avs-n-spks').textContent = String(n('audiooutput'));
    $('avs-n-cams').textContent = String(n('videoinput'));
    $('avs-n-virtual').textContent = String(devices.filter(function (d) {
      return d.deviceId !== 'default' && d.deviceId !== 'communications' && D.isVirtual(d.label);
    }).length);
    permission('microphone', 'avs-perm-mic');
    permission('camera', 'avs-perm-cam');
    $('avs-perm-spk').textContent = D.canChooseOutput ? 'Supported' : 'System output only';
    $('avs-perm-secure').textContent = window.isSecureContext ? 'Yes' : 'No — media may be blocked';
    $('avs-names-hidden').hidden = !(devices.length && !devices.some(function (d) { return d.label; }));
    renderDeviceList(devices, 'audioinput', 'zomel_input_device', 'avs-list-mics');
    renderDeviceList(devices, 'audiooutput', 'zomel_output_device', 'avs-list-spks');
    renderDeviceList(devices, 'videoinput', 'zomel_cam_device', 'avs-list-cams');
  }

  window.AvsDiagnostics = { render: render };
})();
