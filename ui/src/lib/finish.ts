// "Готово": start the launcher if asked to, then close the window. Acts once.
import type { Native } from './native';

export function createFinisher(native: Native, read: () => { launchAfter: boolean; launcherExe: string }) {
  let finishing = false;
  return async function finish(): Promise<void> {
    if (finishing) return;
    finishing = true;
    const { launchAfter, launcherExe } = read();
    if (launchAfter && launcherExe !== '') {
      await native.invoke('launch_installed_launcher', { launcherExe }).catch(() => {});
    }
    await native.close().catch(() => {});
  };
}
