import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import { DEFAULT_URL, clientContext, launchBrowser, loadHtmlString, pageText, posted, screenshotPath } from './harness.mjs';

const TEXTS = {
  en: {
    lang: 'en',
    d: 'Enter your Tavi server URL or pick a preset below.',
    'p-msk': 'Moscow (msk.tavi.example)',
    'p-loc': 'Local (127.0.0.1:8443)',
    e: 'Enter a valid http:// or https:// address.',
    b: 'Connect',
    us: 'Checking for updates...',
    uc: 'Check',
    ui: 'Update and restart',
  },
  ru: {
    lang: 'ru',
    d: 'Введите адрес сервера Tavi или выберите готовый ниже.',
    'p-msk': 'Москва (msk.tavi.example)',
    'p-loc': 'Локальный (127.0.0.1:8443)',
    e: 'Введите корректный адрес http:// или https://.',
    b: 'Подключиться',
    us: 'Проверяем обновления...',
    uc: 'Проверить',
    ui: 'Обновить и перезапустить',
  },
};

function textsOf(page) {
  return page.evaluate(() => {
    const out = { lang: document.documentElement.lang };
    for (const id of ['d', 'p-msk', 'p-loc', 'e', 'b', 'us', 'uc', 'ui']) out[id] = document.getElementById(id).textContent;
    return out;
  });
}

function updateView(page) {
  return page.evaluate(() => {
    const status = document.getElementById('us');
    const check = document.getElementById('uc');
    const install = document.getElementById('ui');
    return {
      status: status.textContent,
      classes: status.className,
      checkDisabled: check.disabled,
      installShown: getComputedStyle(install).display !== 'none',
      installDisabled: install.disabled,
    };
  });
}

const errorShown = (page) => page.evaluate(() => getComputedStyle(document.getElementById('e')).display !== 'none');

describe('server picker page', () => {
  let browser;
  const contexts = {};

  before(async () => {
    browser = await launchBrowser();
    contexts.en = await clientContext(browser, { locale: 'en-US' });
    contexts.ru = await clientContext(browser, { locale: 'ru-RU' });
  });
  after(async () => browser?.close());

  async function openPicker(language = 'en', prefill = DEFAULT_URL, ...installer) {
    const page = await contexts[language].newPage();
    await loadHtmlString(page, pageText('picker', prefill, DEFAULT_URL, ...installer));
    return page;
  }

  test('speaks English by default and Russian when the language starts with "ru"', async () => {
    for (const [locale, expected] of [['en-US', TEXTS.en], ['de-DE', TEXTS.en], ['ru-RU', TEXTS.ru], ['ru', TEXTS.ru]]) {
      const context = await clientContext(browser, { locale });
      const page = await context.newPage();
      await loadHtmlString(page, pageText('picker', DEFAULT_URL, DEFAULT_URL));
      assert.deepEqual(await textsOf(page), expected, locale);
      await context.close();
    }
  });

  test('the page says "desktop:ready" once, last, with its event handler in place', async () => {
    const page = await openPicker();
    assert.deepEqual(await posted(page), ['desktop:ready']);
    assert.deepEqual(await page.evaluate(() => window.__handlerAtPost), [true]);
    assert.equal(await page.evaluate(() => window.taviDesktop.serverUrl), DEFAULT_URL);
    await page.close();
  });

  test('a prefill with HTML characters shows unchanged in the field', async () => {
    const prefill = `https://a.example/?x=1&y="2"<b>'c'&amp;`;
    const page = await openPicker('en', prefill);
    assert.equal(await page.inputValue('#u'), prefill);
    assert.equal(await page.getAttribute('#u', 'placeholder'), DEFAULT_URL);
    assert.equal(await page.textContent('.ver'), 'v0.5.0');
    await page.close();
  });

  test('submitting posts "connect:" with the trimmed address without trailing slashes', async () => {
    const cases = [
      ['  https://chat.example/room//  ', 'connect:https://chat.example/room'],
      ['http://127.0.0.1:8443/', 'connect:http://127.0.0.1:8443'],
      ['tavi://invite/AbC/', 'connect:tavi://invite/AbC'],
      ['HTTPS://chat.example', null],
      ['ftp://files.example', null],
      ['chat.example', null],
      ['https://', null],
      ['', null],
      ['   ', null],
    ];
    for (const [typed, expected] of cases) {
      const page = await openPicker();
      await page.fill('#u', typed);
      await page.click('#b');
      assert.deepEqual(await posted(page), expected ? ['desktop:ready', expected] : ['desktop:ready'], JSON.stringify(typed));
      assert.equal(await errorShown(page), expected === null, JSON.stringify(typed) + ' error shown');
      await page.close();
    }
  });

  test('the error stays after a later valid submit and goes away on a preset click', async () => {
    const page = await openPicker();
    await page.fill('#u', 'ftp://files.example');
    await page.press('#u', 'Enter');
    assert.equal(await errorShown(page), true);
    await page.fill('#u', 'https://chat.example');
    await page.press('#u', 'Enter');
    assert.equal(await errorShown(page), true);
    assert.deepEqual(await posted(page), ['desktop:ready', 'connect:https://chat.example']);

    await page.click('#p-loc');
    assert.equal(await errorShown(page), false);
    assert.equal(await page.inputValue('#u'), 'http://127.0.0.1:8443');
    await page.click('#p-msk');
    assert.equal(await page.inputValue('#u'), DEFAULT_URL);
    await page.click('#b');
    assert.deepEqual((await posted(page)).at(-1), 'connect:' + DEFAULT_URL);
    await page.close();
  });

  test('the update buttons post their messages', async () => {
    const page = await openPicker();
    await page.evaluate(pageText('event', 'update_available', '0.6.0', '0.5.0', 'moscow'));
    await page.click('#uc');
    await page.click('#ui');
    assert.deepEqual(await posted(page), ['desktop:ready', 'update:check', 'update:install']);
    await page.close();
  });

  test('each update event sets the status text, its classes and the buttons', async () => {
    const initial = { status: TEXTS.en.us, classes: 'upd-status', checkDisabled: false, installShown: false, installDisabled: false };
    // [events the client sends, in order; what the update section shows afterwards]
    const cases = [
      [[['checking']], { ...initial, checkDisabled: true }],
      [[['check_error', 'x'], ['checking']], { ...initial, checkDisabled: true }],
      [[['checking'], ['up_to_date']], { ...initial, status: 'Up to date.' }],
      [[['update_available', '0.6.0', '0.5.0', 'moscow']],
        { ...initial, status: 'Update 0.6.0 available (Moscow)', classes: 'upd-status ok', installShown: true }],
      [[['update_available', '0.6.0', '0.5.0', 'london']],
        { ...initial, status: 'Update 0.6.0 available (London)', classes: 'upd-status ok', installShown: true }],
      [[['update_available', '0.6.0', '0.5.0', 'custom']],
        { ...initial, status: 'Update 0.6.0 available (custom)', classes: 'upd-status ok', installShown: true }],
      [[['update_available', '0.6.0', '0.5.0', '']],
        { ...initial, status: 'Update 0.6.0 available ()', classes: 'upd-status ok', installShown: true }],
      [[['update_available', '0.6.0', '0.5.0', 'moscow'], ['up_to_date']], { ...initial, status: 'Up to date.' }],
      [[['update_available', '0.6.0', '0.5.0', 'moscow'], ['updating']],
        { ...initial, status: 'Downloading and verifying...', checkDisabled: true, installShown: true, installDisabled: true }],
      [[['update_available', '0.6.0', '0.5.0', 'moscow'], ['updating'], ['restarting']],
        { ...initial, status: 'Updated. Restarting...', classes: 'upd-status ok', checkDisabled: true, installShown: true,
          installDisabled: true }],
      [[['update_available', '0.6.0', '0.5.0', 'moscow'], ['updating'], ['install_error', 'disk "full" <now>']],
        { ...initial, status: 'Error: disk "full" <now>', classes: 'upd-status bad', installShown: true }],
      [[['checking'], ['check_error', '']], { ...initial, status: 'Error: unknown', classes: 'upd-status bad' }],
      [[['update_available', '0.6.0', '0.5.0', 'moscow'], ['deep_link', 'abc', '']],
        { ...initial, status: 'Update 0.6.0 available (Moscow)', installShown: true }],
    ];
    for (const [events, expected] of cases) {
      const page = await openPicker();
      for (const event of events) await page.evaluate(pageText('event', ...event));
      assert.deepEqual(await updateView(page), expected, JSON.stringify(events));
      await page.close();
    }
  });

  test('an event without a payload, or of another type, changes only what it should', async () => {
    const page = await openPicker();
    await page.evaluate(pageText('event', 'check_error', 'x'));
    await page.evaluate(() => window.__taviDesktopEvent(undefined));
    assert.equal((await updateView(page)).classes, 'upd-status bad');
    await page.evaluate(() => window.__taviDesktopEvent({ type: 'ptt', active: true }));
    assert.deepEqual(await updateView(page), {
      status: 'Error: x', classes: 'upd-status', checkDisabled: false, installShown: false, installDisabled: false,
    });
    await page.close();
  });

  test('update statuses in Russian', async () => {
    const cases = [
      [['up_to_date'], 'Установлена последняя версия.'],
      [['update_available', '0.6.0', '0.5.0', 'moscow'], 'Доступно обновление 0.6.0 (Москва)'],
      [['update_available', '0.6.0', '0.5.0', 'london'], 'Доступно обновление 0.6.0 (Лондон)'],
      [['update_available', '0.6.0', '0.5.0', 'custom'], 'Доступно обновление 0.6.0 (свой адрес)'],
      [['updating'], 'Скачиваем и проверяем обновление...'],
      [['restarting'], 'Обновление готово. Перезапуск...'],
      [['checking'], 'Проверяем обновления...'],
      [['install_error', 'boom'], 'Ошибка: boom'],
      [['check_error', ''], 'Ошибка: unknown'],
    ];
    const page = await openPicker('ru');
    for (const [event, status] of cases) {
      await page.evaluate(pageText('event', ...event));
      assert.equal((await updateView(page)).status, status, JSON.stringify(event));
    }
    await page.close();
  });

  test('a copy installed by the package manager names it for a new release and offers no install button', async () => {
    const texts = {
      en: "Version 0.6.0 is available. This copy of Tavi was installed by the system's package manager: update it there.",
      ru: 'Доступна версия 0.6.0. Эта копия Tavi установлена менеджером пакетов системы: обновите её через него.',
    };
    for (const language of ['en', 'ru']) {
      const page = await openPicker(language, DEFAULT_URL, 'package-manager');
      await page.evaluate(pageText('event', 'update_available', '0.6.0', '0.5.0', 'moscow'));
      const view = await updateView(page);
      assert.equal(view.status, texts[language], language);
      assert.equal(view.installShown, false, language);
      await page.evaluate(pageText('event', 'up_to_date'));
      assert.equal((await updateView(page)).installShown, false, language);
      await page.close();
    }
  });

  test('the address field is not spell-checked', async () => {
    const page = await openPicker();
    assert.equal(await page.evaluate(() => document.getElementById('u').spellcheck), false);
    await page.close();
  });

  test('screenshots in both languages', async () => {
    for (const language of ['en', 'ru']) {
      const page = await openPicker(language);
      await page.evaluate(pageText('event', 'update_available', '0.6.0', '0.5.0', 'moscow'));
      await page.screenshot({ path: screenshotPath(`picker-${language}.png`) });
      await page.fill('#u', 'ftp://nope');
      await page.click('#b');
      await page.hover('#p-loc');
      await page.screenshot({ path: screenshotPath(`picker-${language}-error.png`) });
      await page.close();
    }
  });
});
