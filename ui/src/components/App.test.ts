// The wizard's flow with a scripted native side: moves, the default folder, the installation
// run, retry and finishing.
import { render, screen } from '@testing-library/svelte';
import userEvent from '@testing-library/user-event';
import { describe, expect, test } from 'vitest';
import { ScriptedNative, settle, type Outcome } from '../test/scripted-native';
import App from './App.svelte';

const DIR = 'C:\\Users\\Игрок\\AppData\\Local\\Kestrune';
const RESULT = { installDir: DIR, launcherExe: `${DIR}\\kestrune.exe`, launchAfter: true };

function start(script: Record<string, Outcome | 'hold'> = {}) {
  const native = new ScriptedNative(script);
  const user = userEvent.setup();
  const { container } = render(App, { props: { native } });
  const press = (name: string) => user.click(screen.getByRole('button', { name }));
  const field = () => screen.queryByLabelText<HTMLInputElement>('Путь');
  const next = () => screen.getByRole<HTMLButtonElement>('button', { name: 'Далее' });
  const label = (what: 'phase' | 'pct' | 'error') =>
    container.querySelector(`[data-${what}]`)?.textContent ?? null;
  const fill = () => container.querySelector<HTMLElement>('[data-progress-fill]')!;
  const heading = () => screen.getByRole('heading').textContent;
  return { native, user, container, press, field, next, label, fill, heading };
}

/** welcome -> folder, answering the default folder. */
async function atFolder(w: ReturnType<typeof start>) {
  await w.press('Продолжить');
  w.native.answer('default_install_dir', DIR);
  await settle();
}

/** ... -> options -> installing, with the subscription answered. */
async function atInstalling(w: ReturnType<typeof start>) {
  await atFolder(w);
  await w.press('Далее');
  await w.press('Установить');
  await settle();
}

describe('folder step', () => {
  test('the welcome step calls nothing; the folder step asks for the default once', async () => {
    const w = start();
    expect(w.heading()).toBe('Kestrune');
    expect(w.native.calls).toEqual([]);
    await w.press('Продолжить');
    expect(w.field()!.value).toBe('');
    expect(w.next().disabled).toBe(true);
    expect(w.native.called('default_install_dir')).toEqual([{ cmd: 'default_install_dir', args: {} }]);
    w.native.answer('default_install_dir', DIR);
    await settle();
    expect(w.field()!.value).toBe(DIR);
    expect(w.next().disabled).toBe(false);
    expect(w.native.called('default_install_dir')).toHaveLength(1);
  });

  test('an answer never overwrites what the user typed meanwhile', async () => {
    const w = start();
    await w.press('Продолжить');
    await w.user.type(w.field()!, 'D:\\K');
    w.native.answer('default_install_dir', DIR);
    await settle();
    expect(w.field()!.value).toBe('D:\\K');
  });

  test('emptying the field brings the default back', async () => {
    const w = start();
    await atFolder(w);
    await w.user.clear(w.field()!);
    expect(w.next().disabled).toBe(true);
    expect(w.native.called('default_install_dir')).toHaveLength(2);
    w.native.answer('default_install_dir', DIR);
    await settle();
    expect(w.field()!.value).toBe(DIR);
  });

  test('spaces only keep "Далее" disabled and are not refilled', async () => {
    const w = start();
    await atFolder(w);
    await w.user.clear(w.field()!);
    await w.user.type(w.field()!, '   ');
    w.native.answer('default_install_dir', DIR); // the answer to the clearing arrives late
    await settle();
    expect(w.field()!.value).toBe('   ');
    expect(w.next().disabled).toBe(true);
    expect(w.native.called('default_install_dir')).toHaveLength(2);
    await w.user.click(w.next());
    expect(w.heading()).toBe('Папка установки');
  });

  test('leading and trailing spaces are kept and sent as typed', async () => {
    const w = start({ 'event.listen': 'hold' });
    await atFolder(w);
    await w.user.clear(w.field()!);
    await w.user.type(w.field()!, '  D:\\Games\\K  ');
    expect(w.next().disabled).toBe(false);
    await w.press('Далее');
    expect(screen.getByText('D:\\Games\\K', { exact: false }).textContent).toBe('  D:\\Games\\K  ');
    await w.press('Установить');
    w.native.answer('event.listen', 1);
    await settle();
    expect(w.native.called('install_launcher')[0].args).toEqual({
      opts: {
        targetDir: '  D:\\Games\\K  ',
        desktopShortcut: true,
        startMenuShortcut: true,
        launchAfter: true,
      },
    });
  });

  test('a failing default shows nothing and leaves the field empty', async () => {
    const w = start({ default_install_dir: { error: 'boom' } });
    await w.press('Продолжить');
    await settle();
    expect(w.field()!.value).toBe('');
    expect(w.next().disabled).toBe(true);
    expect(screen.queryByText('boom')).toBeNull();
    await w.user.type(w.field()!, 'E:\\K');
    expect(w.next().disabled).toBe(false);
  });

  test('the folder dialog: a path replaces the field; cancel and failure change nothing', async () => {
    const w = start();
    await atFolder(w);
    await w.press('Обзор');
    expect(w.native.called('dialog.open')[0].args).toEqual({ directory: true, multiple: false });
    w.native.answer('dialog.open', null);
    await settle();
    expect(w.field()!.value).toBe(DIR);
    await w.press('Обзор');
    w.native.fail('dialog.open', 'no dialog');
    await settle();
    expect(w.field()!.value).toBe(DIR);
    await w.press('Обзор');
    w.native.answer('dialog.open', 'F:\\Apps\\Kestrune');
    await settle();
    expect(w.field()!.value).toBe('F:\\Apps\\Kestrune');
  });

  test('Enter in the field does nothing', async () => {
    const w = start();
    await atFolder(w);
    await w.user.type(w.field()!, '{Enter}');
    expect(w.heading()).toBe('Папка установки');
  });
});

describe('moves', () => {
  test('back and forth keeps the folder and the toggles without a second call', async () => {
    const w = start();
    await atFolder(w);
    await w.user.clear(w.field()!);
    await w.user.type(w.field()!, 'G:\\Mine');
    w.native.answer('default_install_dir', DIR);
    await settle();
    await w.press('Далее');
    expect(w.heading()).toBe('Параметры');
    const boxes = () => screen.getAllByRole('checkbox').map((b) => b.getAttribute('aria-checked'));
    expect(boxes()).toEqual(['true', 'true', 'true']);
    await w.user.click(screen.getByRole('checkbox', { name: /Ярлык в меню «Пуск»/ }));
    expect(boxes()).toEqual(['true', 'false', 'true']);

    await w.press('Назад');
    expect(w.field()!.value).toBe('G:\\Mine');
    await w.press('Далее');
    expect(boxes()).toEqual(['true', 'false', 'true']);
    await w.press('Назад');
    await w.press('Назад');
    expect(w.heading()).toBe('Kestrune');
    await w.press('Продолжить');
    expect(w.field()!.value).toBe('G:\\Mine');
    expect(w.native.called('default_install_dir')).toHaveLength(2); // the first visit and the clearing
  });

  test('the installing step offers no way back', async () => {
    const w = start();
    await atInstalling(w);
    expect(screen.queryByRole('button', { name: 'Назад' })).toBeNull();
    expect(w.container.querySelectorAll('[data-step-dot]')).toHaveLength(0);
  });
});

describe('installation run', () => {
  test('the subscription is in place before install_launcher, and removed when it settles', async () => {
    const w = start({ 'event.listen': 'hold' });
    await atFolder(w);
    await w.press('Далее');
    await w.press('Установить');
    expect(w.native.called('event.listen')).toEqual([
      { cmd: 'event.listen', args: { event: 'install_progress' } },
    ]);
    expect(w.native.called('install_launcher')).toEqual([]);
    expect([w.label('phase'), w.label('pct')]).toEqual(['Подготовка…', '0%']);
    w.native.answer('event.listen', 7);
    await settle();
    expect(w.native.called('install_launcher')).toHaveLength(1);
    expect(w.native.listening('install_progress')).toBe(1);
    expect(w.native.called('event.unlisten')).toEqual([]);

    w.native.emit('install_progress', { phase: 'Подготовка', pct: 5 });
    await settle();
    expect([w.label('phase'), w.label('pct')]).toEqual(['Подготовка…', '5%']);
    w.native.emit('install_progress', { phase: 'Копирование Kestrune', pct: 42.5 });
    await settle();
    expect([w.label('phase'), w.label('pct')]).toEqual(['Копирование Kestrune…', '43%']);
    expect(w.fill().style.width).toBe('43%');
    w.native.emit('install_progress', { phase: 'Установка деинсталлера', pct: 42.4 });
    await settle();
    expect(w.label('pct')).toBe('42%');
    // Nothing forces the values to rise.
    w.native.emit('install_progress', { phase: 'Подготовка', pct: 3 });
    await settle();
    expect([w.label('phase'), w.label('pct')]).toEqual(['Подготовка…', '3%']);

    w.native.answer('install_launcher', RESULT);
    await settle();
    expect(w.native.listening('install_progress')).toBe(0);
    expect(w.native.called('event.unlisten')).toHaveLength(1);
    expect(w.heading()).toBe('Kestrune установлен!');
  });

  test('events after the answer are not applied', async () => {
    const w = start();
    await atInstalling(w);
    w.native.emit('install_progress', { phase: 'Завершение', pct: 100 });
    w.native.fail('install_launcher', 'сбой');
    await settle();
    // A late event through the old handler changes nothing.
    for (const h of w.native.everSubscribed) h({ phase: 'Поздно', pct: 77 });
    await settle();
    expect([w.label('phase'), w.label('pct'), w.label('error')]).toEqual(['Ошибка', '', 'сбой']);
  });

  test('a failing install shows the error, a full red bar, and "Повторить" runs again with the same record', async () => {
    const w = start();
    await atFolder(w);
    await w.press('Далее');
    await w.user.click(screen.getByRole('checkbox', { name: /Ярлык на рабочем столе/ }));
    await w.press('Установить');
    await settle();
    w.native.emit('install_progress', { phase: 'Копирование Kestrune', pct: 25 });
    await settle();
    const error = 'Не удалось заменить «C:\\K\\kestrune.exe»: файл занят другим процессом. (os error 32)';
    w.native.fail('install_launcher', error);
    await settle();
    expect([w.label('phase'), w.label('pct'), w.label('error')]).toEqual(['Ошибка', '', error]);
    expect(w.fill().style.width).toBe('100%');
    expect(w.fill().className).toContain('bg-destructive');
    expect(w.container.querySelector('.animate-spinner')).not.toBeNull();

    await w.press('Повторить');
    expect([w.label('phase'), w.label('pct'), w.label('error')]).toEqual(['Подготовка…', '0%', null]);
    expect(w.fill().className).toContain('bg-primary');
    await settle();
    const runs = w.native.called('install_launcher');
    expect(runs).toHaveLength(2);
    expect(runs[1].args).toEqual(runs[0].args);
    expect(runs[0].args).toEqual({
      opts: { targetDir: DIR, desktopShortcut: false, startMenuShortcut: true, launchAfter: true },
    });
    expect(w.native.called('event.listen')).toHaveLength(2);

    // Any number of retries.
    w.native.fail('install_launcher', 'ещё раз');
    await settle();
    await w.press('Повторить');
    await settle();
    expect(w.native.called('install_launcher')).toHaveLength(3);
  });

  test('a failing subscription shows its error and does not call install_launcher', async () => {
    const w = start({ 'event.listen': { error: 'operation event.listen is not allowed' } });
    await atInstalling(w);
    expect([w.label('phase'), w.label('error')]).toEqual(['Ошибка', 'operation event.listen is not allowed']);
    expect(w.native.called('install_launcher')).toEqual([]);
    w.native.script('event.listen', { value: 2 });
    await w.press('Повторить');
    await settle();
    expect(w.native.called('install_launcher')).toHaveLength(1);
  });

  test('a payload that is not a progress record leaves the display as it is', async () => {
    const w = start();
    await atInstalling(w);
    w.native.emit('install_progress', { phase: 'Создание ярлыков', pct: 55 });
    w.native.emit('install_progress', null);
    w.native.emit('install_progress', { pct: 'много' });
    await settle();
    expect([w.label('phase'), w.label('pct')]).toEqual(['Создание ярлыков…', '55%']);
  });

  test('the close button during the installation closes at once', async () => {
    const w = start();
    await atInstalling(w);
    await w.press('Закрыть');
    expect(w.native.called('window.close')).toHaveLength(1);
    expect(w.native.openCalls('install_launcher')).toBe(1);
  });
});

describe('done step', () => {
  test('"Готово" pressed twice launches once, then closes after the launch settled', async () => {
    const w = start({ install_launcher: { value: RESULT } });
    await atInstalling(w);
    expect(w.heading()).toBe('Kestrune установлен!');
    expect(screen.getByText('Нажмите «Готово» — запустим лаунчер.')).toBeTruthy();
    await w.press('Готово');
    await w.press('Готово');
    expect(w.native.called('launch_installed_launcher')).toEqual([
      { cmd: 'launch_installed_launcher', args: { launcherExe: RESULT.launcherExe } },
    ]);
    expect(w.native.called('window.close')).toEqual([]);
    w.native.answer('launch_installed_launcher', null);
    await settle();
    await w.press('Готово');
    expect(w.native.called('window.close')).toHaveLength(1);
    expect(w.native.called('launch_installed_launcher')).toHaveLength(1);
  });

  test('a failing launch still closes the window', async () => {
    const w = start({
      install_launcher: { value: RESULT },
      launch_installed_launcher: { error: 'не запустился' },
    });
    await atInstalling(w);
    await w.press('Готово');
    await settle();
    expect(w.native.called('window.close')).toHaveLength(1);
    expect(screen.queryByText('не запустился')).toBeNull();
  });

  test('all toggles off: false three times, the other sentence, and "Готово" only closes', async () => {
    const w = start({ install_launcher: { value: { ...RESULT, launchAfter: false } } });
    await atFolder(w);
    await w.press('Далее');
    for (const b of screen.getAllByRole('checkbox')) await w.user.click(b);
    await w.press('Установить');
    await settle();
    expect(w.native.called('install_launcher')[0].args).toEqual({
      opts: { targetDir: DIR, desktopShortcut: false, startMenuShortcut: false, launchAfter: false },
    });
    expect(screen.getByText('Найдите его через меню «Пуск» или на рабочем столе.')).toBeTruthy();
    await w.press('Готово');
    await settle();
    expect(w.native.called('launch_installed_launcher')).toEqual([]);
    expect(w.native.called('window.close')).toHaveLength(1);
  });

  test("the result's launchAfter decides the sentence and the launch", async () => {
    const w = start({ install_launcher: { value: { ...RESULT, launchAfter: false } } });
    await atInstalling(w);
    expect(screen.getByText('Найдите его через меню «Пуск» или на рабочем столе.')).toBeTruthy();
    await w.press('Готово');
    await settle();
    expect(w.native.called('launch_installed_launcher')).toEqual([]);
  });
});

describe('title bar', () => {
  test('the round buttons minimise and close; failures show nothing', async () => {
    const w = start({ 'window.minimize': { error: 'нет' } });
    await w.press('Свернуть');
    await w.press('Закрыть');
    await settle();
    expect(w.native.calls.map((c) => c.cmd)).toEqual(['window.minimize', 'window.close']);
    expect(screen.queryByText('нет')).toBeNull();
  });

  test('a press on the bar drags, each press of a double press too, a press on a text does not', async () => {
    const w = start();
    const bar = w.container.querySelector('header')!;
    bar.dispatchEvent(new MouseEvent('mousedown', { bubbles: true, button: 0, detail: 1 }));
    bar.dispatchEvent(new MouseEvent('mousedown', { bubbles: true, button: 0, detail: 2 }));
    screen
      .getByText('— установка')
      .dispatchEvent(new MouseEvent('mousedown', { bubbles: true, button: 0, detail: 1 }));
    await settle();
    expect(w.native.calls.map((c) => c.cmd)).toEqual(['window.start_dragging', 'window.start_dragging']);
  });
});
