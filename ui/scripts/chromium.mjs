// Chromium as the tests and scripts/run start it: every folder it would write (profile,
// configuration, caches, crash reports) lies under one folder that the caller owns. Without
// that, whatever profile it is given, Chromium makes ~/.config/chromium/Crash Reports and,
// through GLib, ~/.cache/dconf in the home folder of whoever runs it.
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';

export const CHROMIUM = '/usr/bin/chromium';

/** Switches for a test browser: no sandbox (tests may run as root), nothing off the machine. */
export const CHROMIUM_ARGS = [
  '--no-sandbox',
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
];

/**
 * The profile folder, environment and switch that keep a Chromium inside `dir`.
 * @param {string} dir
 */
export function chromiumInside(dir) {
  const config = join(dir, 'config');
  const cache = join(dir, 'cache');
  const crashes = join(dir, 'crashes');
  for (const d of [config, cache, crashes]) mkdirSync(d, { recursive: true });
  return {
    profile: join(dir, 'profile'),
    /** @type {Record<string, string>} */
    env: { ...clean(process.env), XDG_CONFIG_HOME: config, XDG_CACHE_HOME: cache },
    args: [`--crash-dumps-dir=${crashes}`],
  };
}

/** @param {NodeJS.ProcessEnv} env */
const clean = (env) =>
  Object.fromEntries(
    Object.entries(env).filter(/** @returns {e is [string, string]} */ (e) => e[1] !== undefined),
  );
