import { describe, expect, test } from 'vitest';
import { STEPS, Wizard, folderAccepted, type Step } from './wizard.svelte';

describe('moves', () => {
  // [from, to, allowed] for every pair of steps; targetDir holds a folder.
  const allowed = new Set([
    'welcome>folder',
    'folder>welcome',
    'folder>options',
    'options>folder',
    'options>installing',
  ]);
  const pairs = STEPS.flatMap((from) => STEPS.map((to) => [from, to] as [Step, Step]));

  test.each(pairs)('%s -> %s', (from, to) => {
    const wizard = new Wizard();
    wizard.step = from;
    wizard.targetDir = 'C:\\K';
    expect(wizard.move(to)).toBe(allowed.has(`${from}>${to}`));
    expect(wizard.step).toBe(allowed.has(`${from}>${to}`) ? to : from);
  });

  test.each([
    ['', false],
    ['   ', false],
    ['\t\u00a0\u3000', false],
    [' C:\\K ', true],
    ['x', true],
  ])('"Далее" with %j: %s', (dir, ok) => {
    expect(folderAccepted(dir)).toBe(ok);
    const wizard = new Wizard();
    wizard.step = 'folder';
    wizard.targetDir = dir;
    expect(wizard.move('options')).toBe(ok);
  });
});

describe('state', () => {
  test('initial values', () => {
    const w = new Wizard();
    expect([
      w.step,
      w.targetDir,
      w.desktopShortcut,
      w.startMenuShortcut,
      w.launchAfter,
      w.launcherExe,
    ]).toEqual(['welcome', '', true, true, true, '']);
  });

  test('the options record: exactly four keys, built afresh, folder untouched', () => {
    const w = new Wizard();
    w.targetDir = '  C:\\Games\\  ';
    w.startMenuShortcut = false;
    const first = w.options();
    expect(Object.keys(first)).toEqual(['targetDir', 'desktopShortcut', 'startMenuShortcut', 'launchAfter']);
    expect(first).toEqual({
      targetDir: '  C:\\Games\\  ',
      desktopShortcut: true,
      startMenuShortcut: false,
      launchAfter: true,
    });
    w.launchAfter = false;
    expect(w.options()).not.toBe(first);
    expect(w.options().launchAfter).toBe(false);
    expect(first.launchAfter).toBe(true);
  });

  test('a result moves installing to done and sets launcherExe and launchAfter', () => {
    const w = new Wizard();
    w.step = 'installing';
    w.installed({ installDir: 'C:\\K', launcherExe: 'C:\\K\\kestrune.exe', launchAfter: false });
    expect([w.step, w.launcherExe, w.launchAfter]).toEqual(['done', 'C:\\K\\kestrune.exe', false]);
  });
});
