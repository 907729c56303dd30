import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import { DEFAULT_URL, clientContext, launchBrowser, loadHtmlString, pageText, posted, startPageServer } from './harness.mjs';

const SCRIPT_SERVER_URL = 'https://saved.example:8443';

describe('desktop bridge script', () => {
  let browser;
  let server;
  let context;
  let page;

  before(async () => {
    browser = await launchBrowser();
    server = await startPageServer();
    context = await clientContext(browser, { scriptServerUrl: SCRIPT_SERVER_URL });
  });
  after(async () => {
    await browser?.close();
    await server?.close();
  });

  async function freshChatPage() {
    page = await context.newPage();
    await page.goto(server.origin + '/room/1');
    return page;
  }

  test('taviDesktop announces the client and its capabilities', async () => {
    const p = await freshChatPage();
    const values = await p.evaluate(() => {
      const d = window.taviDesktop;
      return {
        version: d.version,
        serverUrl: d.serverUrl,
        defaultUrl: d.defaultUrl,
        hasNativeCapture: d.hasNativeCapture,
        hasGlobalHotkeys: d.hasGlobalHotkeys,
        hasTray: d.hasTray,
      };
    });
    assert.deepEqual(values, {
      version: '0.5.0',
      serverUrl: server.origin,
      defaultUrl: DEFAULT_URL,
      hasNativeCapture: false,
      hasGlobalHotkeys: true,
      hasTray: true,
    });
    assert.deepEqual(await posted(p), [], 'the script itself posts nothing');
    await p.close();
  });

  test('serverUrl is the script server URL on a document loaded from an HTML string', async () => {
    const p = await context.newPage();
    await loadHtmlString(p, '<!doctype html><p>not a web page</p>');
    assert.equal(await p.evaluate(() => location.protocol), 'data:');
    assert.equal(await p.evaluate(() => window.taviDesktop.serverUrl), SCRIPT_SERVER_URL);
    await p.close();
  });

  test('each member posts its exact bridge message', async () => {
    const p = await freshChatPage();
    const cases = [
      ['checkUpdate()', 'update:check'],
      ['installUpdate()', 'update:install'],
      ['pickServer()', 'server:pick'],
      ['ready()', 'desktop:ready'],
      ['openExternal("https://example.org/a?b=1")', 'open:https://example.org/a?b=1'],
      ['openExternal(null)', 'open:'],
      ['openExternal()', 'open:'],
      ['openExternal(0)', 'open:'],
      ['openScreenSettings()', 'cap:prefs'],
      ['stopNativeCapture()', 'cap:stop'],
      ['setGlobalHotkeys()', 'hotkey:ptt:0:KeyV'],
      ['setGlobalHotkeys({ pttEnabled: true, pttKey: "Key-B" })', 'hotkey:ptt:1:KeyB'],
      ['setGlobalHotkeys({ pttEnabled: 1, pttKey: "Digit1" })', 'hotkey:ptt:1:Digit1'],
      ['setGlobalHotkeys({ pttEnabled: false, pttKey: "F5" })', 'hotkey:ptt:0:F5'],
      ['setGlobalHotkeys({ pttEnabled: true, pttKey: "" })', 'hotkey:ptt:1:KeyV'],
      ['setGlobalHotkeys({ pttEnabled: true, pttKey: "+" })', 'hotkey:ptt:1:'],
      ['setGlobalHotkeys({ pttEnabled: true, pttKey: "Ctrl+Space " })', 'hotkey:ptt:1:CtrlSpace'],
      ['listCaptureSources()', 'req:1:cap:list'],
      ['startNativeCapture()', 'req:2:cap:start:display:0:1280:720:30:0'],
      ['startNativeCapture({ kind: "screen" })', 'req:3:cap:start:display:0:1280:720:30:0'],
      ['startNativeCapture({ kind: "window", id: 42, width: 1920, height: 1080, fps: 60, audio: true })',
        'req:4:cap:start:window:42:1920:1080:60:1'],
      ['setUnreadCount(5)', 'unread:5'],
      ['setUnreadCount(0)', 'unread:0'],
      ['setUnreadCount(9999)', 'unread:9999'],
      ['setUnreadCount(-0)', 'unread:0'],
      ['setUnreadCount(3.0)', 'unread:3'],
      ['requestAttention()', 'attention'],
      ['getStartAtLogin()', 'req:5:login:get'],
      ['setStartAtLogin(true)', 'req:6:login:set:1'],
      ['setStartAtLogin(false)', 'req:7:login:set:0'],
      ['setStartAtLogin()', 'req:8:login:set:0'],
      ['setStartAtLogin("yes")', 'req:9:login:set:1'],
    ];
    for (const [call, expected] of cases) {
      const result = await p.evaluate((c) => {
        const before = window.__posted.length;
        const value = eval('window.taviDesktop.' + c);
        return { added: window.__posted.slice(before), isPromise: value instanceof Promise, isUndefined: value === undefined };
      }, call);
      assert.deepEqual(result.added, [expected], call);
      if (expected.startsWith('req:')) assert.ok(result.isPromise, call + ' returns a promise');
      else assert.ok(result.isUndefined, call + ' returns nothing');
    }
    await p.close();
  });

  test('setUnreadCount posts nothing for what is not an integer from 0 to 9999', async () => {
    const p = await freshChatPage();
    const ignored = ['-1', '10000', '1.5', '"5"', 'NaN', 'Infinity', 'null', 'undefined', '', '[3]', '{}', '2**53', '5n'];
    for (const argument of ignored) {
      const added = await p.evaluate((a) => {
        const before = window.__posted.length;
        eval('window.taviDesktop.setUnreadCount(' + a + ')');
        return window.__posted.slice(before);
      }, argument);
      assert.deepEqual(added, [], 'setUnreadCount(' + argument + ')');
    }
    await p.close();
  });

  test('the start-at-login promises resolve with the state the client replies', async () => {
    const p = await freshChatPage();
    await p.evaluate(() => {
      window.__settled = [];
      window.taviDesktop.getStartAtLogin().then((v) => window.__settled.push(['get', v]));
      window.taviDesktop.setStartAtLogin(true).then((v) => window.__settled.push(['set', v]));
    });
    await p.evaluate(pageText('reply', '2', 'off'));
    await p.evaluate(pageText('reply', '1', 'on'));
    const settled = await p.evaluate(() => new Promise((resolve) => setTimeout(() => resolve(window.__settled), 0)));
    assert.deepEqual(settled, [['set', false], ['get', true]]);
    await p.close();
  });

  test('request ids count from 1 in each document', async () => {
    const p = await freshChatPage();
    await p.evaluate(() => { window.taviDesktop.listCaptureSources(); window.taviDesktop.listCaptureSources(); });
    assert.deepEqual(await posted(p), ['req:1:cap:list', 'req:2:cap:list']);
    await p.reload();
    await p.evaluate(() => { window.taviDesktop.listCaptureSources(); });
    assert.deepEqual(await posted(p), ['req:1:cap:list']);
    await p.close();
  });

  test('a reply settles its own request once; repeated and unknown replies do nothing', async () => {
    const p = await freshChatPage();
    await p.evaluate(() => {
      window.__settled = [];
      window.taviDesktop.listCaptureSources().then((v) => window.__settled.push(['list', v]));
      window.taviDesktop.startNativeCapture({}).then((v) => window.__settled.push(['start', v]));
    });
    const settledAfter = async (script) => {
      await p.evaluate(script);
      // Let promise reactions run before looking.
      return p.evaluate(() => new Promise((resolve) => setTimeout(() => resolve(window.__settled.slice()), 0)));
    };
    assert.deepEqual(await settledAfter(pageText('reply', '1', 'list')), [['list', { ok: false, sources: [] }]]);
    assert.deepEqual(await settledAfter(pageText('reply', '1', 'start')), [['list', { ok: false, sources: [] }]]);
    assert.deepEqual(await settledAfter(pageText('reply', '99', 'start')), [['list', { ok: false, sources: [] }]]);
    assert.deepEqual(await settledAfter(pageText('reply', '2', 'start')), [
      ['list', { ok: false, sources: [] }],
      ['start', { ok: false, error: 'unsupported' }],
    ]);
    assert.deepEqual(await settledAfter(pageText('reply', '2', 'list')).then((s) => s.length), 2);
    await p.close();
  });

  test('Ctrl+Shift+S posts server:pick and the page never sees the key press as its own', async () => {
    const p = await freshChatPage();
    await p.evaluate(() => {
      window.__seen = [];
      window.addEventListener('keydown', (e) => {
        if (!['Control', 'Shift', 'Meta', 'Alt'].includes(e.key)) window.__seen.push([e.key, e.defaultPrevented]);
      });
    });
    await p.keyboard.press('Control+Shift+KeyS');
    await p.keyboard.press('Control+KeyS');
    await p.keyboard.press('Shift+KeyS');
    assert.deepEqual(await posted(p), ['server:pick']);
    assert.deepEqual(await p.evaluate(() => window.__seen), [['S', true], ['s', false], ['S', false]]);
    await p.close();
  });

  test('the shortcut matches Ctrl or Meta with Shift and the key S in either case, nothing else', async () => {
    const p = await freshChatPage();
    const cases = [
      [{ key: 'S', ctrlKey: true, shiftKey: true }, true],
      [{ key: 's', metaKey: true, shiftKey: true }, true],
      [{ key: 'S', metaKey: true, shiftKey: true }, true],
      [{ key: 's', ctrlKey: true, shiftKey: true, altKey: true }, true],
      [{ key: 's', ctrlKey: true }, false],
      [{ key: 'S', metaKey: true }, false],
      [{ key: 'S', shiftKey: true }, false],
      [{ key: 'S', altKey: true, shiftKey: true }, false],
      [{ key: 'D', ctrlKey: true, shiftKey: true }, false],
      [{ key: 'KeyS', ctrlKey: true, shiftKey: true }, false],
    ];
    for (const [init, matches] of cases) {
      const result = await p.evaluate((i) => {
        const before = window.__posted.length;
        const notCancelled = window.dispatchEvent(new KeyboardEvent('keydown', { ...i, cancelable: true }));
        return { added: window.__posted.slice(before), cancelled: !notCancelled };
      }, init);
      assert.deepEqual(result, { added: matches ? ['server:pick'] : [], cancelled: matches }, JSON.stringify(init));
    }
    await p.close();
  });

  test('window.ipc cannot be replaced, redefined, deleted or changed', async () => {
    const p = await freshChatPage();
    const outcome = await p.evaluate(() => {
      const original = window.ipc;
      const attempts = [];
      const attempt = (name, f) => {
        try { f(); attempts.push([name, 'no error']); } catch (e) { attempts.push([name, e.constructor.name]); }
      };
      attempt('assign', () => { window.ipc = { postMessage: () => {} }; });
      attempt('assign in strict mode', () => { 'use strict'; window.ipc = { postMessage: () => {} }; });
      attempt('redefine', () => Object.defineProperty(window, 'ipc', { value: { postMessage: () => {} } }));
      attempt('delete', () => { 'use strict'; delete window.ipc; });
      attempt('replace postMessage', () => { 'use strict'; window.ipc.postMessage = () => {}; });
      window.taviDesktop.checkUpdate();
      return { same: window.ipc === original, frozen: Object.isFrozen(window.ipc), attempts, posted: window.__posted.slice() };
    });
    assert.equal(outcome.same, true);
    assert.equal(outcome.frozen, true);
    assert.deepEqual(outcome.attempts, [
      ['assign', 'no error'],
      ['assign in strict mode', 'TypeError'],
      ['redefine', 'TypeError'],
      ['delete', 'TypeError'],
      ['replace postMessage', 'TypeError'],
    ]);
    assert.deepEqual(outcome.posted, ['update:check']);
    await p.close();
  });
});
