// Opens the wizard in a Chromium app window whose page gets the wizard's own size, 560 x 440:
//   node scripts/wizard-window.mjs URL FOLDER
// Chromium's own parts inside the window (its frame, and as root the infobar about
// --no-sandbox) take room from the page, and their size differs by machine, so the window is
// measured through the page and sized to fit. Translation is off: its prompt would cover the
// wizard's title bar. Every folder Chromium writes lies under FOLDER. Runs until Chromium
// ends; ends it when stopped.
//
// The browser is driven over a DevTools pipe (fds 3 and 4), which only this process holds: no
// debugging port is opened to the machine.
import { spawn } from 'node:child_process';
import { CHROMIUM, chromiumInside } from '../ui/scripts/chromium.mjs';

const WIDTH = 560;
const HEIGHT = 440;
const [url, folder] = process.argv.slice(2);
if (!url || !folder) {
  console.error('usage: wizard-window.mjs URL FOLDER');
  process.exit(2);
}
const log = (text) => console.error(`wizard-window: ${text}`);
/** The wizard's address without its query (the host's key). */
const page = new URL(url).origin + new URL(url).pathname;

const { profile, env, args } = chromiumInside(folder);
const sandbox = process.getuid?.() === 0 ? ['--no-sandbox'] : [];
const browser = spawn(
  CHROMIUM,
  [
    ...sandbox,
    ...args,
    `--user-data-dir=${profile}`,
    '--no-first-run',
    '--no-default-browser-check',
    '--disable-features=Translate',
    '--remote-debugging-pipe',
    `--window-size=${WIDTH},${HEIGHT}`,
    `--app=${url}`,
  ],
  { env, stdio: ['ignore', 'ignore', 'ignore', 'pipe', 'pipe'] },
);
for (const signal of ['SIGTERM', 'SIGINT', 'SIGHUP']) {
  process.on(signal, () => {
    browser.kill();
    process.exit(0);
  });
}
browser.on('exit', (code) => process.exit(code ?? 0));

// ---- the DevTools protocol: one JSON message per NUL-terminated chunk ----
const [, , , toBrowser, fromBrowser] = browser.stdio;
let nextId = 1;
const waiting = new Map();
/** Handlers of the events of an attached session, by its id. */
const events = new Map();
const BINDING = '__kestruneWindowResized';
let buffered = '';
fromBrowser.on('data', (chunk) => {
  buffered += chunk.toString('utf8');
  let end;
  while ((end = buffered.indexOf('\0')) >= 0) {
    const message = JSON.parse(buffered.slice(0, end));
    buffered = buffered.slice(end + 1);
    if (message.id === undefined) {
      events.get(message.sessionId)?.(message);
      continue;
    }
    const call = waiting.get(message.id);
    if (!call) continue;
    waiting.delete(message.id);
    if (message.error) call.reject(new Error(`${call.method}: ${message.error.message}`));
    else call.resolve(message.result);
  }
});
fromBrowser.on('error', () => {});
toBrowser.on('error', () => {});
function send(method, params = {}, sessionId) {
  const id = nextId++;
  toBrowser.write(JSON.stringify({ id, method, params, ...(sessionId ? { sessionId } : {}) }) + '\0');
  return new Promise((resolve, reject) => waiting.set(id, { method, resolve, reject }));
}

async function until(what, ms, check) {
  const end = Date.now() + ms;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 50));
  }
}

// Sizes the window so that the page gets WIDTH x HEIGHT, at the start and whenever the page's
// room changes while the window keeps the size given here: Chromium's bars may come after the
// page has loaded (the --no-sandbox infobar does). A window that someone else has resized
// since (a user, a window manager) is left as it is.
try {
  const target = await until('the wizard page', 30000, async () => {
    const { targetInfos } = await send('Target.getTargets');
    return targetInfos.find((t) => t.type === 'page' && t.url.startsWith(page));
  });
  const { sessionId } = await send('Target.attachToTarget', { targetId: target.targetId, flatten: true });
  const { windowId, bounds: first } = await send('Browser.getWindowForTarget', { targetId: target.targetId });
  const evaluate = async (expression) =>
    (await send('Runtime.evaluate', { expression, returnByValue: true }, sessionId)).result.value;
  let given = first;
  let fitting = Promise.resolve();
  const fit = async () => {
    const { bounds } = await send('Browser.getWindowForTarget', { targetId: target.targetId });
    if (bounds.width !== given.width || bounds.height !== given.height) return;
    const [width, height] = await evaluate('[innerWidth, innerHeight]');
    if (width === WIDTH && height === HEIGHT) return;
    given = { width: bounds.width + WIDTH - width, height: bounds.height + HEIGHT - height };
    await send('Browser.setWindowBounds', { windowId, bounds: given });
  };
  const refit = () => {
    fitting = fitting.then(fit).catch((error) => log(`could not size the window: ${error.message}`));
  };
  events.set(sessionId, (message) => {
    if (message.method === 'Runtime.bindingCalled' && message.params.name === BINDING) refit();
  });
  await send('Runtime.enable', {}, sessionId); // bindings report only while it is on
  await send('Runtime.addBinding', { name: BINDING }, sessionId);
  const listen = `addEventListener('resize', () => ${BINDING}(''))`;
  await send('Page.addScriptToEvaluateOnNewDocument', { source: listen }, sessionId);
  // The page found may still be the window's first, empty document: listen in the wizard's.
  const loaded = `document.readyState === 'complete' && location.origin + location.pathname`;
  await until('the wizard page to load', 30000, async () => (await evaluate(loaded)) === page);
  await evaluate(listen);
  refit();
} catch (error) {
  log(`could not size the window: ${error.message}`);
}
