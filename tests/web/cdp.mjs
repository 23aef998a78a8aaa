// A small client of the DevTools protocol for Debian's chromium, over the
// browser's debugging pipe (--remote-debugging-pipe: JSON messages ended by
// a NUL byte on descriptors 3 and 4), so it needs nothing but node.
import {spawn} from 'node:child_process';
import {mkdtempSync, rmSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {join} from 'node:path';

export const CHROMIUM = process.env.SMO_CHROMIUM || '/usr/bin/chromium';

export class Browser {
  static async launch() {
    const profile = mkdtempSync(join(tmpdir(), 'smo-web-profile-'));
    const args = [
      '--headless', '--disable-gpu', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync', '--mute-audio', '--autoplay-policy=no-user-gesture-required',
      `--user-data-dir=${profile}`, '--remote-debugging-pipe', '--window-size=1400,1000',
    ];
    // The browser's sandbox cannot start for root; only then is it left out.
    if (process.geteuid && process.geteuid() === 0) args.push('--no-sandbox');
    args.push('about:blank');
    // In a process group of its own, so that closing ends the browser's
    // helper processes too (they hold the pipes and write to the profile).
    const child = spawn(CHROMIUM, args, {stdio: ['ignore', 'ignore', 'pipe', 'pipe', 'pipe'], detached: true});
    const browser = new Browser(child, profile);
    await browser.ready;
    return browser;
  }

  constructor(child, profile) {
    this.child = child;
    this.profile = profile;
    this.nextId = 1;
    this.pending = new Map();
    this.listeners = [];
    this.stderr = '';
    let buffered = Buffer.alloc(0);
    child.stderr.on('data', (d) => { this.stderr = (this.stderr + d).slice(-4000); });
    child.stdio[4].on('data', (chunk) => {
      buffered = Buffer.concat([buffered, chunk]);
      let end;
      while ((end = buffered.indexOf(0)) >= 0) {
        const message = JSON.parse(buffered.subarray(0, end).toString('utf8'));
        buffered = buffered.subarray(end + 1);
        this.dispatch(message);
      }
    });
    this.exited = new Promise((resolve) => child.on('exit', resolve));
    this.ready = new Promise((resolve, reject) => {
      child.on('error', reject);
      this.exited.then((code) => reject(new Error(`chromium ended (status ${code}): ${this.stderr}`)));
      this.send('Browser.getVersion').then(resolve, reject);
    });
  }

  dispatch(message) {
    if (message.id !== undefined) {
      const waiter = this.pending.get(message.id);
      if (!waiter) return;
      this.pending.delete(message.id);
      if (message.error) waiter.reject(new Error(`${waiter.method}: ${message.error.message}`));
      else waiter.resolve(message.result);
      return;
    }
    for (const listener of this.listeners) listener(message);
  }

  send(method, params = {}, sessionId = undefined) {
    const id = this.nextId++;
    const message = {id, method, params};
    if (sessionId) message.sessionId = sessionId;
    return new Promise((resolve, reject) => {
      this.pending.set(id, {resolve, reject, method});
      this.child.stdio[3].write(JSON.stringify(message) + '\0');
    });
  }

  on(listener) { this.listeners.push(listener); }

  async newPage() {
    const {targetId} = await this.send('Target.createTarget', {url: 'about:blank'});
    const {sessionId} = await this.send('Target.attachToTarget', {targetId, flatten: true});
    const page = new Page(this, sessionId);
    await page.send('Page.enable');
    await page.send('Runtime.enable');
    await page.send('Network.enable');
    return page;
  }

  async close() {
    try {
      await Promise.race([this.send('Browser.close'), new Promise((r) => setTimeout(r, 5000))]);
    } catch (e) {
      // already gone
    }
    await Promise.race([this.exited, new Promise((r) => setTimeout(r, 5000))]);
    try {
      process.kill(-this.child.pid, 'SIGKILL');  // the group the browser leads: what is left of it
    } catch (e) {
      // the whole group has ended
    }
    for (const stream of [this.child.stdio[3], this.child.stdio[4], this.child.stderr]) stream.destroy();
    await this.exited;
    rmSync(this.profile, {recursive: true, force: true, maxRetries: 20, retryDelay: 100});
  }
}

export class Page {
  constructor(browser, sessionId) {
    this.browser = browser;
    this.sessionId = sessionId;
    this.requests = [];   // every URL the page asked for
    this.console = [];    // what the page wrote to its console, and its errors
    browser.on((m) => {
      if (m.sessionId !== sessionId) return;
      if (m.method === 'Network.requestWillBeSent') this.requests.push(m.params.request.url);
      if (m.method === 'Runtime.consoleAPICalled') {
        this.console.push(m.params.args.map((a) => a.value ?? a.description).join(' '));
      }
      if (m.method === 'Runtime.exceptionThrown') this.console.push('exception: ' + m.params.exceptionDetails.text +
        ' ' + (m.params.exceptionDetails.exception?.description ?? ''));
      if (m.method === 'Page.loadEventFired' && this.onLoad) this.onLoad();
    });
  }

  send(method, params = {}) { return this.browser.send(method, params, this.sessionId); }

  async goto(url) {
    const loaded = new Promise((resolve) => { this.onLoad = resolve; });
    await this.send('Page.navigate', {url});
    await loaded;
  }

  async reload() {
    const loaded = new Promise((resolve) => { this.onLoad = resolve; });
    await this.send('Page.reload', {ignoreCache: true});
    await loaded;
  }

  // The value of a JavaScript expression in the page (promises awaited).
  async evaluate(expression) {
    const result = await this.send('Runtime.evaluate', {expression, awaitPromise: true, returnByValue: true});
    if (result.exceptionDetails) {
      throw new Error(`in the page: ${result.exceptionDetails.exception?.description ?? result.exceptionDetails.text}`);
    }
    return result.result.value;
  }

  // A key pressed and released as the keyboard sends it: `key` and `code`
  // as in KeyboardEvent, `text` what it types (none for a control key).
  async press({key, code, text, keyCode = 0, modifiers = 0}) {
    const common = {key, code, windowsVirtualKeyCode: keyCode, nativeVirtualKeyCode: keyCode, modifiers};
    await this.send('Input.dispatchKeyEvent', {type: text ? 'keyDown' : 'rawKeyDown', text, unmodifiedText: text, ...common});
    await this.send('Input.dispatchKeyEvent', {type: 'keyUp', ...common});
  }
}
