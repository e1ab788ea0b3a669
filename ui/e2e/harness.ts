// Headless Chromium against the built dist/, with a scripted bridge in place of the host.
import { mkdirSync, mkdtempSync, readFileSync, rmSync, statSync } from 'node:fs';
import { createServer, type Server } from 'node:http';
import type { AddressInfo } from 'node:net';
import { extname, join, normalize } from 'node:path';
import { chromium, type BrowserContext, type Page } from 'playwright-core';
import { afterAll, beforeAll } from 'vitest';
import { CHROMIUM, CHROMIUM_ARGS, chromiumInside } from '../scripts/chromium.mjs';

export const UI = new URL('..', import.meta.url).pathname;
export const DIST = join(UI, 'dist');
export const ARTIFACTS = join(UI, 'test-artifacts');
/** The web-font stylesheet's host: the one address the page may ask for off this machine. */
export const FONT_HOST = 'fonts.googleapis.com';

const TYPES: Record<string, string> = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
};

/** Serves dist/ on 127.0.0.1 (port chosen by the system); unknown paths are 404. */
export async function serveDist(): Promise<{ origin: string; close(): Promise<void> }> {
  const server: Server = createServer((req, res) => {
    const path = new URL(req.url ?? '/', 'http://x').pathname;
    const file = normalize(join(DIST, path === '/' ? 'index.html' : path));
    if (!file.startsWith(DIST) || !statSync(file, { throwIfNoEntry: false })?.isFile()) {
      res.writeHead(404).end();
      return;
    }
    res.writeHead(200, { 'content-type': TYPES[extname(file)] ?? 'application/octet-stream' });
    res.end(readFileSync(file));
  });
  await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address() as AddressInfo;
  return {
    origin: `http://127.0.0.1:${port}`,
    close: () => new Promise((resolve) => server.close(() => resolve())),
  };
}

/** A headless Chromium whose every folder lies in test-artifacts/ (one of its own per file). */
export async function launch(): Promise<{ context: BrowserContext; close(): Promise<void> }> {
  mkdirSync(ARTIFACTS, { recursive: true });
  const dir = mkdtempSync(join(ARTIFACTS, 'chromium-'));
  const { profile, env, args } = chromiumInside(dir);
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: CHROMIUM,
    headless: true,
    viewport: { width: 560, height: 440 },
    deviceScaleFactor: 1,
    env,
    args: [...CHROMIUM_ARGS, ...args],
  });
  return {
    context,
    async close() {
      await context.close();
      rmSync(dir, { recursive: true, force: true });
    },
  };
}

/** A reply the fake gives to a command, or 'hold' to keep the call open until the test replies. */
export type Answer = { ok: true; value: unknown } | { ok: false; error: string } | 'hold';

export interface FakeScript {
  answers?: Record<string, Answer>;
  /** Events that an automatic `install_launcher` emits before its answer. */
  installEvents?: unknown[];
}

export const DEFAULT_DIR = 'C:\\Users\\Игрок\\AppData\\Local\\Kestrune';

const BASE_ANSWERS: Record<string, Answer> = {
  default_install_dir: { ok: true, value: DEFAULT_DIR },
  install_launcher: 'hold',
  launch_installed_launcher: { ok: true, value: null },
  'window.minimize': { ok: true, value: null },
  'window.close': { ok: true, value: null },
  'window.start_dragging': { ok: true, value: null },
  'dialog.open': { ok: true, value: null },
};

export interface Call {
  id: number;
  cmd: string;
  args: Record<string, unknown>;
}

/**
 * Runs in the page before its script: `window.chrome.webview` as WebView2 offers it, answering
 * from the script. Each message to the page is delivered as a task of its own, in order, like
 * the real host; events go out only while the page listens to them.
 */
function fakeBridge(script: { answers: Record<string, Answer>; installEvents: unknown[] }) {
  type Msg = Record<string, unknown>;
  const target = new EventTarget();
  const calls: Call[] = [];
  const held: Call[] = [];
  const listeners = new Map<number, string>();
  let nextListener = 1;
  const queue: Msg[] = [];
  const deliver = (data: Msg) => {
    queue.push(data);
    setTimeout(() => target.dispatchEvent(new MessageEvent('message', { data: queue.shift() })));
  };
  const listening = (event: string) => [...listeners.values()].includes(event);
  const emit = (event: string, payload: unknown) => {
    if (listening(event)) deliver({ event, payload });
  };
  const answer = (call: Call, reply: { ok: boolean; value?: unknown; error?: string }) =>
    deliver(
      reply.ok
        ? { id: call.id, ok: true, value: reply.value ?? null }
        : { id: call.id, ok: false, error: reply.error },
    );

  const webview = {
    addEventListener: (type: string, fn: EventListener) => target.addEventListener(type, fn),
    removeEventListener: (type: string, fn: EventListener) => target.removeEventListener(type, fn),
    postMessage(message: Call) {
      // WebView2 serialises what it is given; so does this.
      const call = JSON.parse(JSON.stringify(message)) as Call;
      calls.push(call);
      const { cmd, args } = call;
      if (cmd === 'event.listen') {
        listeners.set(nextListener, args.event as string);
        answer(call, { ok: true, value: nextListener++ });
        return;
      }
      if (cmd === 'event.unlisten') {
        listeners.delete(args.id as number);
        answer(call, { ok: true, value: null });
        return;
      }
      const scripted = script.answers[cmd];
      if (scripted === undefined) answer(call, { ok: false, error: `Command ${cmd} not found` });
      else if (scripted === 'hold') held.push(call);
      else {
        if (cmd === 'install_launcher') for (const p of script.installEvents) emit('install_progress', p);
        answer(call, scripted);
      }
    },
  };
  const w = window as unknown as { chrome?: Record<string, unknown>; fake: unknown };
  w.chrome = Object.assign(w.chrome ?? {}, { webview });
  w.fake = {
    calls,
    script,
    emit,
    listening,
    /** Answers the oldest open call of `cmd`. */
    reply(cmd: string, reply: { ok: boolean; value?: unknown; error?: string }) {
      const i = held.findIndex((c) => c.cmd === cmd);
      if (i < 0) throw new Error(`no open ${cmd} call`);
      answer(held.splice(i, 1)[0], reply);
    },
  };
}

export interface Wizard {
  page: Page;
  /** Requests that were meant to leave this machine (all aborted). */
  offMachine: string[];
  consoleErrors: string[];
  calls(cmd?: string): Promise<Call[]>;
  reply(cmd: string, reply: { ok: boolean; value?: unknown; error?: string }): Promise<void>;
  emit(event: string, payload: unknown): Promise<void>;
  shot(name: string): Promise<Buffer>;
}

/** Opens the wizard in a fresh page; nothing it asks for leaves 127.0.0.1. */
export async function openWizard(
  context: BrowserContext,
  origin: string,
  script: FakeScript = {},
): Promise<Wizard> {
  const page = await context.newPage();
  const offMachine: string[] = [];
  const consoleErrors: string[] = [];
  await page.route(
    (url) => url.hostname !== '127.0.0.1',
    (route) => {
      offMachine.push(route.request().url());
      return route.abort('internetdisconnected');
    },
  );
  page.on('console', (m) => {
    // The aborted web-font stylesheet is expected to fail; anything else is a fault.
    if (m.type() === 'error' && !m.text().includes('ERR_INTERNET_DISCONNECTED')) consoleErrors.push(m.text());
  });
  page.on('pageerror', (e) => consoleErrors.push(String(e)));
  await page.addInitScript(fakeBridge, {
    answers: { ...BASE_ANSWERS, ...script.answers },
    installEvents: script.installEvents ?? [],
  });
  await page.goto(`${origin}/index.html`);
  await page.getByText('Продолжить').waitFor();

  type Fake = {
    calls: Call[];
    reply: (c: string, r: unknown) => void;
    emit: (e: string, p: unknown) => void;
  };
  return {
    page,
    offMachine,
    consoleErrors,
    async calls(cmd) {
      const all = await page.evaluate(() => (window as unknown as { fake: Fake }).fake.calls);
      return cmd ? all.filter((c) => c.cmd === cmd) : all;
    },
    async reply(cmd, reply) {
      await page.evaluate(
        ([c, r]) => (window as unknown as { fake: Fake }).fake.reply(c as string, r),
        [cmd, reply],
      );
    },
    async emit(event, payload) {
      await page.evaluate(
        ([e, p]) => (window as unknown as { fake: Fake }).fake.emit(e as string, p),
        [event, payload],
      );
    },
    async shot(name) {
      mkdirSync(ARTIFACTS, { recursive: true });
      return page.screenshot({ path: join(ARTIFACTS, `${name}.png`) });
    },
  };
}

/**
 * One served `dist` and one Chromium for the tests of a file, started before them and closed
 * after them; `open` shows the wizard in a new page of that browser.
 */
export function wizardSession() {
  let server: Awaited<ReturnType<typeof serveDist>>;
  let browser: Awaited<ReturnType<typeof launch>>;
  beforeAll(async () => {
    server = await serveDist();
    browser = await launch();
  });
  afterAll(async () => {
    await browser?.close();
    await server?.close();
  });
  return {
    context: () => browser.context,
    open: (script?: FakeScript) => openWizard(browser.context, server.origin, script),
  };
}

/** Waits until every CSS transition and finite animation of the page has ended. */
export async function transitionsDone(page: Page) {
  await page.waitForFunction(() =>
    document.getAnimations().every((a) => a.effect?.getComputedTiming().iterations === Infinity),
  );
}

/** The box of the first element matching `selector`, in CSS pixels. */
export async function box(page: Page, selector: string) {
  const b = await page.locator(selector).first().boundingBox();
  if (!b) throw new Error(`${selector} has no box`);
  return b;
}

/** Computed style properties of the first element matching `selector`. */
export async function style(
  page: Page,
  selector: string,
  ...props: string[]
): Promise<Record<string, string>> {
  return page
    .locator(selector)
    .first()
    .evaluate((el, names) => {
      const s = getComputedStyle(el);
      return Object.fromEntries(names.map((n) => [n, s.getPropertyValue(n)]));
    }, props);
}
