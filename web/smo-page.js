// The page's half of the web backend (src/platform/web_backend.cpp), built
// into smo.js ahead of the program: the canvas, the keyboard, the speaker
// through WebAudio, the clock, and the files in the browser's storage.
//
// Page parameters: clock=HH:MM:SS.CC stands the clock at that time of day
// (every realization then draws the same numbers, as with smo-batch
// --clock); model=textbook runs the textbook model.

var smoParams = new URLSearchParams(typeof location != 'undefined' ? location.search : '');
if (!Module['arguments']) {
  Module['arguments'] = smoParams.get('model') ? ['--model', smoParams.get('model')] : [];
}

// The folder in the browser's storage where the program keeps its files.
var SMO_FOLDER = '/smo';
var SMO_FILES = ['laststat.rez', 'fileout.dat'];
// 1134 bytes: the results record of laststat.rez.
var SMO_RESULTS_SIZE = 1134;

Module['smoPage'] = (function () {
  var canvas = null, context = null, image = null, pixels32 = null;
  var palette32 = null;
  var audio = null, oscillator = null, gain = null;
  var toneLog = [];  // [frequency, start ms, end ms] as the page sounded them

  function element(id) { return typeof document != 'undefined' ? document.getElementById(id) : null; }

  function status(text) {
    var line = element('status');
    if (line) line.textContent = text;
  }

  // The largest whole scale at which the 640×480 screen fits beside the help.
  function fitCanvas() {
    if (!canvas) return;
    var help = element('help');
    var room = window.innerWidth - (help && help.offsetWidth < window.innerWidth / 2 ? help.offsetWidth : 0) - 32;
    var scale = Math.max(1, Math.floor(Math.min(room / 640, (window.innerHeight - 16) / 480)));
    canvas.style.width = 640 * scale + 'px';
    canvas.style.height = 480 * scale + 'px';
  }

  function open() {
    canvas = element('screen');
    if (!canvas) return;
    context = canvas.getContext('2d', {alpha: false});
    image = context.createImageData(640, 480);
    pixels32 = new Uint32Array(image.data.buffer);
    fitCanvas();
    window.addEventListener('resize', fitCanvas);
  }

  function close() {}

  function present(pixels, palette) {
    if (!context) return;
    if (!palette32) {
      // Each colour as the canvas's RGBA bytes in one little-endian word.
      palette32 = new Uint32Array(16);
      for (var c = 0; c < 16; ++c) {
        var r = HEAPU8[palette + 3 * c], g = HEAPU8[palette + 3 * c + 1], b = HEAPU8[palette + 3 * c + 2];
        palette32[c] = (0xff000000 | (b << 16) | (g << 8) | r) >>> 0;
      }
    }
    var from = HEAPU8.subarray(pixels, pixels + 640 * 480);
    for (var i = 0; i < 640 * 480; ++i) pixels32[i] = palette32[from[i] & 15];
    context.putImageData(image, 0, 0);
  }

  // The speaker: a square wave at the tone's frequency; 0 silences it.
  function sound(hz) {
    var now = performance.now();
    if (toneLog.length && toneLog[toneLog.length - 1][2] === null) toneLog[toneLog.length - 1][2] = now;
    if (hz) toneLog.push([hz, now, null]);
    try {
      if (!audio) {
        if (!hz || typeof AudioContext == 'undefined') return;
        audio = new AudioContext();
        gain = audio.createGain();
        gain.gain.value = 0.1;
        gain.connect(audio.destination);
      }
      if (oscillator) {
        oscillator.stop();
        oscillator.disconnect();
        oscillator = null;
      }
      if (hz) {
        oscillator = audio.createOscillator();
        oscillator.type = 'square';
        oscillator.frequency.value = hz;
        oscillator.connect(gain);
        oscillator.start();
      }
    } catch (e) {
      // A browser without sound keeps the program's timing all the same.
    }
  }

  // The local time of day in hundredths of a second.
  function timeOfDay() {
    var d = new Date();
    return ((d.getHours() * 60 + d.getMinutes()) * 60 + d.getSeconds()) * 100 + Math.floor(d.getMilliseconds() / 10);
  }

  // ---- The keyboard ----------------------------------------------------
  // PC scan codes of the extended keys, given after a 0.
  var extendedKeys = {
    ArrowUp: 72, ArrowDown: 80, ArrowLeft: 75, ArrowRight: 77, Home: 71, End: 79, PageUp: 73, PageDown: 81,
    Insert: 82, Delete: 83, F1: 59, F2: 60, F3: 61, F4: 62, F5: 63, F6: 64, F7: 65, F8: 66, F9: 67, F10: 68
  };
  // What a key types in the Latin layout without Shift, by its place on the
  // keyboard (the event's code); 0 for the keys without a character.
  var latinByPlace = {
    Space: ' ', Minus: '-', Equal: '=', BracketLeft: '[', BracketRight: ']', Backslash: '\\', Semicolon: ';',
    Quote: "'", Backquote: '`', Comma: ',', Period: '.', Slash: '/'
  };
  function latinKeyOf(code) {
    var m = /^Key([A-Z])$/.exec(code);
    if (m) return m[1].toLowerCase().charCodeAt(0);
    m = /^Digit([0-9])$/.exec(code);
    if (m) return m[1].charCodeAt(0);
    return latinByPlace[code] ? latinByPlace[code].charCodeAt(0) : 0;
  }

  function toggleFullScreen() {
    if (!canvas) return;
    if (document.fullscreenElement) document.exitFullscreen();
    else if (canvas.requestFullscreen) canvas.requestFullscreen();
  }

  function key(code, latin) { Module['_smo_web_key'](code, latin || 0); }

  function onKeyDown(e) {
    if (!Module['calledRun'] || e.ctrlKey || e.metaKey) return;
    var k = e.key;
    if (k === 'Enter') {
      if (e.altKey) { if (!e.repeat) toggleFullScreen(); } else key(13);
    } else if (k === 'F11') {
      if (!e.repeat) toggleFullScreen();
    } else if (k === 'Escape') {
      key(27);
    } else if (k === 'Backspace') {
      key(8);
    } else if (k === 'Tab') {
      key(9);
    } else if (extendedKeys[k]) {
      key(0);
      key(extendedKeys[k]);
    } else if (k.length >= 1 && k.codePointAt(0) >= 32 && String.fromCodePoint(k.codePointAt(0)) === k && !e.altKey) {
      Module['_smo_web_char'](k.codePointAt(0), latinKeyOf(e.code));
    } else {
      return;
    }
    e.preventDefault();
  }

  // ---- The files -------------------------------------------------------
  var syncing = false, syncAgain = false, lastSeen = '', waiters = [];

  function filesState() {
    var parts = [];
    SMO_FILES.forEach(function (name) {
      try {
        var st = FS.stat(SMO_FOLDER + '/' + name);
        parts.push(name + ':' + st.size + ':' + st.mtime.getTime());
      } catch (e) {
        parts.push(name + ':-');
      }
    });
    return parts.join(' ');
  }

  // Stores the folder in the browser's storage; the promise is kept when it
  // holds what the folder holds now.
  function syncFiles() {
    return new Promise(function (resolve) {
      waiters.push(resolve);
      if (syncing) { syncAgain = true; return; }
      (function run() {
        syncing = true;
        var state = filesState();
        var done = waiters;
        waiters = [];
        FS.syncfs(false, function (err) {
          syncing = false;
          if (err) status('Файлы не сохранены в браузере / the files could not be stored: ' + err);
          else lastSeen = state;
          done.forEach(function (w) { w(!err); });
          if (syncAgain) { syncAgain = false; run(); }
        });
      })();
    });
  }

  function syncIfChanged() {
    if (Module['calledRun'] && !syncing && filesState() !== lastSeen) syncFiles();
  }

  function download(name) {
    var bytes;
    try {
      bytes = FS.readFile(SMO_FOLDER + '/' + name);
    } catch (e) {
      status(name + ': файла ещё нет / there is no such file yet');
      return;
    }
    var url = URL.createObjectURL(new Blob([bytes], {type: 'application/octet-stream'}));
    var a = document.createElement('a');
    a.href = url;
    a.download = name;
    document.body.appendChild(a);
    a.click();
    a.remove();
    setTimeout(function () { URL.revokeObjectURL(url); }, 1000);
  }

  // A laststat.rez from disk replaces the one in storage, for the results
  // view ("Результаты" in the menu). A file of another size is refused and
  // the stored one kept.
  function openResults(file) {
    var reader = new FileReader();
    reader.onload = function () {
      var bytes = new Uint8Array(reader.result);
      if (bytes.length !== SMO_RESULTS_SIZE) {
        status(file.name + ': это не laststat.rez (' + bytes.length + ' байт, а не ' + SMO_RESULTS_SIZE +
               ') / not a results file; the stored results are kept');
        return;
      }
      FS.writeFile(SMO_FOLDER + '/laststat.rez', bytes);
      syncFiles();
      status(file.name + ' загружен: выберите в меню просмотр результатов / loaded: choose the results in the menu');
    };
    reader.onerror = function () { status(file.name + ': не удалось прочитать / could not be read'); };
    reader.readAsArrayBuffer(file);
  }

  function connectPage() {
    if (typeof document == 'undefined') return;
    window.addEventListener('keydown', onKeyDown);
    var b;
    if ((b = element('download-laststat'))) b.addEventListener('click', function () { download('laststat.rez'); });
    if ((b = element('download-fileout'))) b.addEventListener('click', function () { download('fileout.dat'); });
    if ((b = element('open-laststat'))) {
      b.addEventListener('change', function () {
        if (b.files.length) openResults(b.files[0]);
        b.value = '';
      });
    }
    setInterval(syncIfChanged, 500);
    window.addEventListener('pagehide', syncIfChanged);
  }

  // Gives the browser the turn and calls `resume` once its pending tasks
  // (keys, painting, storing) have run.
  var turnChannel = typeof MessageChannel != 'undefined' ? new MessageChannel() : null;
  var resumeTurn = null;
  if (turnChannel) {
    turnChannel.port1.onmessage = function () {
      var resume = resumeTurn;
      resumeTurn = null;
      if (resume) resume();
    };
  }
  function yieldTurn(resume) {
    if (!turnChannel) {
      setTimeout(resume, 0);
      return;
    }
    resumeTurn = resume;
    turnChannel.port2.postMessage(0);
  }

  // A file of the folder as base64, or null when it is not there (for the
  // page's tests).
  function fileBase64(name) {
    try {
      var bytes = FS.readFile(SMO_FOLDER + '/' + name);
      var text = '';
      for (var i = 0; i < bytes.length; ++i) text += String.fromCharCode(bytes[i]);
      return btoa(text);
    } catch (e) {
      return null;
    }
  }

  return {
    open: open, close: close, present: present, sound: sound, timeOfDay: timeOfDay,
    status: status, syncFiles: syncFiles, yieldTurn: yieldTurn, connectPage: connectPage, toneLog: toneLog, fileBase64: fileBase64
  };
})();

// The folder in the browser's storage is mounted and read before the
// program starts.
Module['preRun'] = (Module['preRun'] || []).concat([function () {
  FS.mkdir(SMO_FOLDER);
  FS.mount(IDBFS, {}, SMO_FOLDER);
  addRunDependency('smo-files');
  FS.syncfs(true, function (err) {
    if (err) Module['smoPage'].status('Хранилище браузера недоступно / the browser storage cannot be read: ' + err);
    removeRunDependency('smo-files');
  });
}]);

Module['onRuntimeInitialized'] = function () {
  var clock = /^(\d{1,2}):(\d{2}):(\d{2})\.(\d{2})$/.exec(smoParams.get('clock') || '');
  if (clock) Module['_smo_web_fix_clock'](+clock[1], +clock[2], +clock[3], +clock[4]);
  else if (smoParams.get('clock')) Module['smoPage'].status('clock=' + smoParams.get('clock') + ': нужно ЧЧ:ММ:СС.СС / expected HH:MM:SS.CC; the clock runs');
  Module['smoPage'].connectPage();
};

// The program's lines (a fatal error's report) go to the status line, and
// to the page's own print when it has one.
Module['smoOutput'] = [];
['print', 'printErr'].forEach(function (name) {
  var pagePrint = Module[name];
  Module[name] = function (text) {
    Module['smoOutput'].push(text);
    Module['smoPage'].status(text);
    if (pagePrint) pagePrint(text);
  };
});
Module['onExit'] = function (code) {
  Module['smoExitStatus'] = code;
  Module['smoPage'].syncFiles().then(function () {
    if (code === 0) Module['smoPage'].status('Программа завершена. Обновите страницу, чтобы начать снова / the program has ended; reload the page to start again');
  });
};
