// The realization's speed in the browser against the native program on the
// same machine: serves build-web/bench/ on a local port, opens bench.html in
// Debian's headless chromium (through tests/web/cdp.mjs) and prints the
// events per second it measures, through the headless backend and live on
// the page; with a native realization_bench given, runs it too and prints
// the ratios to its live-display figure.
//
//   node bench/web/web_bench.mjs [BENCH_DIR [EVENTS [REALIZATION_BENCH [ROUNDS]]]]
import {execFileSync} from 'node:child_process';
import {existsSync, readFileSync} from 'node:fs';
import {createServer} from 'node:http';
import {extname, join} from 'node:path';
import {Browser} from '../../tests/web/cdp.mjs';

const dir = process.argv[2] || 'build-web/bench';
const events = process.argv[3] || '20000000';
const nativeBench = process.argv[4];
const rounds = process.argv[5] || '5';
const TYPES = {'.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.wasm': 'application/wasm'};

const server = createServer((req, res) => {
  const file = join(dir, new URL(req.url, 'http://x').pathname.replace(/^\/+/, ''));
  if (!existsSync(file)) {
    res.writeHead(404);
    res.end();
    return;
  }
  res.writeHead(200, {'Content-Type': TYPES[extname(file)] || 'application/octet-stream'});
  res.end(readFileSync(file));
});
await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
const browser = await Browser.launch();
let result;
try {
  const page = await browser.newPage();
  await page.goto(`http://127.0.0.1:${server.address().port}/bench.html?events=${events}&rounds=${rounds}`);
  while (!(result = await page.evaluate('window.smoBenchResult || null'))) await new Promise((r) => setTimeout(r, 200));
} finally {
  await browser.close();
  server.closeAllConnections();
  server.close();
}
console.log(`browser, ${events} events at device rate 100, median of ${rounds} rounds: headless backend ${result.headless} events/s, ` +
            `page (web backend, live) ${result.page} events/s`);
if (nativeBench) {
  const out = execFileSync(nativeBench, [events, rounds], {encoding: 'utf8'});
  const live = /runRealization, live display\s+\d+\s+[\d.]+\s+(\d+)/.exec(out.split('device rate 200')[0]);
  const native = +live[1];
  console.log(`native realization_bench, live display: ${native} events/s`);
  console.log(`ratio to native: headless backend ${(result.headless / native).toFixed(3)}, ` +
              `page ${(result.page / native).toFixed(3)}`);
}
