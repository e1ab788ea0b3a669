import { describe, expect, test } from 'vitest';
import { ScriptedNative, settle } from '../test/scripted-native';
import { InstallRun, roundPct } from './install.svelte';
import type { InstallOptions, InstallResult } from './wizard.svelte';

const OPTS: InstallOptions = {
  targetDir: 'C:\\K',
  desktopShortcut: true,
  startMenuShortcut: false,
  launchAfter: true,
};

describe('roundPct', () => {
  test.each([
    [42.5, 43],
    [42.4, 42],
    [42.6, 43],
    [0.5, 1],
    [99.5, 100],
    [5, 5],
    [250, 250],
    [-0.4, -0],
    [-2.5, -2],
  ])('%d -> %d', (pct, shown) => expect(roundPct(pct)).toBe(shown));
});

function setup(script = {}) {
  const native = new ScriptedNative(script);
  const done: InstallResult[] = [];
  const run = new InstallRun(
    native,
    () => OPTS,
    (r) => done.push(r),
  );
  return { native, run, done };
}

describe('InstallRun', () => {
  test('subscribes, calls with the options record, unsubscribes, reports the result', async () => {
    const { native, run, done } = setup();
    void run.start();
    await settle();
    expect(native.calls.map((c) => c.cmd)).toEqual(['event.listen', 'install_launcher']);
    expect(native.called('install_launcher')[0].args).toEqual({ opts: OPTS });
    native.emit('install_progress', { phase: 'Регистрация в системе', pct: 80 });
    expect([run.phase, run.pct]).toEqual(['Регистрация в системе…', 80]);
    const result = { installDir: 'C:\\K', launcherExe: 'C:\\K\\kestrune.exe', launchAfter: true };
    native.answer('install_launcher', result);
    await settle();
    expect(done).toEqual([result]);
    expect(native.calls.map((c) => c.cmd)).toEqual(['event.listen', 'install_launcher', 'event.unlisten']);
  });

  test('no event is applied once the call has settled, even through a stale handler', async () => {
    const { native, run } = setup();
    void run.start();
    await settle();
    native.emit('install_progress', { phase: 'Создание ярлыков', pct: 55 });
    native.fail('install_launcher', 'сбой');
    await settle();
    for (const handler of native.everSubscribed) handler({ phase: 'Поздно', pct: 99 });
    expect([run.phase, run.pct, run.error]).toEqual(['Создание ярлыков…', 55, 'сбой']);
  });

  test('a failing unsubscribe is ignored', async () => {
    const { native, run, done } = setup({ 'event.unlisten': { error: 'gone' } });
    void run.start();
    await settle();
    native.answer('install_launcher', { installDir: '', launcherExe: '', launchAfter: false });
    await settle();
    expect(done).toHaveLength(1);
    expect(run.error).toBeNull();
  });

  test('a second start while a run is outstanding does nothing', async () => {
    const { native, run } = setup();
    void run.start();
    void run.start();
    await settle();
    expect(native.called('event.listen')).toHaveLength(1);
    expect(native.called('install_launcher')).toHaveLength(1);
  });
});
