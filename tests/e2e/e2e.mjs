// The whole product, from the outside: the browser host under Wine serves the real wizard,
// Chromium clicks through it like a user, and the results are read back from the Wine
// prefix's files and registry. Then the installed uninstaller removes everything again.
//
// Run by tests/e2e/run, which prepares a fresh Wine prefix and a display.
import { spawn, execFileSync } from 'node:child_process';
import { createRequire } from 'node:module';
import { existsSync, mkdirSync, readFileSync, readdirSync, statSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import assert from 'node:assert/strict';
import { installPhases } from '../../ui/scripts/phases.mjs';
import { CHROMIUM, CHROMIUM_ARGS, chromiumInside } from '../../ui/scripts/chromium.mjs';

const root = process.env.KESTRUNE_ROOT;
const build = process.env.KESTRUNE_BUILD;
const prefix = process.env.WINEPREFIX;
const driveC = join(prefix, 'drive_c');
const { chromium } = createRequire(join(root, 'ui', 'package.json'))('playwright-core');

// The user's folders for this run: the host and the uninstaller see these, not Wine's own.
const home = 'C:\\e2e-home';
const env = {
  USERPROFILE: home,
  APPDATA: `${home}\\AppData\\Roaming`,
  LOCALAPPDATA: `${home}\\AppData\\Local`,
};
const defaultDir = `${env.LOCALAPPDATA}\\Kestrune`;
const startMenuLink = `${env.APPDATA}\\Microsoft\\Windows\\Start Menu\\Programs\\Kestrune\\Kestrune.lnk`;
const desktopLink = `${home}\\Desktop\\Kestrune.lnk`;
// As the native side reports them, from its own table.
const phases = installPhases();

// ---- paths between the two worlds ----
const toUnix = (win) => {
  assert.match(win, /^C:\\/i);
  return join(driveC, ...win.slice(3).split('\\'));
};
const toWine = (unix) => 'Z:' + unix.replaceAll('/', '\\');

function cacheValue(name) {
  const cache = readFileSync(join(build, 'CMakeCache.txt'), 'utf8');
  const m = cache.match(new RegExp(`^${name}:[A-Z]+=(.*)$`, 'm'));
  assert.ok(m, `${name} in CMakeCache.txt`);
  return m[1];
}

// Runs a program with the user's folders of this run. Wine derives these variables from its
// own profile and ignores the Unix environment for them, so a batch file sets them and then
// runs its arguments (kept out of the file, which cmd would read in the OEM code page).
function withEnv(program, ...args) {
  const dir = join(driveC, 'e2e');
  mkdirSync(dir, { recursive: true });
  const lines = ['@echo off', ...Object.entries(env).map(([k, v]) => `set ${k}=${v}`), '%*', 'exit /b %errorlevel%'];
  writeFileSync(join(dir, 'with-env.bat'), lines.join('\r\n') + '\r\n');
  return ['cmd', '/c', 'C:\\e2e\\with-env.bat', program, ...args];
}

function wine(args, options = {}) {
  return spawn('wine', args, { stdio: ['pipe', 'pipe', 'pipe'], ...options });
}

function exited(child, ms, what) {
  return new Promise((resolve, reject) => {
    if (child.exitCode !== null) return resolve(child.exitCode);
    const timer = setTimeout(() => reject(new Error(`${what} did not exit within ${ms} ms`)), ms);
    child.once('exit', (code) => {
      clearTimeout(timer);
      resolve(code);
    });
  });
}

function firstLine(child, pattern, ms, what) {
  return new Promise((resolve, reject) => {
    let text = '';
    const timer = setTimeout(() => reject(new Error(`${what}: no line matching ${pattern} in ${ms} ms; got ${text}`)), ms);
    child.stdout.on('data', (chunk) => {
      text += chunk.toString('utf8');
      const line = text.split(/\r?\n/).find((l) => pattern.test(l));
      if (line) {
        clearTimeout(timer);
        resolve(line.trim());
      }
    });
  });
}

// ---- registry, read with Wine's own reg.exe ----
// `reg export` writes UTF-16, so names and data arrive intact (`reg query` prints through the
// console's code page). Answers the values of the key itself, or null when it is missing.
function regQuery(key) {
  const file = join(driveC, 'e2e', 'query.reg');
  mkdirSync(join(driveC, 'e2e'), { recursive: true });
  try {
    execFileSync('wine', ['reg', 'export', key, 'C:\\e2e\\query.reg', '/y'], { stdio: 'ignore' });
  } catch {
    return null;
  }
  const raw = readFileSync(file);
  const text = (raw[0] === 0xff && raw[1] === 0xfe ? raw.subarray(2).toString('utf16le') : raw.toString('utf8'))
    .replace(/\\\r?\n\s*/g, '');
  const values = {};
  let inKey = false;
  const unquote = (q) => JSON.parse(q.replace(/\t/g, '\\t'));
  for (const line of text.split(/\r?\n/)) {
    if (line.startsWith('[')) {
      inKey = line.slice(1, -1).toLowerCase() === key.replace(/^HKCU\\/i, 'HKEY_CURRENT_USER\\').toLowerCase();
      continue;
    }
    if (!inKey) continue;
    const m = line.match(/^(@|"(?:[^"\\]|\\.)*")=(.*)$/);
    if (!m) continue;
    const name = m[1] === '@' ? '(Default)' : unquote(m[1]);
    const data = m[2];
    if (data.startsWith('"')) values[name] = { type: 'REG_SZ', data: unquote(data) };
    else if (data.startsWith('dword:')) values[name] = { type: 'REG_DWORD', data: `0x${parseInt(data.slice(6), 16).toString(16)}` };
    else values[name] = { type: 'other', data };
  }
  return values;
}
const regAdd = (key, name, data) =>
  execFileSync('wine', ['reg', 'add', key, '/v', name, '/t', 'REG_SZ', '/d', data, '/f'], { stdio: 'ignore' });

// ---- files ----
function listTree(dir, base = dir, out = []) {
  if (!existsSync(dir)) return out;
  for (const name of readdirSync(dir)) {
    const path = join(dir, name);
    out.push(path.slice(base.length));
    if (statSync(path).isDirectory()) listTree(path, base, out);
  }
  return out.sort();
}
const sameBytes = (a, b) => readFileSync(a).equals(readFileSync(b));

async function waitFor(check, ms, what) {
  const end = Date.now() + ms;
  for (;;) {
    const value = check();
    if (value) return value;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 200));
  }
}

// ---- the browser side ----
async function openWizard(browser) {
  const host = wine(withEnv(toWine(join(build, 'bin', 'kestrune-setup-browser.exe'))));
  let hostLog = '';
  host.stderr.on('data', (c) => (hostLog += c));
  const url = await firstLine(host, /^http:\/\/127\.0\.0\.1:\d+\/index\.html\?key=/, 60000, 'browser host');
  const page = await browser.newPage();
  // The only request that would leave this machine is the web-font stylesheet: refuse it.
  await page.route((u) => !u.href.startsWith('http://127.0.0.1:'), (r) => r.abort());
  const errors = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  // Every text the page shows, in order, as a user would have seen it.
  const seen = [];
  await page.exposeFunction('__e2eSeen', (t) => seen.push(t));
  await page.addInitScript(() => {
    let last = '';
    new MutationObserver(() => {
      const text = document.body ? document.body.innerText : '';
      if (text !== last) window.__e2eSeen((last = text));
    }).observe(document, { subtree: true, childList: true, characterData: true });
  });
  await page.goto(url);
  return { host, page, seen, errors, log: () => hostLog };
}

function assertProgressShown(seen) {
  // Each phase appears with its percentage, in order, before the done screen.
  let from = 0;
  for (const { phase, pct } of phases) {
    const i = seen.findIndex((t, k) => k >= from && t.includes(`${phase}…`) && t.includes(`${pct}%`));
    assert.ok(i >= 0, `the screen showed "${phase}…" with ${pct}% (in order)`);
    from = i;
  }
}

async function install(page, seen, { folder } = {}) {
  await page.getByRole('button', { name: 'Продолжить' }).click();
  const input = page.locator('input[type="text"], input:not([type])').first();
  await page.waitForFunction(() => document.querySelector('input')?.value !== '');
  assert.equal(await input.inputValue(), defaultDir, 'the proposed folder is the per-user default');
  if (folder) await input.fill(folder);
  await page.getByRole('button', { name: 'Далее' }).click();
  await page.getByText('Параметры').waitFor();
  await page.getByRole('button', { name: 'Установить' }).click();
}

async function finish(page, host) {
  await page.getByText('Kestrune установлен!').waitFor({ timeout: 60000 });
  await page.getByRole('button', { name: 'Готово' }).click();
  assert.equal(await exited(host, 30000, 'browser host'), 0, 'the host ends with exit code 0 when the window closes');
}

// ---- checks of an installation, from outside ----
function checkInstalled(dir) {
  const launcherInput = cacheValue('KESTRUNE_LAUNCHER_EXE');
  const E = `${dir}\\kestrune.exe`;
  const U = `${dir}\\uninstall.exe`;
  assert.ok(sameBytes(toUnix(E), launcherInput), 'kestrune.exe is byte-identical to the launcher build input');
  assert.ok(sameBytes(toUnix(U), join(build, 'bin', 'uninstall.exe')), 'uninstall.exe is byte-identical to the built uninstaller');

  for (const link of [startMenuLink, desktopLink]) {
    const bytes = readFileSync(toUnix(link));
    assert.equal(bytes.readUInt32LE(0), 0x4c, `${link} is a shell link`);
    assert.ok(bytes.includes(Buffer.from(dir, 'utf16le')), `${link} names the installation folder`);
  }

  const app = regQuery('HKCU\\Software\\Kestrune\\Kestrune');
  assert.deepEqual(app['(Default)'], { type: 'REG_SZ', data: dir });
  const u = regQuery('HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Kestrune');
  const expected = {
    '(Default)': 'Kestrune', DisplayName: 'Kestrune', DisplayVersion: '0.26.1', DisplayIcon: `${E},0`,
    Publisher: 'Kestrune', InstallLocation: `"${dir}"`, UninstallString: `"${U}"`, MainBinaryName: 'kestrune.exe',
  };
  for (const [name, data] of Object.entries(expected)) {
    assert.deepEqual(u[name], { type: 'REG_SZ', data }, `uninstall entry ${name}`);
  }
  assert.deepEqual(u.NoModify, { type: 'REG_DWORD', data: '0x1' });
  assert.deepEqual(u.NoRepair, { type: 'REG_DWORD', data: '0x1' });
  const bytes = statSync(toUnix(E)).size + statSync(toUnix(U)).size;
  assert.equal(u.EstimatedSize.type, 'REG_DWORD');
  assert.equal(Number(u.EstimatedSize.data), Math.ceil(bytes / 1024), 'EstimatedSize is the folder in KiB, rounded up');

  const scheme = regQuery('HKCU\\Software\\Classes\\kestrune');
  assert.deepEqual(scheme['(Default)'], { type: 'REG_SZ', data: 'URL:Kestrune Protocol' });
  assert.deepEqual(scheme['URL Protocol'], { type: 'REG_SZ', data: '' });
  assert.deepEqual(regQuery('HKCU\\Software\\Classes\\kestrune\\DefaultIcon')['(Default)'], { type: 'REG_SZ', data: `${E},0` });
  assert.deepEqual(regQuery('HKCU\\Software\\Classes\\kestrune\\shell\\open\\command')['(Default)'],
    { type: 'REG_SZ', data: `"${E}" "%1"` });
}

async function checkLauncherStarted(dir) {
  // The sample launcher records how it was started in a file beside itself.
  const record = toUnix(`${dir}\\${cacheValue('KESTRUNE_LAUNCHER_RECORD')}`);
  const text = await waitFor(() => existsSync(record) && readFileSync(record, 'utf8'), 30000, 'the launcher record');
  assert.ok(text.includes(`${dir}\\kestrune.exe`), `the launcher was started from the installed path: ${text}`);
}

async function uninstall(dir, { purge }) {
  const child = wine(withEnv(`${dir}\\uninstall.exe`, '/S', ...(purge ? ['/purge-data'] : [])));
  assert.equal(await exited(child, 60000, 'uninstall.exe'), 0, 'the uninstaller ends with exit code 0');
  // The uninstaller's own file and the folder go once its self-deletion has run.
  await waitFor(() => !existsSync(toUnix(dir)), 30000, `${dir} to disappear`);
}

function checkNothingLeft(dir) {
  for (const path of [dir, startMenuLink, desktopLink, `${env.APPDATA}\\Microsoft\\Windows\\Start Menu\\Programs\\Kestrune`,
    `${env.APPDATA}\\com.kestrune.app`, `${env.LOCALAPPDATA}\\com.kestrune.app`]) {
    assert.ok(!existsSync(toUnix(path)), `${path} was removed`);
  }
  for (const key of ['HKCU\\Software\\Kestrune', 'HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Kestrune',
    'HKCU\\Software\\Classes\\kestrune']) {
    assert.equal(regQuery(key), null, `${key} was removed`);
  }
}

// ---- the scenarios ----
const results = { passed: 0, failed: 0 };
async function scenario(name, body) {
  const started = Date.now();
  try {
    await body();
    results.passed++;
    console.log(`ok: ${name} (${((Date.now() - started) / 1000).toFixed(1)} s)`);
  } catch (e) {
    results.failed++;
    console.log(`FAILED: ${name}\n${e.stack}`);
  }
}

// Its profile, configuration, caches and crash reports stay in this run's build folder.
const chromiumFolders = chromiumInside(join(root, 'build', 'e2e', 'chromium'));
const browser = await chromium.launchPersistentContext(chromiumFolders.profile, {
  executablePath: CHROMIUM,
  headless: true,
  viewport: { width: 560, height: 440 },
  env: chromiumFolders.env,
  args: [...CHROMIUM_ARGS, ...chromiumFolders.args],
});

await scenario('install with the proposed folder, then uninstall silently with the data', async () => {
  // What the user already has: launcher data, and things that are not Kestrune's.
  for (const d of [`${env.APPDATA}\\com.kestrune.app`, `${env.LOCALAPPDATA}\\com.kestrune.app`]) {
    mkdirSync(toUnix(d), { recursive: true });
    writeFileSync(join(toUnix(d), 'accounts.json'), '{}');
  }
  // A real profile has these folders already; the installer only adds to them.
  for (const d of [`${home}\\Documents`, `${home}\\Desktop`, `${env.APPDATA}\\Microsoft\\Windows\\Start Menu\\Programs`]) {
    mkdirSync(toUnix(d), { recursive: true });
  }
  writeFileSync(toUnix(`${home}\\Documents\\keep.txt`), 'not ours');
  regAdd('HKCU\\Software\\E2ESentinel', 'keep', 'not ours');
  const before = listTree(toUnix(home)).filter((p) => !p.includes('com.kestrune.app'));

  const { host, page, seen, errors } = await openWizard(browser);
  await install(page, seen);
  await finish(page, host);
  assertProgressShown(seen);
  assert.deepEqual(errors, [], 'no script errors');
  checkInstalled(defaultDir);
  await checkLauncherStarted(defaultDir);
  await page.close();

  await uninstall(defaultDir, { purge: true });
  checkNothingLeft(defaultDir);
  assert.deepEqual(listTree(toUnix(home)), before, 'nothing else in the profile changed');
  assert.equal(regQuery('HKCU\\Software\\E2ESentinel').keep.data, 'not ours');
});

await scenario('a launcher file held open fails the first attempt; the retry succeeds', async () => {
  const E = `${defaultDir}\\kestrune.exe`;
  mkdirSync(toUnix(defaultDir), { recursive: true });
  writeFileSync(toUnix(E), 'old launcher');
  // An earlier installation by this setup program made the folder and recorded it as the
  // product's, so the uninstaller may empty it at the end.
  regAdd('HKCU\\Software\\Kestrune\\Kestrune', 'OwnedFolder', defaultDir);
  const holder = wine([toWine(join(build, 'bin', 'e2e_hold.exe')), E]);
  await firstLine(holder, /^held/, 30000, 'e2e_hold');

  const { host, page, seen } = await openWizard(browser);
  await install(page, seen);
  await page.getByRole('button', { name: 'Повторить' }).waitFor({ timeout: 60000 });
  const body = await page.locator('body').innerText();
  assert.ok(body.includes('Ошибка'), 'the left label reads "Ошибка"');
  assert.ok(body.includes(`не удалось заменить ${E}. Лаунчер мог не закрыться полностью — подождите пару секунд и повторите.`),
    'the replacement failure is shown as the native side wrote it');
  assert.equal(readFileSync(toUnix(E), 'utf8'), 'old launcher', 'the old file is kept');

  holder.stdin.end();
  assert.equal(await exited(holder, 30000, 'e2e_hold'), 0);
  await page.getByRole('button', { name: 'Повторить' }).click();
  await finish(page, host);
  checkInstalled(defaultDir);
  await page.close();
  await uninstall(defaultDir, { purge: true });
  checkNothingLeft(defaultDir);
});

await scenario('a typed folder with spaces, Cyrillic letters and an ampersand', async () => {
  const dir = `${home}\\Мои игры & моды\\Kestrune`;
  const { host, page, seen } = await openWizard(browser);
  await install(page, seen, { folder: dir });
  await finish(page, host);
  checkInstalled(dir);
  await checkLauncherStarted(dir);
  await page.close();
  await uninstall(dir, { purge: false });
  checkNothingLeft(dir);
});

await browser.close();
console.log(`e2e: ${results.passed} passed, ${results.failed} failed`);
process.exit(results.failed ? 1 : 0);
