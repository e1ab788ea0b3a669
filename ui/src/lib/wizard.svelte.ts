// The wizard's state, its steps and the only moves between them.

export const STEPS = ['welcome', 'folder', 'options', 'installing', 'done'] as const;
export type Step = (typeof STEPS)[number];

/** The record sent as `opts` of `install_launcher`: exactly these four keys. */
export interface InstallOptions {
  targetDir: string;
  desktopShortcut: boolean;
  startMenuShortcut: boolean;
  launchAfter: boolean;
}

/** What `install_launcher` answers on success. */
export interface InstallResult {
  installDir: string;
  launcherExe: string;
  launchAfter: boolean;
}

/** "Далее" on the folder step: the folder must hold more than white space. */
export const folderAccepted = (targetDir: string) => targetDir.trim() !== '';

/** The steps that show the dots, in order; the others show none. */
export const DOT_STEPS: readonly Step[] = ['welcome', 'folder', 'options'];

export class Wizard {
  step = $state<Step>('welcome');
  targetDir = $state('');
  desktopShortcut = $state(true);
  startMenuShortcut = $state(true);
  launchAfter = $state(true);
  launcherExe = $state('');

  /** Built afresh on every call; `targetDir` exactly as typed, not trimmed. */
  options(): InstallOptions {
    return {
      targetDir: this.targetDir,
      desktopShortcut: this.desktopShortcut,
      startMenuShortcut: this.startMenuShortcut,
      launchAfter: this.launchAfter,
    };
  }

  /** The user's moves; a move not listed here (or not allowed now) does nothing. */
  move(to: Step): boolean {
    const allowed =
      (this.step === 'welcome' && to === 'folder') ||
      (this.step === 'folder' && to === 'welcome') ||
      (this.step === 'folder' && to === 'options' && folderAccepted(this.targetDir)) ||
      (this.step === 'options' && (to === 'folder' || to === 'installing'));
    if (allowed) this.step = to;
    return allowed;
  }

  /** `install_launcher` succeeded: keep what the last screen needs and go there. */
  installed(result: InstallResult): void {
    if (this.step !== 'installing') return;
    this.launcherExe = typeof result?.launcherExe === 'string' ? result.launcherExe : '';
    if (typeof result?.launchAfter === 'boolean') this.launchAfter = result.launchAfter;
    this.step = 'done';
  }
}
