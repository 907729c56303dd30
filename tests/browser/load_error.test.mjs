import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import { clientContext, launchBrowser, loadHtmlString, pageText, posted, startPageServer } from './harness.mjs';

const TEXTS = {
  en: { lang: 'en', t: 'Cannot reach the server', r: 'Retry', c: 'Choose another server' },
  ru: { lang: 'ru', t: 'Не удаётся подключиться к серверу', r: 'Повторить', c: 'Выбрать другой сервер' },
};

function textsOf(page) {
  return page.evaluate(() => ({
    lang: document.documentElement.lang,
    t: document.getElementById('t').textContent,
    r: document.getElementById('r').textContent,
    c: document.getElementById('c').textContent,
  }));
}

// An address nothing listens on: a port bound once and let go.
async function closedAddress() {
  const server = await startPageServer();
  await server.close();
  return server.origin + '/chat';
}

describe('page for an unreachable address', () => {
  let browser;
  before(async () => { browser = await launchBrowser(); });
  after(async () => browser?.close());

  async function openErrorPage(address, { locale = 'en-US', error = 'Could not connect: Connection refused', attempt = '0' } = {}) {
    const context = await clientContext(browser, { locale });
    const page = await context.newPage();
    await loadHtmlString(page, pageText('load-error', address, error, attempt));
    return { context, page };
  }

  test('speaks English by default and Russian when the language starts with "ru"', async () => {
    for (const [locale, expected] of [['en-US', TEXTS.en], ['de-DE', TEXTS.en], ['ru-RU', TEXTS.ru]]) {
      const { context, page } = await openErrorPage('http://127.0.0.1:9/chat', { locale });
      assert.deepEqual(await textsOf(page), expected, locale);
      assert.match(await page.textContent('#n'), locale === 'ru-RU' ? /через 2 с/ : /in 2 s/);
      await context.close();
    }
  });

  test('shows the address and the reason as text, whatever they hold', async () => {
    const address = 'http://127.0.0.1:9/"><img src=x onerror="window.__hit=1">&amp;';
    const error = '<b onmouseover="window.__hit=1">boom</b> & more';
    const { context, page } = await openErrorPage(address, { error });
    assert.equal(await page.textContent('#a'), address);
    assert.equal(await page.textContent('#m'), error);
    assert.equal(await page.evaluate(() => document.querySelectorAll('img, b').length), 0);
    assert.equal(await page.evaluate(() => window.__hit), undefined);
    await context.close();
  });

  test('"Choose another server" and Ctrl+Shift+S ask for the picker', async () => {
    const { context, page } = await openErrorPage(await closedAddress());
    await page.click('#c');
    await page.keyboard.press('Control+Shift+S');
    assert.deepEqual(await posted(page), ['server:pick', 'server:pick']);
    await context.close();
  });

  test('Retry, F5 and Ctrl+R load the address in place of the page', async () => {
    const server = await startPageServer();
    try {
      for (const press of [(page) => page.click('#r'), (page) => page.keyboard.press('F5'),
                           (page) => page.keyboard.press('Control+R')]) {
        const { context, page } = await openErrorPage(server.origin + '/room', { attempt: '5' });
        await Promise.all([page.waitForURL(server.origin + '/room'), press(page)]);
        assert.equal(await page.textContent('p'), 'chat page');
        await context.close();
      }
    } finally {
      await server.close();
    }
  });

  test('tries again by itself after a pause that doubles with each failure, up to a minute', async () => {
    for (const [attempt, seconds] of [['0', 2], ['1', 4], ['4', 32], ['5', 60], ['12', 60]]) {
      const { context, page } = await openErrorPage('http://127.0.0.1:9/chat', { attempt });
      assert.equal(await page.textContent('#n'), `Trying again in ${seconds} s`, `attempt ${attempt}`);
      await context.close();
    }
    // The seconds left count down, in Russian too.
    for (const [locale, text] of [['en-US', (s) => `Trying again in ${s} s`], ['ru-RU', (s) => `Следующая попытка через ${s} с`]]) {
      const { context, page } = await openErrorPage('http://127.0.0.1:9/chat', { locale, attempt: '1' });
      for (const left of [3, 2]) {
        await page.waitForFunction((expected) => document.getElementById('n').textContent === expected, text(left),
                                   { timeout: 10000 });
      }
      await context.close();
    }
    const server = await startPageServer();
    try {
      const { context, page } = await openErrorPage(server.origin + '/room');
      await page.waitForURL(server.origin + '/room', { timeout: 10000 });
      assert.equal(await page.textContent('p'), 'chat page');
      await context.close();
    } finally {
      await server.close();
    }
  });
});
