// The program in a real browser: the site of scripts/build-web served from
// a folder of a local server, driven in Debian's headless chromium with key
// events as a keyboard sends them, and checked against the desktop program
// on the headless backend (web_reference: the frame at every key read, the
// files) and against smo-batch --clock.
//
//   node --test web_test.mjs   with SMO_WEB_SITE, SMO_WEB_REFERENCE and
//                              SMO_BATCH naming the site, web_reference and
//                              smo-batch
//
import {after, before, test} from 'node:test';
import assert from 'node:assert/strict';
import {execFileSync} from 'node:child_process';
import {existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync} from 'node:fs';
import {createServer} from 'node:http';
import {tmpdir} from 'node:os';
import {dirname, extname, join, normalize} from 'node:path';
import {fileURLToPath} from 'node:url';
import {Browser, CHROMIUM} from './cdp.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const site = process.env.SMO_WEB_SITE;
const referenceTool = process.env.SMO_WEB_REFERENCE;
const smoBatch = process.env.SMO_BATCH;
const CLOCK = '12:34:56.78';
// A hang guard for each wait on the page: far beyond what any step takes.
const GUARD_MS = +(process.env.SMO_WEB_GUARD_MS || 300000);

// The palette, read from the program's own table (src/platform/palette.h).
const palette = [...readFileSync(join(here, '../../src/platform/palette.h'), 'utf8')
  .matchAll(/\{0x([0-9A-F]{2}), 0x([0-9A-F]{2}), 0x([0-9A-F]{2})\}/gi)]
  .map((m) => [parseInt(m[1], 16), parseInt(m[2], 16), parseInt(m[3], 16)]);

// ---- The keys, as the page's keyboard sends them --------------------------
// Each with the count of key codes the program reads for it (an arrow is an
// extended key: 0 and its scan code).
const KEYS = {
  enter: {key: 'Enter', code: 'Enter', text: '\r', keyCode: 13},
  esc: {key: 'Escape', code: 'Escape', keyCode: 27},
  backspace: {key: 'Backspace', code: 'Backspace', keyCode: 8},
  left: {key: 'ArrowLeft', code: 'ArrowLeft', keyCode: 37, codes: 2},
  right: {key: 'ArrowRight', code: 'ArrowRight', keyCode: 39, codes: 2},
  up: {key: 'ArrowUp', code: 'ArrowUp', keyCode: 38, codes: 2},
  down: {key: 'ArrowDown', code: 'ArrowDown', keyCode: 40, codes: 2},
};
function keyEvent(name) {
  if (KEYS[name]) return KEYS[name];
  if (/^[0-9]$/.test(name)) return {key: name, code: 'Digit' + name, text: name, keyCode: name.charCodeAt(0)};
  throw new Error('no such key in the test: ' + name);
}

// ---- The desktop program's frames and files ---------------------------------
// Runs web_reference with these keys in a fresh folder (or `folder`).
const temporaries = [];
function reference(keys, folder = undefined) {
  if (!folder) temporaries.push(folder = mkdtempSync(join(tmpdir(), 'smo-web-ref-')));
  execFileSync(referenceTool, [folder, CLOCK, ...keys]);
  const frame = (kind, n) => {
    const path = join(folder, `${kind}-${String(n).padStart(3, '0')}.bin`);
    return existsSync(path) ? readFileSync(path) : null;
  };
  return {folder, frame: (n) => frame('frame', n), tone: (n) => frame('tone', n)};
}

// ---- The site, served from /smo/ of a local server --------------------------
let server, base, served = [];
const TYPES = {'.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.wasm': 'application/wasm'};

let browser, page;
let skipReason = null;

before(async () => {
  if (!existsSync(CHROMIUM)) {
    skipReason = `${CHROMIUM} is not installed`;
    return;
  }
  server = createServer((req, res) => {
    served.push(req.url);
    const path = decodeURIComponent(new URL(req.url, 'http://x').pathname);
    const file = path === '/smo/' ? 'index.html' : path.startsWith('/smo/') ? path.slice(5) : null;
    const full = file && normalize(join(site, file));
    if (!full || !full.startsWith(normalize(site)) || !existsSync(full)) {
      res.writeHead(404);
      res.end();
      return;
    }
    res.writeHead(200, {'Content-Type': TYPES[extname(full)] || 'application/octet-stream', 'Cache-Control': 'no-store'});
    res.end(readFileSync(full));
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  base = `http://127.0.0.1:${server.address().port}/smo/`;
  try {
    browser = await Browser.launch();
  } catch (e) {
    skipReason = `chromium cannot run here (${String(e.message).split('\n')[0].slice(0, 200)})`;
    return;
  }
  page = await browser.newPage();
});

after(async () => {
  for (const folder of temporaries) rmSync(folder, {recursive: true, force: true});
  if (browser) await browser.close();
  if (server) {
    server.closeAllConnections();
    server.close();
  }
});

// ---- Looking at the page ------------------------------------------------------
async function waitsBegun() { return page.evaluate("Module.calledRun ? Module._smo_web_waits() : -1"); }
// The page's key reads are counted from this one on where the desktop
// program's run started later than the page's.
let readOffset = 0;

// The canvas as colour numbers (255 for a colour outside the palette).
async function canvasFrame() {
  const pixels = Buffer.from(await page.evaluate(`(() => {
    const d = document.getElementById('screen').getContext('2d').getImageData(0, 0, 640, 480).data;
    let s = '';
    for (let i = 0; i < d.length; i += 4) s += String.fromCharCode(d[i], d[i + 1], d[i + 2]);
    return btoa(s);
  })()`), 'base64');
  const index = new Map(palette.map(([r, g, b], c) => [(r << 16) | (g << 8) | b, c]));
  const frame = Buffer.alloc(640 * 480);
  for (let i = 0; i < frame.length; ++i) {
    const c = index.get((pixels[3 * i] << 16) | (pixels[3 * i + 1] << 8) | pixels[3 * i + 2]);
    frame[i] = c === undefined ? 255 : c;
  }
  return frame;
}

// Where two frames first differ, in rows from..to, or null.
function firstDifference(actual, expected, fromRow = 0, toRow = 479) {
  for (let i = fromRow * 640; i < (toRow + 1) * 640; ++i) {
    if (actual[i] !== expected[i]) return `(${i % 640}, ${Math.floor(i / 640)}): colour ${actual[i]}, expected ${expected[i]}`;
  }
  return null;
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Waits until the program has begun its `read`-th key read (counting from
// 0) and the canvas shows `expected` in rows from..to.
async function expectFrameAtRead(read, expected, what, fromRow = 0, toRow = 479) {
  assert.ok(expected, `the desktop program has no frame for ${what}`);
  const start = Date.now();
  let difference = 'not reached';
  for (;;) {
    const waits = (await waitsBegun()) - readOffset;
    if (waits > read + 1) assert.fail(`${what}: the program read past key ${read} (${waits} reads)`);
    if (waits === read + 1) {
      difference = firstDifference(await canvasFrame(), expected, fromRow, toRow);
      if (difference === null) return;
    }
    if (Date.now() - start > GUARD_MS) {
      assert.fail(`${what}: ${waits} key reads begun, waiting for read ${read + 1}; ` +
                  `first differing pixel ${difference}; page: ${page.console.slice(-5).join(' | ')}`);
    }
    await sleep(50);
  }
}

// Types `keys` on the page one at a time, each once the program waits for
// it with the desktop program's frame for that read on show; `read` is the
// first read's number. Gives the number of the read after the last key.
async function typeKeys(keys, ref, read, what) {
  for (const name of keys) {
    await expectFrameAtRead(read, ref.frame(read), `${what}, read ${read} (before ${name})`);
    const event = keyEvent(name);
    if (process.env.SMO_WEB_TRACE) console.error(`${what}: read ${read}, pressing ${name}`);
    await page.press(event);
    read += event.codes || 1;
  }
  return read;
}

async function openPage(query = `?clock=${CLOCK}`) {
  await page.goto(base + query);
  const start = Date.now();
  while ((await waitsBegun()) < 1) {
    if (Date.now() - start > GUARD_MS) assert.fail(`the program did not start: ${page.console.join(' | ')}`);
    await sleep(50);
  }
}

async function pageFile(name) {
  const text = await page.evaluate(`Module.smoPage.fileBase64(${JSON.stringify(name)})`);
  return text === null ? null : Buffer.from(text, 'base64');
}

async function tones() {
  return page.evaluate(`(() => {
    const n = Module._smo_web_tone_count(), at = Module._smo_web_tones() / 4, out = [];
    for (let i = 0; i < n; ++i) out.push([HEAPU32[at + 2 * i], HEAPU32[at + 2 * i + 1]]);
    return out;
  })()`);
}

// ---- The tests ------------------------------------------------------------------
// The sweep at the default parameters: "Начать моделирование", Enter to
// start, a key after each of the 11 realizations (device rates 20 ... 30),
// back at the menu; then "Просмотр результатов" and the six charts.
const SWEEP = ['right', 'enter', 'enter', ...Array(11).fill('enter')];
const RESULTS = ['right', 'right', 'enter', ...Array(6).fill('enter')];

test('the browser tests', async (t) => {
  // web_test.sh skips the test where chromium cannot run at all.
  if (skipReason) assert.fail(skipReason);

  await t.test('the main menu is the headless frame, pixel for pixel', async () => {
    const ref = reference([]);
    await openPage();
    await expectFrameAtRead(0, ref.frame(0), 'the main menu');
    assert.equal(await page.evaluate("document.getElementById('screen').width"), 640);
  });

  const sweepRef = reference([...SWEEP, ...RESULTS]);
  let read = 0;

  await t.test('a sweep with the clock fixed writes the files of smo-batch --clock, byte for byte', async () => {
    read = await typeKeys(SWEEP, sweepRef, read, 'the sweep');
    await expectFrameAtRead(read, sweepRef.frame(read), 'the menu after the sweep');
    const batch = mkdtempSync(join(tmpdir(), 'smo-web-batch-'));
    execFileSync(smoBatch, ['--clock', CLOCK, '--out', batch], {stdio: 'ignore'});
    for (const name of ['laststat.rez', 'fileout.dat']) {
      const expected = readFileSync(join(batch, name));
      const actual = await pageFile(name);
      assert.ok(actual, `${name} is not in the page's folder`);
      assert.ok(actual.equals(expected), `${name}: ${actual.length} bytes in the page, ${expected.length} from smo-batch; differ`);
      assert.ok(actual.equals(readFileSync(join(sweepRef.folder, name))), `${name} differs from the desktop program's`);
    }
    rmSync(batch, {recursive: true, force: true});
    // The closing tone of the last realization: 1000 Hz for 2 s.
    assert.deepEqual(await tones(), [[1000, 2000]]);
    const sounded = await page.evaluate('Module.smoPage.toneLog.map((t) => t[0])');
    assert.deepEqual(sounded, [1000], 'the page sounded the tone through WebAudio');
  });

  await t.test('the result charts are the headless ones, pixel for pixel', async () => {
    read = await typeKeys(RESULTS, sweepRef, read, 'the results');
    await expectFrameAtRead(read, sweepRef.frame(read), 'the menu after the charts');
  });

  await t.test('after a reload the results view shows the saved results', async () => {
    assert.ok(await page.evaluate('Module.smoPage.syncFiles()'), 'the files were stored');
    await openPage();
    // The desktop program started afresh in the sweep's folder.
    const ref = reference(RESULTS, sweepRef.folder);
    const end = await typeKeys(RESULTS, ref, 0, 'the results after a reload');
    await expectFrameAtRead(end, ref.frame(end), 'the menu after the charts');
  });

  await t.test('a laststat.rez opened from disk is what the results view shows; another file is refused', async () => {
    const stored = await pageFile('laststat.rez');
    const folder = mkdtempSync(join(tmpdir(), 'smo-web-open-'));
    temporaries.push(folder);
    const open = async (path) => {
      const {root} = await page.send('DOM.getDocument');
      const {nodeId} = await page.send('DOM.querySelector', {nodeId: root.nodeId, selector: '#open-laststat'});
      await page.send('DOM.setFileInputFiles', {nodeId, files: [path]});
    };
    const waitForStatus = async (pattern) => {
      const start = Date.now();
      let text = '';
      while (!pattern.test(text = await page.evaluate("document.getElementById('status').textContent"))) {
        if (Date.now() - start > GUARD_MS) assert.fail(`the status line says "${text}"`);
        await sleep(50);
      }
      return text;
    };
    // A file of another size: one line, and the stored results stay.
    writeFileSync(join(folder, 'notes.txt'), 'not a results file\n');
    await open(join(folder, 'notes.txt'));
    assert.match(await waitForStatus(/notes\.txt/), /1134/);
    assert.ok((await pageFile('laststat.rez')).equals(stored), 'the stored results were kept');
    // The results of another sweep: the page's results view shows them as
    // the desktop program does.
    execFileSync(smoBatch, ['--clock', '01:02:03.04', '--from', '20', '--to', '25', '--out', folder], {stdio: 'ignore'});
    await open(join(folder, 'laststat.rez'));
    await waitForStatus(/laststat\.rez .*загружен/);
    assert.ok((await pageFile('laststat.rez')).equals(readFileSync(join(folder, 'laststat.rez'))));
    const ref = reference(RESULTS, folder);
    readOffset = (await waitsBegun()) - 1;  // the menu's read, the desktop program's first
    const end = await typeKeys(RESULTS, ref, 0, 'the results opened from disk');
    await expectFrameAtRead(end, ref.frame(end), 'the menu after the charts');
    readOffset = 0;
  });

  await t.test('the N key stops the sweep in the Russian layout too, where it types т', async () => {
    // The desktop program answers the first realization's question with n.
    const ref = reference(['right', 'enter', 'enter', 'n']);
    await openPage();
    const at = await typeKeys(['right', 'enter', 'enter'], ref, 0, 'a sweep');
    await expectFrameAtRead(at, ref.frame(at), 'the question after the first realization');
    await page.press({key: 'т', code: 'KeyN', text: 'т', keyCode: 78});
    await expectFrameAtRead(at + 1, ref.frame(at + 1), 'the menu after the stopped sweep');
  });

  await t.test('Esc during a realization gives the early-exit screen and its tone', async () => {
    // One realization at device rate 200, which runs until it is stopped.
    const wipe = Array(6).fill('backspace');
    const setUp = ['enter', 'down', 'down', 'down', 'enter', ...wipe, '2', '0', '0', 'enter', 'down', 'down', 'enter',
                   ...wipe, '2', '0', '0', 'enter', 'esc', 'right', 'enter', 'enter'];
    const ref = reference([...setUp, 'esc@3000000']);
    await openPage();
    let at = await typeKeys(setUp, ref, 0, 'setting up a long realization');
    // The realization runs; its key read is the Esc's.
    await sleep(500);
    assert.equal(await waitsBegun(), at, 'the realization runs without waiting for a key');
    const tonesBefore = (await tones()).length;
    await page.press(keyEvent('esc'));
    const start = Date.now();
    while ((await tones()).length === tonesBefore) {
      if (Date.now() - start > GUARD_MS) assert.fail('no tone after Esc');
      await sleep(20);
    }
    assert.deepEqual((await tones()).slice(tonesBefore), [[500, 2000]]);
    // The message in the top band, as the desktop program shows it.
    const difference = firstDifference(await canvasFrame(), ref.tone(0), 0, 19);
    assert.equal(difference, null, `the early-exit message differs at ${difference}`);
    at += 1;  // the Esc's read
    await expectFrameAtRead(at, ref.frame(at), 'the menu after the early exit');
  });

  await t.test('the page asks for nothing outside its own folder', async () => {
    assert.ok(page.requests.length > 0);
    const outside = page.requests.filter((url) => !url.startsWith(base) && !url.startsWith('data:'));
    assert.deepEqual(outside, [], 'requests outside the site');
    assert.deepEqual(served.filter((url) => !url.startsWith('/smo/')), [], 'requests to the server outside /smo/');
  });
});
