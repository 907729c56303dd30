// The desktop bridge: runs at the start of every document, before the document's own scripts.
// The client fills the four @...@ markers once per process; the string values arrive already
// escaped for a double-quoted JSON string.
(function () {
  'use strict';

  var _rid = 1;
  var _pend = new Map();

  function post(message) {
    window.ipc.postMessage(message);
  }

  function request(text) {
    var id = _rid++;
    return new Promise(function (resolve) {
      _pend.set(id, resolve);
      post('req:' + id + ':' + text);
    });
  }

  window.__taviIpcResolve = function (id, reply) {
    var resolve = _pend.get(id);
    if (resolve === undefined) return;
    _pend.delete(id);
    resolve(reply);
  };

  var isWebPage = location.protocol === 'http:' || location.protocol === 'https:';

  window.taviDesktop = {
    version: "@VERSION@",
    serverUrl: isWebPage ? location.origin : "@SERVER_URL@",
    defaultUrl: "@DEFAULT_URL@",
    hasNativeCapture: @NATIVE_CAPTURE@,
    hasGlobalHotkeys: true,
    hasTray: true,
    checkUpdate: function () { post('update:check'); },
    installUpdate: function () { post('update:install'); },
    pickServer: function () { post('server:pick'); },
    ready: function () { post('desktop:ready'); },
    openExternal: function (url) { post('open:' + (url ? String(url) : '')); },
    openScreenSettings: function () { post('cap:prefs'); },
    setGlobalHotkeys: function (o) {
      o = o || {};
      var on = o.pttEnabled ? '1' : '0';
      var key = String(o.pttKey || 'KeyV').replace(/[^A-Za-z0-9]/g, '');
      post('hotkey:ptt:' + on + ':' + key);
    },
    listCaptureSources: function () { return request('cap:list'); },
    startNativeCapture: function (o) {
      o = o || {};
      var kind = o.kind === 'window' ? 'window' : 'display';
      var fields = [kind, o.id || 0, o.width || 1280, o.height || 720, o.fps || 30, o.audio ? 1 : 0];
      return request('cap:start:' + fields.join(':'));
    },
    stopNativeCapture: function () { post('cap:stop'); },
    setUnreadCount: function (n) {
      if (typeof n === 'number' && Number.isInteger(n) && n >= 0 && n <= 9999) post('unread:' + n);
    },
    requestAttention: function () { post('attention'); },
    getStartAtLogin: function () { return request('login:get'); },
    setStartAtLogin: function (on) { return request('login:set:' + (on ? '1' : '0')); }
  };

  window.addEventListener('keydown', function (e) {
    if ((e.ctrlKey || e.metaKey) && e.shiftKey && (e.key === 'S' || e.key === 's')) {
      e.preventDefault();
      post('server:pick');
    } else if (isWebPage && (e.key === 'F5' || ((e.ctrlKey || e.metaKey) && (e.key === 'r' || e.key === 'R')))) {
      // F5 and Ctrl+R reload a web page in either engine; the client's own pages handle them
      // themselves (a page loaded from an HTML string cannot be reloaded).
      e.preventDefault();
      location.reload();
    }
  });
})();
