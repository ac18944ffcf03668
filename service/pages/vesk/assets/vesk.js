// Shared script of the vesk pages: the host bridge (window.external when the
// desktop client provides it; a console stand-in in a plain browser), the
// play list and cache messages, page jumps and the playing-track highlight.
(function () {
  'use strict';

  function hostBridge() {
    const external = window.external;
    return external && typeof external.callrvmusic === 'function' ? external : null;
  }

  function call(command) {
    const bridge = hostBridge();
    if (!bridge) {
      console.info('[vesk] no desktop client: ' + command.split('\n')[0]);
      return undefined;
    }
    return bridge.callrvmusic(command);
  }

  function parsePairs(text) {
    const result = {};
    String(text || '').split('&').forEach(function (pair) {
      const equals = pair.indexOf('=');
      if (equals > 0) result[pair.slice(0, equals)] = pair.slice(equals + 1);
    });
    return result;
  }

  function user() {
    const answer = parsePairs(call('getuser'));
    if (!answer.uid || answer.uid === '0') return null;
    return answer;
  }

  function base64Utf8(text) {
    const bytes = new TextEncoder().encode(text);
    let binary = '';
    bytes.forEach(function (b) { binary += String.fromCharCode(b); });
    return btoa(binary);
  }

  function playList(tracks, position) {
    call('play?position=' + position + '\n' + tracks.map(function (t) { return t.info; }).join('\n'));
  }

  function cache(tracks) {
    call('down\n' + tracks.map(function (t) { return t.info; }).join('\n'));
    toast(tracks.length === 1 ? '已加入缓存' : '已将 ' + tracks.length + ' 首加入缓存');
  }

  // In-site links report the page path (relative to /vesk/) before navigating.
  function jump(path) {
    call('PageJump?param=' + base64Utf8(path));
    window.location.href = path;
  }

  function api(path, options) {
    return fetch(path, options).then(function (response) {
      if (!response.ok) throw new Error(response.status + ' ' + response.statusText);
      return response.json();
    });
  }

  function duration(seconds) {
    const s = Math.max(0, Math.round(seconds));
    return Math.floor(s / 60) + ':' + String(s % 60).padStart(2, '0');
  }

  function element(tag, className, text) {
    const node = document.createElement(tag);
    if (className) node.className = className;
    if (text !== undefined) node.textContent = text;
    return node;
  }

  function toast(text) {
    let box = document.getElementById('vesk-toast');
    if (!box) {
      box = element('div', 'toast');
      box.id = 'vesk-toast';
      document.body.appendChild(box);
    }
    box.textContent = text;
    box.classList.add('visible');
    clearTimeout(toast.timer);
    toast.timer = setTimeout(function () { box.classList.remove('visible'); }, 1800);
  }

  function greet() {
    const slot = document.getElementById('greeting');
    if (!slot) return;
    const who = user();
    slot.textContent = who ? '你好，' + decodeURIComponentSafe(who.nickname) : '未登录 · 登录后可收藏与同步';
  }

  function decodeURIComponentSafe(text) {
    try { return decodeURIComponent(text); } catch (e) { return text; }
  }

  // Playing-track highlight, driven by the client's page functions.
  const state = { id: 0, playing: false };

  function idOf(argument) {
    const match = /id=(-?\d+)/.exec(String(argument || ''));
    return match ? Number(match[1]) : 0;
  }

  function mark() {
    document.querySelectorAll('[data-track-id]').forEach(function (row) {
      const current = Number(row.dataset.trackId) === state.id && state.id !== 0;
      row.classList.toggle('current', current);
      row.classList.toggle('playing', current && state.playing);
    });
  }

  window.onPlayMusic = function (argument) { state.id = idOf(argument); mark(); };
  window.onPlayContinue = function (argument) { state.id = idOf(argument); state.playing = true; mark(); };
  window.onPlayPause = function (argument) { state.id = idOf(argument); state.playing = false; mark(); };

  function syncPlayState() {
    state.id = idOf(call('getplayid'));
    state.playing = call('getplaystatus') === 'status=play';
    mark();
  }

  window.vesk = {
    call: call, user: user, playList: playList, cache: cache, jump: jump, api: api,
    duration: duration, element: element, toast: toast, greet: greet, syncPlayState: syncPlayState,
    markPlaying: mark, decode: decodeURIComponentSafe
  };

  document.addEventListener('DOMContentLoaded', function () {
    greet();
    document.querySelectorAll('a[data-jump]').forEach(function (link) {
      link.addEventListener('click', function (event) {
        event.preventDefault();
        jump(link.getAttribute('data-jump'));
      });
    });
  });
})();
