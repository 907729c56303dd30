// Headless Chromium with the client's own page texts: the kit's ipc script and the filled bridge
// script run at the start of every document, in that order, over a recorder that stands in for
// the WebView2 host's window.chrome.webview.postMessage.
//
// TAVI_PAGE_TEXTS names the page_texts program (tests/support), which prints the texts exactly as
// the client builds them. CHROMIUM names the browser; Debian's chromium on PATH by default.

import { execFileSync } from 'node:child_process';
import { mkdirSync } from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { chromium } from 'playwright-core';

export const DEFAULT_URL = 'https://msk.tavi.example';

export function pageText(...args) {
  const program = process.env.TAVI_PAGE_TEXTS;
  if (!program) throw new Error('TAVI_PAGE_TEXTS must name the page_texts program');
  return execFileSync(program, args, { encoding: 'utf8' });
}

// Keeps every posted string in window.__posted, with whether the page had its event handler in
// place at that moment.
const RECORDER = `(() => {
  const posted = [];
  const handlerAtPost = [];
  Object.defineProperty(window, '__posted', { value: posted });
  Object.defineProperty(window, '__handlerAtPost', { value: handlerAtPost });
  window.chrome = window.chrome || {};
  window.chrome.webview = { postMessage: (s) => {
    posted.push(s);
    handlerAtPost.push(typeof window.__taviDesktopEvent === 'function');
  } };
})();`;

export async function launchBrowser() {
  return chromium.launch({ executablePath: process.env.CHROMIUM || '/usr/bin/chromium', headless: true });
}

// A context whose documents all get the recorder, the kit's script and the bridge script.
export async function clientContext(browser, { scriptServerUrl = DEFAULT_URL, locale = 'en-US' } = {}) {
  const context = await browser.newContext({ locale, viewport: { width: 960, height: 720 } });
  await context.addInitScript({ content: RECORDER });
  await context.addInitScript({ content: pageText('ipc-script') });
  await context.addInitScript({ content: pageText('bridge-script', scriptServerUrl, DEFAULT_URL) });
  return context;
}

// Loads `html` as a document of its own that has no http or https address, the way the client
// loads its picker page from an HTML string.
export async function loadHtmlString(page, html) {
  await page.goto('data:text/html;charset=utf-8;base64,' + Buffer.from(html, 'utf8').toString('base64'));
}

export async function posted(page) {
  return page.evaluate(() => window.__posted.slice());
}

// Serves a plain page at every path on 127.0.0.1 with a free port.
export async function startPageServer() {
  const server = http.createServer((request, response) => {
    response.writeHead(200, { 'content-type': 'text/html; charset=utf-8' });
    response.end('<!doctype html><title>chat</title><p>chat page</p>');
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const origin = `http://127.0.0.1:${server.address().port}`;
  return { origin, close: () => new Promise((resolve) => server.close(resolve)) };
}

export function screenshotPath(name) {
  const folder = process.env.TAVI_SCREENSHOT_DIR || path.resolve('screenshots');
  mkdirSync(folder, { recursive: true });
  return path.join(folder, name);
}
