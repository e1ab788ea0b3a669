// The built wizard in headless Chromium at the window's size (560 x 440), with a scripted bridge.
// Screenshots of the five screens go to test-artifacts/ for review.
import { createHash } from 'node:crypto';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, readdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { describe, expect, test } from 'vitest';
import {
  DEFAULT_DIR,
  DIST,
  FONT_HOST,
  UI,
  box,
  style,
  transitionsDone,
  wizardSession,
  type FakeScript,
  type Wizard,
} from './harness';
import { installPhases } from '../scripts/phases.mjs';

const session = wizardSession();
const open = session.open;

const rgb = {
  background: 'rgb(13, 13, 15)',
  foreground: 'rgb(232, 232, 240)',
  card: 'rgb(38, 38, 44)',
  secondary: 'rgb(26, 26, 30)',
  muted: 'rgb(152, 152, 166)',
  primary: 'rgb(74, 222, 128)',
  destructive: 'rgb(239, 68, 68)',
  border: 'rgb(54, 54, 62)',
  ring: 'rgb(96, 165, 250)',
};

const button = (page: Page, name: string) => page.getByRole('button', { name, exact: true });

/** Texts of the visible screen, in document order, whitespace collapsed. */
const texts = (page: Page, selector = 'main') =>
  page.locator(selector).evaluate((el) =>
    (el as HTMLElement).innerText
      .split('\n')
      .map((t) => t.trim())
      .filter(Boolean),
  );

/** transition-property, -duration and -timing-function of the first match. */
const motion = (page: Page, selector: string) =>
  page
    .locator(selector)
    .first()
    .evaluate((el) => {
      const s = getComputedStyle(el);
      return [s.transitionProperty, s.transitionDuration, s.transitionTimingFunction];
    });
const EASE = 'cubic-bezier(0.4, 0, 0.2, 1)';

async function toFolder(w: Wizard) {
  await button(w.page, 'Продолжить').click();
  await expect.poll(() => w.page.locator('#target-dir').inputValue()).toBe(DEFAULT_DIR);
}

async function toInstalling(w: Wizard) {
  await toFolder(w);
  await button(w.page, 'Далее').click();
  await button(w.page, 'Установить').click();
  await expect.poll(async () => (await w.calls('install_launcher')).length).toBe(1);
}

async function dots(page: Page) {
  return page.locator('[data-step-dot]').evaluateAll((els) =>
    els.map((el) => {
      const r = el.getBoundingClientRect();
      return { width: r.width, height: r.height, color: getComputedStyle(el).backgroundColor };
    }),
  );
}

describe('welcome', () => {
  test('texts, frame, palette and the first dot', async () => {
    const w = await open();
    const { page } = w;
    expect(await page.title()).toBe('Установка Kestrune');
    expect(await page.locator('html').getAttribute('lang')).toBe('ru');
    expect(await texts(page, 'header')).toEqual(['⛏', 'Kestrune', '— установка']);
    expect(await texts(page)).toEqual([
      '⛏',
      'Kestrune',
      'Лаунчер для Minecraft',
      'Установщик разместит Kestrune на вашем компьютере и создаст ярлыки для быстрого запуска.',
      'Продолжить',
    ]);
    expect((await box(page, 'header')).height).toBe(36);
    expect(await style(page, 'body', 'background-color', 'color', 'overflow')).toEqual({
      'background-color': rgb.background,
      color: rgb.foreground,
      overflow: 'hidden',
    });
    expect(await style(page, 'html', 'font-size')).toEqual({ 'font-size': '14px' });
    expect((await style(page, 'body', 'font-family'))['font-family']).toBe(
      'Inter, system-ui, -apple-system, sans-serif',
    );

    const go = button(page, 'Продолжить');
    expect((await go.boundingBox())!.height).toBe(31.5);
    const look = await go.evaluate((el) => {
      const s = getComputedStyle(el);
      return [s.backgroundColor, s.color, s.boxShadow, s.fontWeight, s.fontSize, s.borderRadius];
    });
    expect(look.slice(3)).toEqual(['600', '13px', '7px']);
    expect(await motion(page, 'main button')).toEqual(['all', '0.15s', EASE]);
    expect(await motion(page, '[data-step-dot]')).toEqual(['all', '0.15s', EASE]);
    expect(look.slice(0, 2)).toEqual([rgb.primary, rgb.background]);
    expect(look[2]).toMatch(new RegExp(`(^|, )${rgb.primary.replace(/[()]/g, '\\$&')} 0px 0px 18px -4px$`));

    // Tile, heading and description sizes.
    expect(
      await page.getByRole('heading', { level: 1 }).evaluate((el) => getComputedStyle(el).fontSize),
    ).toBe('17.5px');
    const tile = await page.getByText('⛏').nth(1).boundingBox();
    expect([tile!.width, tile!.height]).toEqual([64, 64]);
    const description = page.getByText('Установщик разместит');
    expect((await description.boundingBox())!.width).toBeLessThanOrEqual(340);

    const strip = page.locator('[data-step-dot] >> xpath=..');
    expect((await strip.boundingBox())!.height).toBe(28);
    expect(await strip.evaluate((el) => getComputedStyle(el).borderTopColor)).toBe(
      'rgba(255, 255, 255, 0.06)',
    );
    expect(await dots(page)).toEqual([
      { width: 20, height: 6, color: rgb.primary },
      { width: 6, height: 6, color: rgb.border },
      { width: 6, height: 6, color: rgb.border },
    ]);
    // Nothing is asked of the native side before the folder step.
    expect(await w.calls()).toEqual([]);
    await w.shot('1-welcome');
    expect(w.consoleErrors).toEqual([]);
    await page.close();
  });
});

describe('folder', () => {
  test('the default arrives, the geometry holds, the picker replaces the field', async () => {
    const w = await open({ answers: { 'dialog.open': { ok: true, value: 'D:\\Игры\\Kestrune' } } });
    const { page } = w;
    await toFolder(w);
    expect(await texts(page)).toEqual([
      'Папка установки',
      'Kestrune будет установлен в указанную папку.',
      'Путь',
      'Обзор',
      'По умолчанию: %LOCALAPPDATA%\\Kestrune',
      'Назад',
      'Далее',
    ]);
    expect(await button(page, 'Далее').isEnabled()).toBe(true);
    const field = await page.locator('#target-dir').evaluate((el) => {
      const r = el.parentElement!.getBoundingClientRect();
      const s = getComputedStyle(el.parentElement!);
      return [r.height, s.backgroundColor, s.borderColor, getComputedStyle(el).fontFamily];
    });
    expect(field).toEqual([31.5, rgb.secondary, rgb.border, '"JetBrains Mono", ui-monospace, monospace']);
    expect((await button(page, 'Обзор').boundingBox())!.height).toBe(31.5);
    expect((await style(page, 'footer', 'border-top-color'))['border-top-color']).toBe(
      'rgba(255, 255, 255, 0.06)',
    );
    // After the 150 ms transition.
    await expect
      .poll(async () => (await dots(page)).map((d) => [d.width, d.color]))
      .toEqual([
        [6, rgb.primary],
        [20, rgb.primary],
        [6, rgb.border],
      ]);
    await w.shot('2-folder');

    await button(page, 'Обзор').click();
    await expect.poll(() => page.locator('#target-dir').inputValue()).toBe('D:\\Игры\\Kestrune');
    expect((await w.calls('dialog.open'))[0].args).toEqual({ directory: true, multiple: false });
    expect(await w.calls('default_install_dir')).toHaveLength(1);
    expect(w.consoleErrors).toEqual([]);
    await page.close();
  });

  test('a long folder scrolls inside the field and "Обзор" keeps its size', async () => {
    const w = await open();
    const { page } = w;
    await toFolder(w);
    const before = await button(page, 'Обзор').boundingBox();
    await page.locator('#target-dir').fill('C:\\' + 'очень-длинная-папка\\'.repeat(12));
    const after = await button(page, 'Обзор').boundingBox();
    expect(after).toEqual(before);
    const input = await page
      .locator('#target-dir')
      .evaluate((el) => [el.scrollWidth > el.clientWidth, el.getBoundingClientRect().right]);
    expect(input[0]).toBe(true);
    expect(input[1]).toBeLessThan(before!.x);
    await page.close();
  });
});

describe('options', () => {
  test('texts, toggles and a long folder cut with an ellipsis', async () => {
    const w = await open();
    const { page } = w;
    await toFolder(w);
    const long = 'C:\\Users\\Игрок\\' + 'Очень длинная папка\\'.repeat(8) + 'Kestrune';
    await page.locator('#target-dir').fill(long);
    await button(page, 'Далее').click();
    expect(await texts(page)).toEqual([
      'Параметры',
      'Установить в:',
      long,
      'Ярлык на рабочем столе',
      'Быстрый доступ с рабочего стола',
      'Ярлык в меню «Пуск»',
      'Найти через поиск Windows',
      'Запустить после установки',
      'Открыть Kestrune сразу по завершении',
      'Назад',
      'Установить',
    ]);
    const summary = await page.getByText(long, { exact: true }).evaluate((el) => {
      const s = getComputedStyle(el);
      const row = el.parentElement!.getBoundingClientRect();
      return {
        cut: el.scrollWidth > el.clientWidth,
        ellipsis: s.textOverflow,
        nowrap: s.whiteSpace,
        inside: el.getBoundingClientRect().right <= row.right,
        label: getComputedStyle(el.previousElementSibling!).flexShrink,
      };
    });
    expect(summary).toEqual({ cut: true, ellipsis: 'ellipsis', nowrap: 'nowrap', inside: true, label: '0' });

    const toggles = page.getByRole('checkbox');
    expect(await toggles.count()).toBe(3);
    const rows = await toggles.evaluateAll((els) =>
      els.map((el) => {
        const b = el.firstElementChild!;
        return [
          el.getAttribute('aria-checked'),
          getComputedStyle(b).backgroundColor,
          b.getBoundingClientRect().width,
        ];
      }),
    );
    expect(rows).toEqual([
      ['true', rgb.primary, 18],
      ['true', rgb.primary, 18],
      ['true', rgb.primary, 18],
    ]);
    await w.shot('3-options');

    await toggles.nth(1).click();
    const off = () =>
      toggles.nth(1).evaluate((el) => {
        const b = getComputedStyle(el.firstElementChild!);
        return [
          el.getAttribute('aria-checked'),
          b.backgroundColor,
          b.borderTopColor,
          el.querySelector('svg') === null,
        ];
      });
    // After the 150 ms transition.
    await expect.poll(off).toEqual(['false', 'rgba(0, 0, 0, 0)', rgb.border, true]);
    await expect
      .poll(async () => (await dots(page)).map((d) => [d.width, d.color]))
      .toEqual([
        [6, rgb.primary],
        [6, rgb.primary],
        [20, rgb.primary],
      ]);
    expect(w.consoleErrors).toEqual([]);
    await page.close();
  });
});

describe('installing', () => {
  test('progress, a percentage over 100, the error state and retry', async () => {
    const w = await open();
    const { page } = w;
    await toInstalling(w);
    expect(await page.locator('[data-step-dot]').count()).toBe(0);
    expect(await texts(page)).toEqual(['⛏', 'Установка Kestrune', 'Подготовка…', '0%']);
    const spin = await page.locator('.animate-spinner').evaluate((el) => {
      const s = getComputedStyle(el);
      return [
        s.animationName,
        s.animationDuration,
        s.animationTimingFunction,
        s.animationIterationCount,
        s.borderTopColor,
        s.borderRightColor,
      ];
    });
    expect(spin).toEqual(['spin', '0.9s', 'linear', 'infinite', rgb.primary, rgb.border]);
    expect(await motion(page, '[data-progress-fill]')).toEqual(['all', '0.2s', EASE]);

    const track = await box(page, '[data-progress-fill] >> xpath=..');
    expect(track.height).toBe(5.25);
    expect(track.width).toBe(360);
    await w.emit('install_progress', { phase: 'Копирование Kestrune', pct: 42.5 });
    await expect.poll(() => texts(page)).toEqual(['⛏', 'Установка Kestrune', 'Копирование Kestrune…', '43%']);
    await expect.poll(async () => (await box(page, '[data-progress-fill]')).width).toBeCloseTo(360 * 0.43, 1);
    await w.shot('4-installing');

    await w.emit('install_progress', { phase: 'Завершение', pct: 250 });
    await expect.poll(() => page.locator('[data-pct]').innerText()).toBe('250%');
    // The fill is wider than the track, and the track clips it at its end.
    await transitionsDone(page);
    const clip = await page.locator('[data-progress-fill]').evaluate((el) => {
      const t = el.parentElement!;
      const r = t.getBoundingClientRect();
      const hit = document.elementFromPoint(r.right + 3, r.top + r.height / 2);
      return [el.getBoundingClientRect().width > r.width, getComputedStyle(t).overflow, hit === el];
    });
    expect(clip).toEqual([true, 'hidden', false]);

    const error =
      'Не удалось создать папку «C:\\Program Files\\Kestrune\\очень\\длинный\\путь\\к\\папке\\установки»: Отказано в доступе. (os error 5)';
    await w.reply('install_launcher', { ok: false, error });
    await expect.poll(() => page.locator('[data-phase]').innerText()).toBe('Ошибка');
    expect(await page.locator('[data-pct]').innerText()).toBe('');
    expect(await texts(page)).toEqual(['⛏', 'Установка Kestrune', 'Ошибка', error, 'Повторить']);
    await transitionsDone(page);
    const fill = await page
      .locator('[data-progress-fill]')
      .evaluate((el) => [el.getBoundingClientRect().width, getComputedStyle(el).backgroundColor]);
    expect(fill).toEqual([360, rgb.destructive]);
    const message = await page.locator('[data-error]').evaluate((el) => {
      const r = el.getBoundingClientRect();
      return [r.width <= 340, r.height > 30, getComputedStyle(el).color, getComputedStyle(el).fontSize];
    });
    expect(message).toEqual([true, true, rgb.destructive, '12px']);
    const retry = button(page, 'Повторить');
    expect((await retry.boundingBox())!.height).toBe(28);
    expect(
      await retry.evaluate((el) => [getComputedStyle(el).backgroundColor, getComputedStyle(el).fontSize]),
    ).toEqual([rgb.card, '12px']);
    await w.shot('4-installing-error');

    await retry.click();
    await expect.poll(() => texts(page)).toEqual(['⛏', 'Установка Kestrune', 'Подготовка…', '0%']);
    await expect.poll(async () => (await w.calls('install_launcher')).length).toBe(2);
    const [first, second] = await w.calls('install_launcher');
    expect(second.args).toEqual(first.args);
    expect(first.args).toEqual({
      opts: { targetDir: DEFAULT_DIR, desktopShortcut: true, startMenuShortcut: true, launchAfter: true },
    });
    expect(w.consoleErrors).toEqual([]);
    await page.close();
  });
  test('an error keeps its line feeds, and at any length leaves the spinner and "Повторить" on screen', async () => {
    const sentence =
      'Не удалось записать файл «C:\\Users\\Игрок\\AppData\\Local\\Kestrune\\kestrune.exe». Закройте программы, которые его используют, и повторите.';
    const cases = [
      { name: 'two-lines', error: `${sentence}\nSharing violation.`, scrolls: false },
      {
        name: 'very-long',
        error: `${sentence}\n${'Описание ошибки от системы, очень длинное и без переносов. '.repeat(60).trim()}`,
        scrolls: true,
      },
      {
        name: 'many-lines',
        error: [sentence, ...Array.from({ length: 60 }, (_, i) => `строка ${i + 1}`)].join('\n'),
        scrolls: true,
      },
    ];
    for (const { name, error, scrolls } of cases) {
      const w = await open();
      const { page } = w;
      await toInstalling(w);
      await w.reply('install_launcher', { ok: false, error });
      const retry = button(page, 'Повторить');
      await retry.waitFor();
      // innerText follows the rendering: a collapsed line feed would read as a space.
      expect(await page.locator('[data-error]').innerText(), name).toBe(error);

      const layout = await page.evaluate(() => {
        const rect = (el: Element) => {
          const r = el.getBoundingClientRect();
          return { top: r.top, bottom: r.bottom, x: r.left + r.width / 2, y: r.top + r.height / 2 };
        };
        const q = (s: string) => document.querySelector(s)!;
        const text = q('[data-error]');
        const button = [...document.querySelectorAll('button')].find((b) => b.innerText === 'Повторить')!;
        const parts = {
          spinner: rect(q('.animate-spinner')),
          heading: rect(q('main h2')),
          bar: rect(q('[data-progress-fill]').parentElement!),
          text: rect(text),
          retry: rect(button),
        };
        return {
          parts,
          // The button is the topmost element at its centre: nothing covers it.
          retryOnTop: button.contains(document.elementFromPoint(parts.retry.x, parts.retry.y)),
          scrolls: text.scrollHeight > text.clientHeight,
          main: rect(q('main')),
        };
      });
      const { parts, main } = layout;
      // In order from the top, none overlapping, all inside the content area of the window.
      const order = [parts.spinner, parts.heading, parts.bar, parts.text, parts.retry];
      expect(order[0].top, name).toBeGreaterThanOrEqual(main.top);
      expect(order[4].bottom, name).toBeLessThanOrEqual(Math.min(main.bottom, 440));
      for (let i = 1; i < order.length; i++)
        expect(order[i].top, name).toBeGreaterThanOrEqual(order[i - 1].bottom);
      expect(layout.retryOnTop, name).toBe(true);
      expect(layout.scrolls, name).toBe(scrolls);
      if (scrolls) {
        // The end of the text can be scrolled into view.
        const end = await page.locator('[data-error]').evaluate((el) => {
          el.scrollTop = el.scrollHeight;
          return el.scrollTop > 0 && el.scrollTop + el.clientHeight >= el.scrollHeight - 1;
        });
        expect(end, name).toBe(true);
      }
      await transitionsDone(page); // the bar's fill turns full and red over 200 ms
      await w.shot(`4-installing-error-${name}`);
      await retry.click();
      await expect.poll(async () => (await w.calls('install_launcher')).length).toBe(2);
      expect(w.consoleErrors).toEqual([]);
      await page.close();
    }
  });
});

describe('done', () => {
  test('the whole road: six events, the done screen, "Готово" launches and closes once', async () => {
    const events = installPhases();
    const launcherExe = DEFAULT_DIR + '\\kestrune.exe';
    const w = await open({
      answers: {
        install_launcher: { ok: true, value: { installDir: DEFAULT_DIR, launcherExe, launchAfter: true } },
      },
      installEvents: events,
    });
    const { page } = w;
    await toInstalling(w);
    await page.getByText('Kestrune установлен!').waitFor();
    expect(await texts(page)).toEqual([
      'Kestrune установлен!',
      'Нажмите «Готово» — запустим лаунчер.',
      'Готово',
    ]);
    const badge = await page
      .locator('main section > div')
      .first()
      .evaluate((el) => {
        const inner = el.firstElementChild!;
        return [
          el.getBoundingClientRect().width,
          getComputedStyle(el).backgroundColor,
          inner.getBoundingClientRect().width,
          getComputedStyle(inner).backgroundColor,
          inner.querySelector('svg')!.getAttribute('width'),
        ];
      });
    expect(badge[1]).toMatch(/^oklab\(.* \/ 0\.15\)$/); // --primary at 15 %
    expect([badge[0], ...badge.slice(2)]).toEqual([72, 48, rgb.primary, '26']);
    await w.shot('5-done');

    const finish = button(page, 'Готово');
    await finish.click();
    await finish.click();
    await expect.poll(async () => (await w.calls('window.close')).length).toBe(1);
    const order = (await w.calls()).map((c) => c.cmd).filter((c) => !c.startsWith('event.'));
    expect(order).toEqual([
      'default_install_dir',
      'install_launcher',
      'launch_installed_launcher',
      'window.close',
    ]);
    expect((await w.calls('launch_installed_launcher'))[0].args).toEqual({ launcherExe });
    // The subscription was in place before the call and removed after it.
    const cmds = (await w.calls()).map((c) => c.cmd);
    expect(cmds.indexOf('event.listen')).toBeLessThan(cmds.indexOf('install_launcher'));
    expect(cmds.indexOf('event.unlisten')).toBeGreaterThan(cmds.indexOf('install_launcher'));
    expect(w.consoleErrors).toEqual([]);
    await page.close();
  });
});

describe('title bar', () => {
  async function pressAt(page: Page, x: number, y: number, clickCount = 1) {
    await page.mouse.move(x, y);
    await page.mouse.down({ clickCount });
    await page.mouse.up({ clickCount });
  }

  test('drag areas: the empty bar and the gaps drag; texts, emoji and buttons do not', async () => {
    const w = await open();
    const { page } = w;
    const drags = async () => (await w.calls('window.start_dragging')).length;
    const bar = await box(page, 'header');
    const name = await page.locator('header').getByText('Kestrune').boundingBox();
    const emoji = await page.locator('header').getByText('⛏').boundingBox();
    const sub = await page.locator('header').getByText('— установка').boundingBox();
    const close = await button(page, 'Закрыть').boundingBox();
    const minimize = await button(page, 'Свернуть').boundingBox();

    // A press is handled before the next one is sent, so a press that drags after presses that
    // must not is the proof that they did not: the count shows it without waiting.
    for (const b of [name!, emoji!, sub!]) await pressAt(page, b.x + b.width / 2, b.y + b.height / 2);
    await pressAt(page, minimize!.x + 6, minimize!.y + 6);
    await pressAt(page, bar.x + bar.width / 2, bar.y + bar.height / 2); // empty middle of the bar
    await expect.poll(drags).toBe(1);
    await pressAt(page, name!.x - 4, bar.y + bar.height / 2); // gap between emoji and name
    await expect.poll(drags).toBe(2);
    await pressAt(page, close!.x - 3, close!.y + 6); // gap inside the right group (marked false)

    // Each press of a double press drags; it asks for nothing else (the window has one size).
    await pressAt(page, bar.x + 200, bar.y + 10, 1);
    await pressAt(page, bar.x + 200, bar.y + 10, 2);
    await expect.poll(drags).toBe(4);
    expect((await w.calls()).map((c) => c.cmd).filter((c) => c !== 'window.start_dragging')).toEqual([
      'window.minimize',
    ]);

    const marks = await page.evaluate(() =>
      [...document.querySelectorAll('[data-drag-region]')].map(
        (el) => `${el.tagName}:${el.getAttribute('data-drag-region')}`,
      ),
    );
    expect(marks).toEqual(['HEADER:', 'DIV:', 'DIV:false']);
    expect(w.consoleErrors).toEqual([]);
    await page.close();
  });

  test('round buttons: size, colours, tool tips, calls, focus ring and focus order', async () => {
    const w = await open();
    const { page } = w;
    const minimize = button(page, 'Свернуть');
    const close = button(page, 'Закрыть');
    expect(await minimize.getAttribute('title')).toBe('Свернуть');
    expect(await close.getAttribute('title')).toBe('Закрыть');
    const size = await minimize.boundingBox();
    expect([size!.width, size!.height]).toEqual([13, 13]);
    expect(await minimize.evaluate((el) => getComputedStyle(el).backgroundColor)).toBe(rgb.border);
    await minimize.hover();
    await expect
      .poll(() => minimize.evaluate((el) => getComputedStyle(el).backgroundColor))
      .toBe('rgb(250, 204, 21)');
    await close.hover();
    await expect
      .poll(() => close.evaluate((el) => getComputedStyle(el).backgroundColor))
      .toBe(rgb.destructive);

    expect(await motion(page, '.window-btn')).toEqual([
      'background-color, transform',
      '0.12s, 0.12s',
      'ease, ease',
    ]);
    // Pressed: scaled to 0.9; the press completes as a click.
    const at = (await minimize.boundingBox())!;
    await page.mouse.move(at.x + 6, at.y + 6);
    await page.mouse.down();
    await expect
      .poll(() => minimize.evaluate((el) => getComputedStyle(el).transform))
      .toBe('matrix(0.9, 0, 0, 0.9, 0, 0)');
    await page.mouse.up();
    await close.click();
    await expect
      .poll(async () => (await w.calls()).map((c) => c.cmd))
      .toEqual(['window.minimize', 'window.close']);

    // Keyboard: the round buttons first, then the screen; the ring shows on buttons only.
    await page.mouse.move(500, 400);
    await button(page, 'Продолжить').click();
    await expect.poll(() => page.locator('#target-dir').inputValue()).toBe(DEFAULT_DIR);
    // Start keyboard navigation from the top of the document.
    await page.evaluate(() => {
      document.body.tabIndex = -1;
      document.body.focus();
      document.body.removeAttribute('tabindex');
    });
    const order: string[] = [];
    const rings: string[] = [];
    for (let i = 0; i < 6; i++) {
      await page.keyboard.press('Tab');
      await transitionsDone(page); // buttons animate every property over 150 ms, the ring too
      const [label, ring] = await page.evaluate(() => {
        const el = document.activeElement as HTMLElement;
        const s = getComputedStyle(el);
        return [
          el.getAttribute('aria-label') ?? el.id ?? '',
          `${s.outlineStyle} ${s.outlineWidth} ${s.outlineColor} ${s.outlineOffset}`,
        ];
      });
      order.push(label || (await page.evaluate(() => (document.activeElement as HTMLElement).innerText)));
      rings.push(ring);
    }
    expect(order).toEqual(['Свернуть', 'Закрыть', 'target-dir', 'Обзор', 'Назад', 'Далее']);
    const ring = `solid 2px ${rgb.ring} 2px`;
    expect(rings).toEqual([ring, ring, rings[2], ring, ring, ring]);
    expect(rings[2].startsWith('none')).toBe(true);

    // Enter in the field does nothing; Enter on a focused button presses it.
    await page.locator('#target-dir').focus();
    await page.keyboard.press('Enter');
    expect(await page.getByText('Папка установки').isVisible()).toBe(true);
    await button(page, 'Далее').focus();
    await page.keyboard.press('Enter');
    await page.getByText('Параметры').waitFor();
    const first = page.getByRole('checkbox').first();
    await first.focus();
    await page.keyboard.press('Space');
    expect(await first.getAttribute('aria-checked')).toBe('false');
    expect(w.consoleErrors).toEqual([]);
    await page.close();
  });
});

describe('the production bundle', () => {
  test('only the web-font stylesheet is asked for off this machine, and the page is whole without it', async () => {
    const w = await open();
    const { page } = w;
    await toInstalling(w);
    expect(w.offMachine).toHaveLength(1);
    expect(new URL(w.offMachine[0]).hostname).toBe(FONT_HOST);
    expect(w.offMachine[0]).toContain('family=Inter:wght@400;500;600;700');
    expect(w.offMachine[0]).toContain('family=JetBrains+Mono:wght@400;500;600');
    expect(w.offMachine[0]).toContain('display=swap');
    // The page's own stylesheet still applies in full.
    expect((await box(page, 'header')).height).toBe(36);
    expect(w.consoleErrors).toEqual([]);
    await page.close();
  });

  test('dist holds index.html, one script and one stylesheet under /assets/', () => {
    const assets = readdirSync(join(DIST, 'assets'));
    expect(readdirSync(DIST).sort()).toEqual(['assets', 'index.html']);
    expect(assets).toHaveLength(2);
    const script = assets.find((f) => /^index-[\w-]+\.js$/.test(f));
    const sheet = assets.find((f) => /^index-[\w-]+\.css$/.test(f));
    const html = readFileSync(join(DIST, 'index.html'), 'utf8');
    expect(html).toContain(`<script type="module" crossorigin src="/assets/${script}"></script>`);
    expect(html).toContain(`<link rel="stylesheet" crossorigin href="/assets/${sheet}">`);
    expect(html).toContain('<link rel="icon" href="data:," />');
    expect(html).toContain('<html lang="ru" class="dark">');
  });

  test('a second build gives the same bytes', () => {
    const out = mkdtempSync(join(tmpdir(), 'kestrune-ui-build-'));
    try {
      execFileSync(
        join(UI, 'node_modules/.bin/vite'),
        ['build', '--outDir', out, '--emptyOutDir', '--logLevel', 'error'],
        {
          cwd: UI,
          // As `npm run build` runs it: the test runner's own variables change the output.
          env: {
            ...Object.fromEntries(Object.entries(process.env).filter(([k]) => !k.startsWith('VITEST'))),
            NODE_ENV: 'production',
          },
        },
      );
      const digest = (dir: string) =>
        ['index.html', ...readdirSync(join(dir, 'assets')).map((f) => `assets/${f}`)].map(
          (f) =>
            `${f} ${createHash('sha256')
              .update(readFileSync(join(dir, f)))
              .digest('hex')}`,
        );
      expect(digest(out)).toEqual(digest(DIST));
    } finally {
      rmSync(out, { recursive: true, force: true });
    }
  });
});
