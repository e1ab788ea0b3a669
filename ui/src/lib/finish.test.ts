import { expect, test } from 'vitest';
import { ScriptedNative, settle } from '../test/scripted-native';
import { createFinisher } from './finish';

test.each([
  [true, 'C:\\K\\kestrune.exe', ['launch_installed_launcher', 'window.close']],
  [true, '', ['window.close']],
  [false, 'C:\\K\\kestrune.exe', ['window.close']],
])('launchAfter %s, launcherExe %j: %j', async (launchAfter, launcherExe, calls) => {
  const native = new ScriptedNative({ launch_installed_launcher: { value: null } });
  const finish = createFinisher(native, () => ({ launchAfter, launcherExe }));
  await finish();
  await finish();
  expect(native.calls.map((c) => c.cmd)).toEqual(calls);
});

test('the window closes only after the launch has settled, even when both fail', async () => {
  const native = new ScriptedNative({ 'window.close': { error: 'refused' } });
  const finish = createFinisher(native, () => ({ launchAfter: true, launcherExe: 'C:\\K\\kestrune.exe' }));
  const done = finish();
  await settle();
  expect(native.calls.map((c) => c.cmd)).toEqual(['launch_installed_launcher']);
  native.fail('launch_installed_launcher', 'Не удалось запустить');
  await expect(done).resolves.toBeUndefined();
  expect(native.calls.map((c) => c.cmd)).toEqual(['launch_installed_launcher', 'window.close']);
});
