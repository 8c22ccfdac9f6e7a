// Starts Moonline in the page: fetches the game's ten assets and the
// soundfont from the page's own folder, and runs the game in the canvas.
// Nothing is fetched from anywhere else, and nothing is kept between visits.
'use strict';

(function startMoonline() {
  const assetFiles = @MOONLINE_WEB_ASSETS@;
  const soundFontFile = '@MOONLINE_WEB_SOUNDFONT_NAME@';
  const canvas = document.getElementById('canvas');
  const status = document.getElementById('status');

  function say(text) {
    status.textContent = text;
  }

  // An asset the server does not have is left out: the game then goes on
  // without it, as it does without a file on the desktop, and logs it.
  function fetchAsset(name) {
    return fetch('data/' + name)
      .then(response => (response.ok ? response.arrayBuffer() : null))
      .catch(() => null)
      .then(bytes => ({ name, bytes }));
  }

  function fetchSoundFont() {
    return fetch(soundFontFile).then(response => {
      if (!response.ok) {
        throw new Error(soundFontFile + ': ' + response.status + ' ' + response.statusText);
      }
      return response.arrayBuffer();
    });
  }

  // The assets go into the game's file system before it starts, at
  // data/<name>, where the game reads them.
  function loadAssets(game) {
    game.addRunDependency('assets');
    Promise.all(assetFiles.map(fetchAsset)).then(assets => {
      game.FS.mkdir('/data');
      for (const asset of assets) {
        if (asset.bytes !== null) {
          game.FS.writeFile('/data/' + asset.name, new Uint8Array(asset.bytes));
        }
      }
      game.removeRunDependency('assets');
    });
  }

  let started = false;

  function showActivity() {
    if (!started || status.dataset.ended) {
      return;
    }
    const active = !document.hidden && document.hasFocus() && document.activeElement === canvas;
    say(active ? '' : 'The game stands still: click it to go on.');
  }

  function ended(game, code) {
    status.dataset.ended = 'yes';
    if (game.moonlineAnotherTab) {
      say('Moonline already runs in another tab of this browser: play it there, or close it and reload this page.');
    } else if (code !== 0) {
      say('Moonline could not start; the browser\'s console says why.');
    } else {
      say('The game has ended.');
    }
  }

  const soundFont = fetchSoundFont();
  soundFont.catch(() => {});  // the game logs it when it loads the synth
  const config = {
    canvas,
    moonlineSynthLibrary: window.JSSynth,
    moonlineSoundFont: soundFont,
    moonlineSoundFontName: soundFontFile,
    preRun: [loadAssets],
    onRuntimeInitialized: () => {
      started = true;
      showActivity();
    },
    onExit: code => ended(config, code),
  };
  createMoonline(config);

  canvas.addEventListener('focus', showActivity);
  canvas.addEventListener('blur', showActivity);
  window.addEventListener('focus', showActivity);
  window.addEventListener('blur', showActivity);
  document.addEventListener('visibilitychange', showActivity);
  canvas.focus();
  showActivity();
})();
