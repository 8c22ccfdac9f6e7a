// Starts Moonline in the page: fetches the game, its ten assets, the synth
// and its soundfont from the page's own folder, all at once, shows how much
// of it all has come on a bar over the canvas, and runs the game in the
// canvas. Around the game: the canvas sized to the window, a click or tap
// giving it the keys, touch steering, the full screen, the sound switch,
// replays saved and watched, and a status line that says what the player
// needs to know.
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
  // Each file's size as the build made it (index.html gives them too), for
  // the progress bar's whole before the first answer comes.
  let sizes = {};
  try {
    sizes = JSON.parse(document.currentScript.dataset.sizes || '{}');
  } catch (error) {
    sizes = {};
  }

  // The page is called Moonline. The game's window caption is the game's
  // own, and SDL would make it the page's name too.
  Object.defineProperty(document, 'title', { configurable: true, get: () => 'Moonline', set: () => {} });

  const canvas = document.getElementById('canvas');
  const stage = document.getElementById('stage');
  const status = document.getElementById('status');
  const note = document.getElementById('note');
  const fullscreenButton = document.getElementById('fullscreen');
  const soundSwitch = document.getElementById('sound-switch');
  const soundButton = document.getElementById('sound');
  const replays = document.getElementById('replays');
  const replaysTold = document.getElementById('replays-told');
  const saveReplayButton = document.getElementById('save-replay');
  const watchReplayButton = document.getElementById('watch-replay');
  const replayFile = document.getElementById('replay-file');
  const loading = document.getElementById('loading');
  const progress = document.getElementById('progress');
  const loaded = document.getElementById('loaded');

  // -- the canvas in the window -----------------------------------------------

  // The largest whole number of screen pixels a game pixel that fits, so
  // every game pixel is a sharp square; a window smaller than the game gets
  // the game scaled down to fit. The frame is never cut. It sits at the top
  // of the window, the status line and the rest of the page under it; in
  // full screen, in the middle of the screen. The frame leaves room under it
  // for one row of the bar, the status line and the buttons beside it,
  // whatever the lines say and however many rows a narrow window gives the
  // buttons: the game keeps its size while the page speaks, and more words
  // or rows push the rest of the page down.
  const ring = 4;  // room for the focus ring around the frame
  const bar = document.getElementById('bar');
  function fit() {
    const ratio = window.devicePixelRatio || 1;
    const full = document.fullscreenElement === stage;
    const barRow = parseFloat(getComputedStyle(bar).minHeight) || 0;
    const width = (full ? stage.clientWidth : document.documentElement.clientWidth) - 2 * ring;
    const height = (full ? stage.clientHeight : window.innerHeight - barRow) - 2 * ring;
    const fits = Math.max(Math.min(width / gameWidth, height / gameHeight), 0.1);
    let shown;
    if (fits >= 1) {
      shown = gameWidth * Math.floor(fits * ratio + 1e-9) / ratio;
    } else {
      shown = Math.floor(gameWidth * fits * ratio) / ratio;
    }
    const shownHeight = shown * gameHeight / gameWidth;
    for (const layer of [canvas, loading]) {
      layer.style.width = shown + 'px';
      layer.style.height = shownHeight + 'px';
      layer.style.left = ring + Math.floor((width - shown) / 2 * ratio) / ratio + 'px';
      layer.style.top = ring + (full ? Math.floor((height - shownHeight) / 2 * ratio) / ratio : 0) + 'px';
    }
    loading.style.fontSize = Math.max(9, 15 * shown / gameWidth) + 'px';
    stage.style.height = full ? '' : shownHeight + 2 * ring + 'px';
  }
  new ResizeObserver(fit).observe(document.documentElement);
  window.addEventListener('resize', fit);
  fit();

  // -- what the page says ----------------------------------------------------

  function say(text) {
    status.textContent = text;
  }

  // Notes under the status line, one a topic: the sound, an unreadable
  // asset, the replay.
  const notes = new Map();
  function tell(topic, text) {
    if (text) {
      notes.set(topic, text);
    } else {
      notes.delete(topic);
    }
    note.textContent = Array.from(notes.values()).join(' ');
  }

  // The controls that act on the game, shown only while there is one to act
  // on: not over a game that could not load, nor in a second tab.
  function hideControls() {
    fullscreenButton.hidden = true;
    soundSwitch.hidden = true;
    replays.hidden = true;
    replaysTold.hidden = true;
  }

  // What went wrong also shows on the canvas, where the player looks.
  function showOnCanvas(text) {
    loading.hidden = false;
    progress.hidden = true;
    loaded.textContent = text;
  }

  let failed = false;
  function failWith(text) {
    if (failed) {
      return;
    }
    failed = true;
    status.dataset.ended = 'yes';
    say(text);
    showOnCanvas(text);
    tell('sound', '');
    hideControls();
  }

  function fail(what, why) {
    failWith('Moonline could not be loaded: ' + what + (why ? ' (' + why + ')' : '') +
             '. Check the connection and reload the page; if it happens again, this site is incomplete.');
  }

  // -- loading, with how much of it all has come -------------------------------

  // Every byte the page fetches counts, the page and this script among them:
  // by file, what has arrived and what is expected (the build's size until
  // the answer says its own, what arrived once it is whole).
  const arrived = new Map();
  const expected = new Map();
  const soundFiles = new Set(['libfluidsynth.js', 'libfluidsynth.wasm', 'js-synthesizer.js', soundFontFile]);
  const navigation = (performance.getEntriesByType && performance.getEntriesByType('navigation')[0]) || {};
  for (const [file, bytes] of [['index.html', navigation.decodedBodySize || 0],
                               ['moonline-page.js', sizes['moonline-page.js'] || 0]]) {
    arrived.set(file, bytes);
    expected.set(file, bytes);
  }

  function megabytes(bytes) {
    return bytes >= 1e6 ? (bytes / 1e6).toFixed(1) + ' MB' : Math.round(bytes / 1e3) + ' kB';
  }

  function sum(map, files) {
    let total = 0;
    for (const [file, bytes] of map) {
      if (!files || files.has(file)) {
        total += bytes;
      }
    }
    return total;
  }

  let gameRunning = false;
  let soundReady = false;
  let shown = 0;  // the bar never goes back, whatever a file's answer says of its size

  function showProgress() {
    if (failed || status.dataset.ended) {
      return;
    }
    const done = sum(arrived);
    const whole = Math.max(sum(expected), done, 1);
    shown = Math.max(shown, done / whole);
    progress.max = whole;
    progress.value = shown * whole;
    loaded.textContent = megabytes(done) + ' of ' + megabytes(whole);
    progress.setAttribute('aria-valuetext', loaded.textContent);
    if (!soundReady && !notes.has('sound-off')) {
      const sound = Math.min(100, Math.floor(100 * sum(arrived, soundFiles) / Math.max(sum(expected, soundFiles), 1)));
      // Once its bytes are in, the synth starts with the game.
      tell('sound', sound < 100 ? 'sound: loading … ' + sound + '%' : 'sound: starting …');
    }
  }

  // A file's bytes, counted as they arrive: read at once, whoever takes the
  // body and whenever. A length the server gives for bytes it compresses is
  // not that of what arrives; then the build's size stands.
  // Each file's last byte (or its failure), for the service worker, which
  // starts only once the page has them all: its copy then comes from the
  // browser's own cache, not a second time from the network.
  const wholes = [];
  function counted(response, file) {
    if (!response.headers.get('Content-Encoding') && response.headers.get('Content-Length')) {
      expected.set(file, Number(response.headers.get('Content-Length')));
    }
    const reader = response.body.getReader();
    let whole;
    wholes.push(new Promise(resolve => { whole = resolve; }));
    const body = new ReadableStream({
      async start(controller) {
        try {
          for (;;) {
            const { done, value } = await reader.read();
            if (done) {
              break;
            }
            arrived.set(file, arrived.get(file) + value.byteLength);
            showProgress();
            controller.enqueue(value);
          }
          controller.close();
        } catch (error) {
          controller.error(error);
        }
        whole();
        expected.set(file, arrived.get(file));
        showProgress();
      },
    });
    return new Response(body, { status: response.status, statusText: response.statusText,
                                headers: response.headers });
  }

  function fetchCounted(file) {
    arrived.set(file, 0);
    expected.set(file, sizes[file] || 0);
    return fetch(versioned(file)).then(response => {
      if (!response.ok) {
        throw new Error(file + ': ' + response.status + ' ' + response.statusText);
      }
      return counted(response, file);
    }).catch(error => {
      expected.set(file, arrived.get(file));
      showProgress();
      throw error;
    });
  }

  // Opened as a file, the page can fetch nothing: the page has said how to
  // serve its folder (index.html).
  if (location.protocol === 'file:') {
    failed = true;
    return;
  }

  // An asset the server does not have is left out: the game then goes on
  // without it, as it does without a file on the desktop, and logs it.
  function fetchAsset(name) {
    return fetchCounted('data/' + name)
      .then(response => response.arrayBuffer())
      .catch(() => null)
      .then(bytes => ({ name, bytes }));
  }
  const assets = Promise.all(assetFiles.map(fetchAsset));

  // The soundfont loads beside everything else. The game takes it from
  // Module.soundFontReady, a promise of its bytes; once it has arrived (or
  // failed), the page also calls Module.soundFontArrived(bytes, why) if the
  // game has put such a function there, so a game that started without it
  // hears when it comes.
  const soundFont = fetchCounted(soundFontFile).then(response => response.arrayBuffer());
  soundFont.catch(error => soundOff('the soundfont could not be loaded (' + (error.message || error) + ')'));

  function soundOff(why) {
    soundReady = true;
    tell('sound', '');
    tell('sound-off', 'Sound off: ' + why + '.');
  }

  // A script, fetched (and counted) now, run once `after` has run: the
  // synth's two in order, and the game's, each beside the others.
  function loadScript(file, after) {
    const text = fetchCounted(file).then(response => response.blob());
    return Promise.all([text, after]).then(([blob]) => new Promise((ran, failedToRun) => {
      const script = document.createElement('script');
      script.src = URL.createObjectURL(blob);
      script.onload = () => {
        URL.revokeObjectURL(script.src);
        ran();
      };
      script.onerror = () => failedToRun(new Error(file + ' could not be run'));
      document.body.appendChild(script);
    }));
  }

  // FluidSynth's build reports the file functions it has no use for in the
  // browser as stubs, as errors, when a soundfont loads from memory; all
  // else it says goes to the console.
  // Its WebAssembly, fetched beside its script (and counted), compiles as it
  // comes.
  const synthCode = fetchCounted('libfluidsynth.wasm');
  synthCode.catch(() => {});
  window.Module = {
    printErr: line => {
      if (!/^fluidsynth: error: function \w+ is a stub\b/.test(line)) {
        console.error(line);
      }
    },
    instantiateWasm: (imports, receive) => {
      synthCode
        .then(response => WebAssembly.instantiateStreaming(response, imports))
        .then(result => receive(result.instance, result.module))
        .catch(error => soundOff('the synth could not be loaded (' + (error.message || error) + ')'));
      return {};
    },
  };
  const synthScripts = loadScript('js-synthesizer.js', loadScript('libfluidsynth.js', null));
  synthScripts.catch(error => soundOff('the synth could not be loaded (' + error.message + ')'));

  // The sound switch: the synth's sound goes to the speakers or is dropped
  // (the tune plays on unheard, and is heard again from where it has got
  // to). The one setting the page keeps between visits.
  let soundOn = true;
  try {
    soundOn = localStorage.getItem('moonline-sound') !== 'off';
  } catch (error) {
    // No storage for the page (a private window may refuse it): on, and kept for the visit only.
  }
  function showSound() {
    soundButton.textContent = soundOn ? 'Sound on' : 'Sound off';
    soundButton.setAttribute('aria-pressed', String(soundOn));
    soundButton.title = (soundOn ? 'Turn the sound off' : 'Turn the sound on') + ' (M)';
  }
  function switchSound() {
    soundOn = !soundOn;
    try {
      localStorage.setItem('moonline-sound', soundOn ? 'on' : 'off');
    } catch (error) {
      // kept for this visit only
    }
    showSound();
  }
  showSound();
  soundSwitch.hidden = false;
  // A click leaves the keys where they were, with the game if it had them.
  soundButton.addEventListener('mousedown', event => event.preventDefault());
  soundButton.addEventListener('click', switchSound);
  window.addEventListener('keydown', event => {
    if ((event.key === 'm' || event.key === 'M') && !event.repeat && !event.ctrlKey && !event.altKey &&
        !event.metaKey && !soundSwitch.hidden) {
      switchSound();
    }
  }, { capture: true });

  const synthLibrary = {
    waitForReady: () => synthScripts.then(() => window.JSSynth.waitForReady()),
    get Synthesizer() {
      return class extends window.JSSynth.Synthesizer {
        render(outputs) {
          super.render(outputs);
          if (!soundOn) {
            for (const channel of outputs) {
              channel.fill(0);
            }
          }
        }
      };
    },
  };

  // The game's code, fetched from the start, streams into the compiler once
  // the game's script asks for it.
  const gameCode = fetchCounted('moonline.wasm');
  gameCode.catch(() => {});
  function instantiateGame(imports, receive) {
    gameCode
      .then(response => WebAssembly.instantiateStreaming(response, imports))
      .then(result => receive(result.instance, result.module))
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
    const replay = game.moonlineReplay;
    let match;
    if (replay && /^replay: playing \d+ games in \d+ frames/.test(line)) {
      tell('replay', 'Watching the replay ' + replay.name + ': the keyboard takes over at its end.');
    } else if (replay && /^replay: the file's \d+ frames are over; the keyboard takes over$/.test(line)) {
      tell('replay', 'The replay ' + replay.name + ' is over: the keys are yours again.');
    } else if ((match = /^replay: game (\d+) ended at frame (\d+) with (\w+), the file says (\d+) with (\w+)$/.exec(line))) {
      tell('replay-differs', 'Game ' + match[1] + ' ended otherwise than the replay says: at frame ' + match[2] +
           ' with ' + match[3] + ', where the replay has frame ' + match[4] + ' with ' + match[5] + '.');
    } else if (/^image data\/Item\.png: /.test(line)) {
      // The end of start-up: the game draws its first frame now.
      loading.hidden = true;
    } else if ((match = /^soundfont (.*): loaded into the page's synth$/.exec(line))) {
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
    hideControls();
    if (game.moonlineAnotherTab) {
      say('Moonline already runs in another tab of this browser: play it there, or close it and reload this page.');
      showOnCanvas('Moonline already runs in another tab.');
    } else if (code !== 0) {
      say('Moonline could not start; the browser\'s console says why.');
      showOnCanvas('Moonline could not start.');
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

  // The game's module. Module.moonlineReplay, while the player watches a
  // replay, is the file's { name }. The page's address takes the desktop
  // game's --wait-after-drawing as ?wait-after-drawing: each frame's wait
  // after its drawing, as the game once did.
  const game = {
    canvas,
    moonlineWaitAfterDrawing: new URLSearchParams(location.search).has('wait-after-drawing') ? 'yes' : '',
    instantiateWasm: instantiateGame,
    moonlineSynthLibrary: synthLibrary,
    soundFontReady: soundFont,
    moonlineSoundFont: soundFont,
    moonlineSoundFontName: soundFontFile,
    moonlineLogLine: logLine,
    moonlineReplayRefused: why => tell('replay', 'The replay ' + game.moonlineReplay.name +
                                       ' could not be watched (' + why + ').'),
    preRun: [loadAssets],
    onRuntimeInitialized: () => {
      gameRunning = true;
      replays.hidden = false;
      replaysTold.hidden = false;
      showActivity();
      showProgress();
    },
    onAbort: what => fail('the game stopped', String(what || 'an error')),
    onExit: code => ended(game, code),
  };
  soundFont.then(bytes => game.soundFontArrived && game.soundFontArrived(bytes, ''),
                 error => game.soundFontArrived && game.soundFontArrived(null, String(error.message || error)));

  if (typeof WebAssembly !== 'object') {
    fail('this browser runs no WebAssembly', 'a current Chrome, Firefox or Safari does');
    return;
  }
  loadScript('moonline.js', null).then(() => createMoonline(game))
    .catch(error => fail('the game (moonline.js)', error.message || String(error)));
  showProgress();

  // -- replays ------------------------------------------------------------------

  // Save replay: the visit's games so far, key by key, as the desktop game's
  // --record writes them (the README gives the file's layout).
  function replayFileName(now) {
    const two = n => String(n).padStart(2, '0');
    return 'moonline-' + now.getFullYear() + '-' + two(now.getMonth() + 1) + '-' + two(now.getDate()) + '-' +
           two(now.getHours()) + two(now.getMinutes()) + two(now.getSeconds()) + '.rpl';
  }

  // "1 game", "12,345 frames".
  function counting(count, what) {
    return count.toLocaleString('en-US') + ' ' + what + (count === 1 ? '' : 's');
  }

  // The file goes to the browser's downloads, and the note says what it
  // holds.
  function saveReplay() {
    if (!gameRunning) {
      return;
    }
    let made = null;
    game.moonlineReplayMade = (bytes, games, frames) => {
      made = { bytes, games, frames };
    };
    game._moonline_save_session_replay();
    if (!made) {
      return;
    }
    const name = replayFileName(new Date());
    const link = document.createElement('a');
    link.href = URL.createObjectURL(new Blob([made.bytes], { type: 'application/octet-stream' }));
    link.download = name;
    document.body.appendChild(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(link.href), 60000);
    tell('replay', 'Saved ' + name + ': ' + counting(made.games, 'game') + ', ' + counting(made.frames, 'frame') + '.');
  }

  // Watch replay: a file the player chooses, asked of the game first, so
  // that a file it cannot play leaves the game as it was. One it can ends
  // the game under way (as its close box would), and the game starts again
  // from its first frame with the file's keys.
  const chosenPath = '/chosen.rpl';
  const replayPath = '/replay.rpl';
  const mostReplayBytes = 64 * 1024 * 1024;  // as the game's own reader takes
  function watchReplay(name, bytes) {
    if (!gameRunning) {
      return;
    }
    game.FS.writeFile(chosenPath, bytes);
    game.moonlineChosenReplay = chosenPath;
    const playable = game._moonline_replay_playable();
    if (!playable) {
      game.FS.unlink(chosenPath);
      tell('replay', 'The file ' + name + ' is not a replay Moonline can play (' + game.moonlineReplayRefusal + ').');
      return;
    }
    game.FS.rename(chosenPath, replayPath);
    tell('replay', 'Starting the replay ' + name + ' …');
    tell('replay-differs', '');
    game.moonlineReplay = { name };
    game.moonlineReplayPath = replayPath;
    game.moonlineEndAsked = 'the page, to watch the replay ' + name;
  }

  saveReplayButton.addEventListener('mousedown', event => event.preventDefault());
  saveReplayButton.addEventListener('click', saveReplay);
  watchReplayButton.addEventListener('mousedown', event => event.preventDefault());
  watchReplayButton.addEventListener('click', () => replayFile.click());
  // Back to the game, at the top of the page, with what the page says of
  // the file under it.
  function showTheGame() {
    canvas.focus({ preventScroll: true });
    window.scrollTo(0, 0);
  }
  replayFile.addEventListener('change', () => {
    const file = replayFile.files[0];
    replayFile.value = '';
    if (!file) {
      showTheGame();
      return;
    }
    if (file.size > mostReplayBytes) {
      tell('replay', 'The file ' + file.name + ' is not a replay Moonline can play (too large for a replay).');
      showTheGame();
      return;
    }
    file.arrayBuffer().then(buffer => watchReplay(file.name, new Uint8Array(buffer)),
                            error => tell('replay', 'The file ' + file.name + ' could not be read (' +
                                          (error.message || error) + ').'))
      .then(showTheGame);
  });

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
    const sdl = game.SDL2;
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

  // Once everything has loaded, to its last byte, the service worker keeps
  // a copy of the site, so the next visit loads from it, with the network
  // or without. It is
  // asked about a new build then too: a new worker keeps the new build's
  // files for the visit after, and takes over once it has them all.
  if ('serviceWorker' in navigator && build) {
    Promise.allSettled([assets, soundFont, synthScripts, gameCode, synthCode])
      .then(() => Promise.all(wholes))
      .then(() => {
        if (!failed) {
          navigator.serviceWorker.register('sw.js').then(worker => worker.update()).catch(() => {});
        }
      });
  }
})();
