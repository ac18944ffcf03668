// The page's side of the script bridge, injected before any page script into
// the main frame of the service's own pages. window.external.callrvmusic
// answers the query commands at once from a copy of the client's state and
// hands every other command to the client over the web channel (queued until
// the channel is up). Nothing but window.external leaks into the page.
(function () {
  'use strict';
  var origins = __VESK_ORIGINS__;
  var own = location.protocol === 'qrc:' || origins.indexOf(location.origin) >= 0;
  if (window.top !== window || !own) return;

  var state = __VESK_STATE__;
  var host = null;
  var pending = [];

  // __VESK_CHANNEL_SCRIPT__

  function send(command) {
    if (host) {
      host.command(command);
    } else {
      pending.push(command);
    }
  }

  var queries = {
    getplaystatus: function () { return state.playStatus; },
    getplayid: function () { return state.playId; },
    getip: function () { return state.hasIp ? state.ip : undefined; },
    getuser: function () { return state.user; }
  };

  window.external = Object.freeze({
    callrvmusic: function (command) {
      var text = String(command);
      if (Object.prototype.hasOwnProperty.call(queries, text)) return queries[text]();
      send(text);
      return undefined;
    }
  });

  function connect() {
    if (typeof qt === 'undefined' || !qt.webChannelTransport) {
      setTimeout(connect, 5);
      return;
    }
    new QWebChannel(qt.webChannelTransport, function (channel) {
      host = channel.objects.vesk;
      host.stateChanged.connect(function (json) { state = JSON.parse(json); });
      pending.splice(0).forEach(function (command) { host.command(command); });
    });
  }
  connect();
})();
