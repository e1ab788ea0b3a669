// Keyboard focus and what a screen reader gets, in headless Chromium at 560 x 440: each step
// hands the focus to its primary action, Enter alone walks from welcome to done, and
// Chromium's accessibility tree carries the progress bar and the failure.
import type { CDPSession, Page } from 'playwright-core';
import { describe, expect, test } from 'vitest';
import { DEFAULT_DIR, style, wizardSession, type FakeScript, type Wizard } from './harness';

const session = wizardSession();
const open = session.open;
const button = (page: Page, name: string) => page.getByRole('button', { name, exact: true });
const RESULT = { installDir: DEFAULT_DIR, launcherExe: `${DEFAULT_DIR}\\kestrune.exe`, launchAfter: true };
const FAILURE =
  'Не удалось записать файл. Закройте программы, которые его используют, и повторите.\nSharing violation.';

/** What holds the focus: a button's text, the input's id, or "body". */
const focused = (page: Page) =>
  page.evaluate(() => {
    const el = document.activeElement;
    if (!el || el === document.body) return 'body';
    return el.id || (el as HTMLElement).innerText.trim();
  });

/** Whether the focused element draws the keyboard focus ring. */
const ringShown = (page: Page) => page.evaluate(() => document.activeElement!.matches(':focus-visible'));

const heading = (page: Page) => page.getByRole('heading').first().innerText();

/** The install call was made and is open: `w.reply` settles it. */
const installCalls = async (w: Wizard) => (await w.calls('install_launcher')).length;

describe('focus', () => {
  test('each step gives the focus to its primary action, after mouse presses too', async () => {
    const w = await open();
    const { page } = w;
    expect(await focused(page)).toBe('Продолжить');
    // No keyboard used yet: the welcome screen looks as it does without the focus.
    expect(await ringShown(page)).toBe(false);

    await button(page, 'Продолжить').click();
    await expect.poll(() => focused(page)).toBe('Далее');
    expect(await ringShown(page)).toBe(false); // moved there after a mouse press
    expect(await page.locator('#target-dir').inputValue()).toBe(DEFAULT_DIR);
    await button(page, 'Далее').click();
    await expect.poll(() => focused(page)).toBe('Установить');
    // Back on the folder step with a folder set: "Далее" is enabled at once and has the focus.
    await button(page, 'Назад').click();
    await expect.poll(() => focused(page)).toBe('Далее');
    await button(page, 'Далее').click();
    await button(page, 'Установить').click();
    await expect.poll(() => installCalls(w)).toBe(1);
    expect(await focused(page)).toBe('body'); // nothing to press while it runs

    await w.reply('install_launcher', { ok: false, error: FAILURE });
    await expect.poll(() => focused(page)).toBe('Повторить');
    await button(page, 'Повторить').click();
    await expect.poll(() => installCalls(w)).toBe(2);
    await w.reply('install_launcher', { ok: false, error: FAILURE });
    await expect.poll(() => focused(page)).toBe('Повторить'); // again, after each failure
    await button(page, 'Повторить').click();
    await expect.poll(() => installCalls(w)).toBe(3);
    await w.reply('install_launcher', { ok: true, value: RESULT });
    await expect.poll(() => focused(page)).toBe('Готово');
    expect(w.consoleErrors).toEqual([]);
    await page.close();
  });

  test('the folder step never takes the focus from the field, and gives it the focus without a default', async () => {
    // The default arrives while the user is in the field: the focus stays there.
    let w = await open({ answers: { default_install_dir: 'hold' } });
    let { page } = w;
    await button(page, 'Продолжить').click();
    await page.locator('#target-dir').click();
    await w.reply('default_install_dir', { ok: true, value: DEFAULT_DIR });
    await expect.poll(() => page.locator('#target-dir').inputValue()).toBe(DEFAULT_DIR);
    // The step hands the focus over in the same update that enables "Далее", so it is settled.
    await expect.poll(() => button(page, 'Далее').isEnabled()).toBe(true);
    expect(await focused(page)).toBe('target-dir');
    await page.close();

    // No default: "Далее" stays disabled, so the field is where to type.
    w = await open({ answers: { default_install_dir: { ok: false, error: 'no folder' } } });
    page = w.page;
    await button(page, 'Продолжить').click();
    await expect.poll(() => focused(page)).toBe('target-dir');
    expect(await button(page, 'Далее').isDisabled()).toBe(true);
    await page.keyboard.type('D:\\Games\\Kestrune');
    await expect.poll(() => focused(page)).toBe('target-dir'); // enabling "Далее" takes nothing
    expect(await button(page, 'Далее').isEnabled()).toBe(true);
    expect(w.consoleErrors).toEqual([]);
    await page.close();
  });

  test('the focused folder field changes its border colour and draws no outline', async () => {
    const w = await open();
    const { page } = w;
    await button(page, 'Продолжить').click();
    await expect.poll(() => focused(page)).toBe('Далее');
    const field = '#target-dir >> xpath=..';
    const look = async () => ({
      ...(await style(page, field, 'border-top-color')),
      ...(await style(page, '#target-dir', 'outline-style')),
    });
    expect(await look()).toEqual({ 'border-top-color': 'rgb(54, 54, 62)', 'outline-style': 'none' });
    await page.keyboard.press('Shift+Tab'); // Назад
    await page.keyboard.press('Shift+Tab'); // Обзор
    await page.keyboard.press('Shift+Tab');
    expect(await focused(page)).toBe('target-dir');
    expect(await look()).toEqual({ 'border-top-color': 'rgb(96, 165, 250)', 'outline-style': 'none' });
    await page.keyboard.press('Tab');
    expect(await look()).toEqual({ 'border-top-color': 'rgb(54, 54, 62)', 'outline-style': 'none' });
    await page.close();
  });
});

describe('Enter alone', () => {
  test('walks from welcome to done, through a failure and "Повторить"', async () => {
    const w = await open();
    const { page } = w;
    const enter = () => page.keyboard.press('Enter');

    await enter();
    await expect.poll(() => heading(page)).toBe('Папка установки');
    // "Далее" takes the focus once the default has filled the field.
    await expect.poll(() => focused(page)).toBe('Далее');
    expect(await ringShown(page)).toBe(true); // moved there by the keyboard

    // A held Enter repeats; the repeat must not press the next step's action as well.
    await page.keyboard.down('Enter');
    await expect.poll(() => heading(page)).toBe('Параметры');
    await expect.poll(() => focused(page)).toBe('Установить');
    // A key press, with the click it causes and the update after it, is over once it has been
    // sent: the page is checked right after.
    await page.keyboard.down('Enter'); // auto-repeat
    await page.keyboard.up('Enter');
    expect(await heading(page)).toBe('Параметры');
    expect(await installCalls(w)).toBe(0);

    await enter();
    await expect.poll(() => installCalls(w)).toBe(1);
    await w.reply('install_launcher', { ok: false, error: FAILURE });
    await expect.poll(() => focused(page)).toBe('Повторить');
    await enter();
    await expect.poll(() => installCalls(w)).toBe(2);
    await w.reply('install_launcher', { ok: true, value: RESULT });
    await expect.poll(() => focused(page)).toBe('Готово');
    await enter();
    await expect.poll(async () => (await w.calls('window.close')).length).toBe(1);
    expect((await w.calls('launch_installed_launcher')).map((c) => c.args)).toEqual([
      { launcherExe: RESULT.launcherExe },
    ]);
    const [first, second] = await w.calls('install_launcher');
    expect(second.args).toEqual(first.args);
    expect(w.consoleErrors).toEqual([]);
    await page.close();
  });
});

interface AXValue {
  value?: unknown;
}
interface AXNode {
  nodeId: string;
  ignored: boolean;
  role?: AXValue;
  name?: AXValue;
  value?: AXValue;
  properties?: { name: string; value: AXValue }[];
  childIds?: string[];
}

/** Chromium's own accessibility tree of the page, as a screen reader is given it. */
async function axTree(cdp: CDPSession) {
  const { nodes } = (await cdp.send('Accessibility.getFullAXTree')) as { nodes: AXNode[] };
  const byId = new Map(nodes.map((n) => [n.nodeId, n]));
  const visible = nodes.filter((n) => !n.ignored);
  const prop = (n: AXNode, name: string) => n.properties?.find((p) => p.name === name)?.value.value;
  /** Text of all static text below `n`. */
  const text = (n: AXNode): string =>
    n.role?.value === 'StaticText'
      ? String(n.name?.value ?? '')
      : (n.childIds ?? [])
          .map((id) => byId.get(id))
          .map((c) => (c ? text(c) : ''))
          .join('');
  return {
    roles: (role: string) => visible.filter((n) => n.role?.value === role),
    names: (role: string) => visible.filter((n) => n.role?.value === role).map((n) => n.name?.value),
    prop,
    text,
    /** Every static text node that a reader can reach. */
    texts: () => visible.filter((n) => n.role?.value === 'StaticText').map((n) => n.name?.value),
  };
}

describe('accessibility tree', () => {
  test('controls of each step, the progress bar and the announced failure', async () => {
    const w = await open();
    const { page } = w;
    const cdp = await session.context().newCDPSession(page);

    let ax = await axTree(cdp);
    expect(ax.names('button')).toEqual(['Свернуть', 'Закрыть', 'Продолжить']);
    await button(page, 'Продолжить').click();
    await expect.poll(() => page.locator('#target-dir').inputValue()).toBe(DEFAULT_DIR);
    ax = await axTree(cdp);
    expect(ax.names('textbox')).toEqual(['Путь']);
    expect(ax.names('button')).toEqual(['Свернуть', 'Закрыть', 'Обзор', 'Назад', 'Далее']);
    await button(page, 'Далее').click();
    ax = await axTree(cdp);
    expect(ax.names('checkbox')).toEqual([
      'Ярлык на рабочем столе Быстрый доступ с рабочего стола',
      'Ярлык в меню «Пуск» Найти через поиск Windows',
      'Запустить после установки Открыть Kestrune сразу по завершении',
    ]);
    expect(ax.roles('checkbox').map((n) => ax.prop(n, 'checked'))).toEqual(['true', 'true', 'true']);

    await button(page, 'Установить').click();
    await expect.poll(() => installCalls(w)).toBe(1);
    const bar = async () => {
      const tree = await axTree(cdp);
      const bars = tree.roles('progressbar');
      expect(bars).toHaveLength(1);
      const [node] = bars;
      return {
        name: node.name?.value,
        min: tree.prop(node, 'valuemin'),
        max: tree.prop(node, 'valuemax'),
        now: node.value?.value,
        // Chromium's tree reports `valuetext` empty even where it is set (on a slider too): read the attribute.
        text: await page.locator('[role="progressbar"]').getAttribute('aria-valuetext'),
        alerts: tree.roles('alert').map(tree.text),
        // Each label once: the bar's value text, not a second copy beneath it.
        phaseTexts: tree.texts().filter((t) => String(t).includes('Подготовка') || t === '0%').length,
      };
    };
    expect(await bar()).toEqual({
      name: 'Установка Kestrune',
      min: 0,
      max: 100,
      now: 0,
      text: 'Подготовка… 0%',
      alerts: [],
      phaseTexts: 0,
    });
    await w.emit('install_progress', { phase: 'Копирование Kestrune', pct: 42.5 });
    await expect.poll(async () => (await bar()).text).toBe('Копирование Kestrune… 43%');
    expect((await bar()).now).toBe(43);
    // The shown percentage is not clamped; the bar's value stops where its fill is clipped.
    await w.emit('install_progress', { phase: 'Завершение', pct: 250 });
    await expect.poll(async () => (await bar()).text).toBe('Завершение… 250%');
    expect((await bar()).now).toBe(100);

    await w.reply('install_launcher', { ok: false, error: FAILURE });
    await expect.poll(async () => (await bar()).alerts).toEqual([FAILURE]);
    const failed = await bar();
    expect([failed.text, failed.now]).toEqual(['Ошибка', undefined]);
    expect((await axTree(cdp)).names('button')).toEqual(['Свернуть', 'Закрыть', 'Повторить']);
    expect(w.consoleErrors).toEqual([]);
    await page.close();
  });
});
