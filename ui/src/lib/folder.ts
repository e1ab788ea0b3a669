// The folder step's two calls. Both ignore failures: the field simply stays as it is.
import type { Native } from './native';

/**
 * Asks for the default folder and stores it only if the field is still empty when the
 * answer arrives, so whatever the user typed or picked meanwhile wins.
 */
export async function fillDefaultFolder(
  native: Native,
  read: () => string,
  write: (dir: string) => void,
): Promise<void> {
  let dir: unknown;
  try {
    dir = await native.invoke('default_install_dir');
  } catch {
    return;
  }
  if (typeof dir === 'string' && read() === '') write(dir);
}

/** Opens the folder dialog; a chosen path replaces the field whole. */
export async function pickFolder(native: Native, write: (dir: string) => void): Promise<void> {
  let dir: string | null;
  try {
    dir = await native.openFolderDialog();
  } catch {
    return;
  }
  if (dir !== null) write(dir);
}
