// Starts Moonline in the page: fetches the game, its ten assets and the
// soundfont from the page's own folder, all at once, shows how far each has
// come, and runs the game in the canvas. Around the game: the canvas sized
// to the window, a click or tap giving it the keys, touch steering, the full
// screen, and a status line that says what the player needs to know.
'use strict';

(function startMoonline() {
  const assetFiles = @MOONLINE_WEB_ASSETS@;
  const soundFontFile = '@MOONLINE_WEB_SOUNDFONT_NAME@';
  const gameWidth = 640;
  const gameHeight = 480;

  // The build's id rides on every file's address (index.html gives it to
  // this script), so that a new build is never mixed with a cached old one.
  const build = new URL(document.currentScript.src).searchParams.get('v') || '';
  const versioned = file => (build ? file + '?v=' + build : file);

  const canvas = document.getElementById('canvas');
  const stage = document.getElementById('stage');
  const status = document.getElementById('status');
  const note = document.getElementById('note');
  const fullscreenButton = document.getElementById('fullscreen');

  // -- what the page says ----------------------------------------------------

  function say(text) {
    status.textContent = text;
  }

  // Notes under the status line, one a topic: the sound, an unreadable asset.
  const notes = new Map();
  function tell(topic, text) {
    if (text) {
      notes.set(topic, text);
    } else {
      notes.delete(topic);
    }
    note.textContent = Array.from(notes.values()).join(' ');
  }

  let failed = false;
  function fail(what, why) {
    if (failed) {
      return;
    }
    failed = true;
    status.dataset.ended = 'yes';
    say('Moonline could not be loaded: ' + what + (why ? ' (' + why + ')' : '') +
        '. Check the connection and reload the page; if it happens again, this site is incomplete.');
    tell('sound', '');
  }

  // -- loading, with how far each part has come -------------------------------

  const parts = {
    game: { label: 'game', done: 0, total: 0, finished: false },
    images: { label: 'images', done: 0, total: 0, finished: false },
    sound: { label: 'soundfont', done: 0, total: 0, finished: false },
  };

  function megabytes(bytes) {
    return bytes >= 1e6 ? (bytes / 1e6).toFixed(1) + ' MB' : Math.round(bytes / 1e3) + ' kB';
  }

  function howFar(part) {
    if (part.finished) {
      return '100%';
    }
    if (part.total > 0 || part.done === 0) {
      return Math.min(99, Math.floor(100 * part.done / Math.max(part.total, 1))) + '%';
    }
    return megabytes(part.done);
  }

  let gameRunning = false;
  let soundReady = false;

  function showProgress() {
    if (failed || status.dataset.ended) {
      return;
    }
    if (!gameRunning) {
      say('Loading: ' + [parts.game, parts.images, parts.sound].map(p => p.label + ' ' + howFar(p)).join(', ') +
          ' …');
    }
    if (!soundReady && !notes.has('sound-off')) {
      tell('sound', 'sound: loading … ' + howFar(parts.sound));
    }
  }

  // The response's bytes, counted into `part` as they arrive. A server that
  // compresses them gives no length of what arrives: then only bytes show.
  function counted(response, part) {
    if (!response.headers.get('Content-Encoding')) {
      part.total += Number(response.headers.get('Content-Length')) || 0;
    }
    const reader = response.body.getReader();
    const body = new ReadableStream({
      async pull(controller) {
        const { done, value } = await reader.read();
        if (done) {
          controller.close();
          return;
        }
        part.done += value.byteLength;
        showProgress();
        controller.enqueue(value);
      },
    });
    return new Response(body, { status: response.status, statusText: response.statusText,
                                headers: response.headers });
  }

  function fetchCounted(file, part) {
    return fetch(versioned(file)).then(response => {
      if (!response.ok) {
        throw new Error(file + ': ' + response.status + ' ' + response.statusText);
      }
      return counted(response, part);
    });
  }

  // An asset the server does not have is left out: the game then goes on
  // without it, as it does without a file on the desktop, and logs it.
  function fetchAsset(name) {
    return fetchCounted('data/' + name, parts.images)
      .then(response => response.arrayBuffer())
      .catch(() => null)
      .then(bytes => ({ name, bytes }));
  }
  const assets = Promise.all(assetFiles.map(fetchAsset)).then(all => {
    parts.images.finished = true;
    showProgress();
    return all;
  });

  // The soundfont loads beside everything else. The game takes it from
  // Module.soundFontReady, a promise of its bytes; once it has arrived (or
  // failed), the page also calls Module.soundFontArrived(bytes, why) if the
  // game has put such a function there, so a game that started without it
  // hears when it comes.
  const soundFont = fetchCounted(soundFontFile, parts.sound).then(response => response.arrayBuffer());
  soundFont.then(() => {
    parts.sound.finished = true;
    showProgress();
  }, error => soundOff('the soundfont could not be loaded (' + (error.message || error) + ')'));

  function soundOff(why) {
    soundReady = true;
    tell('sound', '');
    tell('sound-off', 'Sound off: ' + why + '.');
  }

  // The synth's two scripts, in order, beside the game: the game asks the
  // library for readiness only when it makes its synth.
  function loadScript(file) {
    return new Promise((loaded, failedToLoad) => {
      const script = document.createElement('script');
      script.src = versioned(file);
      script.async = false;
      script.onload = loaded;
      script.onerror = () => failedToLoad(new Error(file + ' was not found'));
      document.body.appendChild(script);
    });
  }

  // FluidSynth's build reports the file functions it has no use for in the
  // browser as stubs, as errors, when a soundfont loads from memory; all
  // else it says goes to the console.
  window.Module = {
    printErr: line => {
      if (!/^fluidsynth: error: function \w+ is a stub\b/.test(line)) {
        console.error(line);
      }
    },
  };
  const synthScripts = loadScript('libfluidsynth.js').then(() => loadScript('js-synthesizer.js'));
  synthScripts.catch(error => soundOff('the synth could not be loaded (' + error.message + ')'));
  const synthLibrary = {
    waitForReady: () => synthScripts.then(() => window.JSSynth.waitForReady()),
    get Synthesizer() {
      return window.JSSynth.Synthesizer;
    },
  };

  // The game's code streams into the compiler as it downloads.
  function instantiateGame(imports, receive) {
    fetchCounted('moonline.wasm', parts.game)
      .then(response => WebAssembly.instantiateStreaming(response, imports))
      .then(result => {
        parts.game.finished = true;
        showProgress();
        receive(result.instance, result.module);
      })
      .catch(error => fail('the game (moonline.wasm)', error.message || String(error)));
    return {};
  }

  // The assets go into the game's file system before it starts, at
  // data/<name>, where the game reads them.
  function loadAssets(game) {
    game.addRunDependency('assets');
    assets.then(all => {
      game.FS.mkdir('/data');
      for (const asset of all) {
        if (asset.bytes !== null) {
          game.FS.writeFile('/data/' + asset.name, new Uint8Array(asset.bytes));
        }
      }
      game.removeRunDependency('assets');
    });
  }

  // -- the game's log, read for what the player should know -------------------

  function logLine(line) {
    let match;
    if ((match = /^soundfont (.*): loaded into the page's synth$/.exec(line))) {
      soundReady = true;
      tell('sound', '');
    } else if ((match = /^soundfont: not loaded \((.*)\); the game runs silent$/.exec(line))) {
      if (!notes.has('sound-off')) {
        soundOff('the soundfont could not be loaded (' + match[1] + ')');
      }
    } else if ((match = /^audio: (?:none|no device[^(]*) \((.*)\); the game runs silent$/.exec(line))) {
      soundOff('the browser gives the page no sound output (' + match[1] + ')');
    } else if ((match = /^(image|music) data\/([^:]+): not (?:loaded|played) \((.*)\)$/.exec(line)) &&
               match[3] !== 'no sound') {
      const what = match[1] === 'image' ? 'The picture' : 'The tune';
      tell('asset ' + match[2], what + ' data/' + match[2] + ' could not be read (' + match[3] +
           '): the game plays without it. Reloading the page may help.');
    }
  }

  // -- the game itself --------------------------------------------------------

  function showActivity() {
    if (!gameRunning || status.dataset.ended) {
      return;
    }
    const active = !document.hidden && document.hasFocus() && document.activeElement === canvas;
    say(active ? '' : 'The game stands still: click it to go on.');
  }

  function ended(game, code) {
    status.dataset.ended = 'yes';
    tell('sound', '');
    if (game.moonlineAnotherTab) {
      say('Moonline already runs in another tab of this browser: play it there, or close it and reload this page.');
    } else if (code !== 0) {
      say('Moonline could not start; the browser\'s console says why.');
    } else {
      say('The game has ended.');
    }
  }

  // The game's exit unwinds its stack with an exception of its own; it is
  // no error.
  const isExit = thrown => thrown && thrown.name === 'ExitStatus';
  window.addEventListener('error', event => {
    if (isExit(event.error)) {
      event.preventDefault();
    }
  });
  window.addEventListener('unhandledrejection', event => {
    if (isExit(event.reason)) {
      event.preventDefault();
    }
  });

  // Tab leaves the game for the page's other controls: the game never sees
  // it, so it cannot keep it.
  for (const type of ['keydown', 'keyup']) {
    window.addEventListener(type, event => {
      if (event.key === 'Tab') {
        event.stopImmediatePropagation();
      }
    }, { capture: true });
  }

  const config = {
    canvas,
    instantiateWasm: instantiateGame,
    moonlineSynthLibrary: synthLibrary,
    soundFontReady: soundFont,
    moonlineSoundFont: soundFont,
    moonlineSoundFontName: soundFontFile,
    moonlineLogLine: logLine,
    preRun: [loadAssets],
    onRuntimeInitialized: () => {
      gameRunning = true;
      showActivity();
      showProgress();
    },
    onAbort: what => fail('the game stopped', String(what || 'an error')),
    onExit: code => ended(config, code),
  };
  soundFont.then(bytes => config.soundFontArrived && config.soundFontArrived(bytes, ''),
                 error => config.soundFontArrived && config.soundFontArrived(null, String(error.message || error)));

  if (typeof WebAssembly !== 'object') {
    fail('this browser runs no WebAssembly', 'a current Chrome, Firefox or Safari does');
    return;
  }
  loadScript('moonline.js').then(() => createMoonline(config))
    .catch(error => fail('the game (moonline.js)', error.message || String(error)));
  showProgress();

  // -- the canvas in the window -----------------------------------------------

  // The largest whole number of screen pixels a game pixel that fits, so
  // every game pixel is a sharp square; a window smaller than the game gets
  // the game scaled down to fit. The frame is never cut. It sits at the top
  // of the window, the status line and the rest of the page under it; in
  // full screen, in the middle of the screen.
  const ring = 4;  // room for the focus ring around the frame
  const bar = document.getElementById('bar');
  function fit() {
    const ratio = window.devicePixelRatio || 1;
    const full = document.fullscreenElement === stage;
    const width = (full ? stage.clientWidth : document.documentElement.clientWidth) - 2 * ring;
    const height = (full ? stage.clientHeight : window.innerHeight - bar.offsetHeight) - 2 * ring;
    const fits = Math.max(Math.min(width / gameWidth, height / gameHeight), 0.1);
    let shown;
    if (fits >= 1) {
      shown = gameWidth * Math.floor(fits * ratio + 1e-9) / ratio;
    } else {
      shown = Math.floor(gameWidth * fits * ratio) / ratio;
    }
    const shownHeight = shown * gameHeight / gameWidth;
    canvas.style.width = shown + 'px';
    canvas.style.height = shownHeight + 'px';
    canvas.style.left = ring + Math.floor((width - shown) / 2 * ratio) / ratio + 'px';
    canvas.style.top = ring + (full ? Math.floor((height - shownHeight) / 2 * ratio) / ratio : 0) + 'px';
    stage.style.height = full ? '' : shownHeight + 2 * ring + 'px';
  }
  new ResizeObserver(fit).observe(document.documentElement);
  window.addEventListener('resize', fit);
  fit();

  if (document.fullscreenEnabled && stage.requestFullscreen) {
    fullscreenButton.hidden = false;
    fullscreenButton.addEventListener('click', () => {
      stage.requestFullscreen({ navigationUI: 'hide' }).then(() => canvas.focus()).catch(() => {});
    });
    document.addEventListener('fullscreenchange', () => {
      fit();
      canvas.focus({ preventScroll: true });
    });
  }

  // -- a click or a touch gives the game the keys ------------------------------

  // SDL takes the mouse button's default away, and with it the focus a click
  // would give: the page gives it instead, before SDL sees the press.
  const takeFocus = () => canvas.focus({ preventScroll: true });
  stage.addEventListener('pointerdown', takeFocus, { capture: true });

  function audioContexts() {
    const sdl = config.SDL2;
    return sdl && sdl.audioContext ? [sdl.audioContext] : [];
  }

  // -- touch: a swipe steers as the arrow keys do, a tap is Return -------------

  const keys = {
    Up: ['ArrowUp', 38], Down: ['ArrowDown', 40], Left: ['ArrowLeft', 37], Right: ['ArrowRight', 39],
    Return: ['Enter', 13],
  };

  function press(name, down) {
    const [code, keyCode] = keys[name];
    const event = new KeyboardEvent(down ? 'keydown' : 'keyup', {
      key: code, code, bubbles: true, cancelable: true,
    });
    Object.defineProperty(event, 'keyCode', { value: keyCode });
    Object.defineProperty(event, 'which', { value: keyCode });
    canvas.dispatchEvent(event);
  }

  // A key is held for at least this long, so the game, which looks at the
  // keys once a frame, sees every swipe and tap.
  const shortestPress = 70;
  const swipeDistance = 24;  // CSS pixels before a touch counts as a swipe
  let touch = null;          // the finger being followed

  function release(name, since) {
    setTimeout(() => press(name, false), Math.max(0, since + shortestPress - performance.now()));
  }

  canvas.addEventListener('touchstart', event => {
    event.preventDefault();
    takeFocus();
    if (touch === null && event.changedTouches.length > 0) {
      const first = event.changedTouches[0];
      touch = { id: first.identifier, x: first.clientX, y: first.clientY, held: null, since: 0 };
    }
  }, { passive: false });

  canvas.addEventListener('touchmove', event => {
    event.preventDefault();
    const moved = touch && Array.from(event.changedTouches).find(t => t.identifier === touch.id);
    if (!moved) {
      return;
    }
    const dx = moved.clientX - touch.x;
    const dy = moved.clientY - touch.y;
    if (Math.max(Math.abs(dx), Math.abs(dy)) < swipeDistance) {
      return;
    }
    const way = Math.abs(dx) > Math.abs(dy) ? (dx < 0 ? 'Left' : 'Right') : (dy < 0 ? 'Up' : 'Down');
    // A finger that turns mid-swipe steers anew from where it turned.
    touch.x = moved.clientX;
    touch.y = moved.clientY;
    if (way !== touch.held) {
      if (touch.held) {
        release(touch.held, touch.since);
      }
      touch.held = way;
      touch.since = performance.now();
      press(way, true);
    }
  }, { passive: false });

  function touchEnded(event) {
    event.preventDefault();
    const ended = touch && Array.from(event.changedTouches).find(t => t.identifier === touch.id);
    if (!ended) {
      return;
    }
    // The end of a touch lets the page start sound.
    for (const context of audioContexts()) {
      if (context.state === 'suspended') {
        context.resume().catch(() => {});
      }
    }
    if (touch.held) {
      release(touch.held, touch.since);
    } else if (event.type === 'touchend') {
      press('Return', true);
      release('Return', performance.now());
    }
    touch = null;
  }
  canvas.addEventListener('touchend', touchEnded, { passive: false });
  canvas.addEventListener('touchcancel', touchEnded, { passive: false });

  // -- the status line follows the game's focus --------------------------------

  canvas.addEventListener('focus', showActivity);
  canvas.addEventListener('blur', showActivity);
  window.addEventListener('focus', showActivity);
  window.addEventListener('blur', showActivity);
  document.addEventListener('visibilitychange', showActivity);
  canvas.focus({ preventScroll: true });

  // -- offline ------------------------------------------------------------------

  // Once everything has loaded, the service worker keeps a copy of the site,
  // so the next visit loads from it, with the network or without. It is
  // asked about a new build then too: a new worker keeps the new build's
  // files for the visit after.
  if ('serviceWorker' in navigator && build) {
    Promise.allSettled([assets, soundFont, synthScripts]).then(() => {
      if (!failed) {
        navigator.serviceWorker.register('sw.js').then(worker => worker.update()).catch(() => {});
      }
    });
  }
})();
