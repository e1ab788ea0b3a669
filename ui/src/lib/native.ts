// The page's only way to the native side: JSON messages over `window.chrome.webview`
// (docs/bridge.md). Nothing else in the wizard knows about the transport.

/** The part of WebView2's `window.chrome.webview` that the bridge uses. */
export interface WebViewLike {
  postMessage(message: unknown): void;
  addEventListener(type: 'message', listener: (event: { data: unknown }) => void): void;
}

declare global {
  interface Window {
    chrome?: { webview?: WebViewLike };
  }
}

/** Removes a subscription: at once locally, then by an `event.unlisten` round trip. */
export type Unlisten = () => Promise<void>;

export interface Native {
  /** Calls a command or shell operation; settles once, rejecting with the error text. */
  invoke<T = unknown>(cmd: string, args?: Record<string, unknown>): Promise<T>;
  /** Resolves once the native side has the subscription in place. */
  listen<T = unknown>(event: string, handler: (payload: T) => void): Promise<Unlisten>;
  minimize(): Promise<void>;
  close(): Promise<void>;
  startDragging(): Promise<void>;
  /** The chosen folder, or null when the dialog was cancelled. */
  openFolderDialog(): Promise<string | null>;
}

/** A failed call; `message` is the native side's error text, unchanged. */
export class NativeError extends Error {
  override name = 'NativeError';
}

/** The text of a failure, as the user is shown it. */
export function errorText(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

function asText(value: unknown): string {
  if (typeof value === 'string') return value;
  try {
    return JSON.stringify(value) ?? String(value);
  } catch {
    return String(value);
  }
}

interface Pending {
  resolve(value: unknown): void;
  reject(error: NativeError): void;
  /** Runs synchronously as the success reply is handled, before any later message. */
  onOk?(value: unknown): void;
}

/**
 * The bridge over a webview object, or over a function that finds it: then it is looked up at
 * the first call, so a host may provide it after this module has loaded.
 */
export function createNative(source: WebViewLike | undefined | (() => WebViewLike | undefined)): Native {
  const pending = new Map<number, Pending>();
  const listeners = new Map<string, Set<(payload: unknown) => void>>();
  let nextId = 0;
  let webview: WebViewLike | undefined;

  function connect(): WebViewLike | undefined {
    if (webview) return webview;
    webview = typeof source === 'function' ? source() : source;
    webview?.addEventListener('message', receive);
    return webview;
  }

  function receive({ data }: { data: unknown }) {
    if (data === null || typeof data !== 'object') return;
    const message = data as Record<string, unknown>;
    if (typeof message.event === 'string') {
      // A copy: a handler may unlisten while the event is being delivered.
      for (const handler of [...(listeners.get(message.event) ?? [])]) {
        try {
          handler(message.payload);
        } catch (error) {
          queueMicrotask(() => {
            throw error;
          });
        }
      }
      return;
    }
    const call = typeof message.id === 'number' ? pending.get(message.id) : undefined;
    if (!call) return; // unknown or already settled: every call settles once
    pending.delete(message.id as number);
    if (message.ok === true) {
      call.onOk?.(message.value);
      call.resolve(message.value);
    } else {
      call.reject(new NativeError(asText(message.error)));
    }
  }

  function send<T>(cmd: string, args: Record<string, unknown>, onOk?: Pending['onOk']) {
    return new Promise<T>((resolve, reject) => {
      const webview = connect();
      if (!webview) {
        reject(new NativeError('the native bridge is not available'));
        return;
      }
      const id = nextId++;
      pending.set(id, { resolve: resolve as Pending['resolve'], reject, onOk });
      try {
        webview.postMessage({ id, cmd, args });
      } catch (error) {
        pending.delete(id);
        reject(new NativeError(errorText(error)));
      }
    });
  }

  const invoke = <T>(cmd: string, args: Record<string, unknown> = {}) => send<T>(cmd, args);
  const nothing = () => undefined;

  return {
    invoke,
    async listen<T>(event: string, handler: (payload: T) => void) {
      // A wrapper of its own, so the same handler may be subscribed twice.
      const deliver = (payload: unknown) => handler(payload as T);
      let id = -1;
      await send<number>('event.listen', { event }, (value) => {
        id = value as number;
        let set = listeners.get(event);
        if (!set) listeners.set(event, (set = new Set()));
        set.add(deliver);
      });
      let listening = true;
      return async () => {
        if (!listening) return;
        listening = false;
        listeners.get(event)?.delete(deliver);
        await invoke('event.unlisten', { event, id });
      };
    },
    minimize: () => invoke('window.minimize').then(nothing),
    close: () => invoke('window.close').then(nothing),
    startDragging: () => invoke('window.start_dragging').then(nothing),
    openFolderDialog: () =>
      invoke<unknown>('dialog.open', { directory: true, multiple: false }).then((value) =>
        typeof value === 'string' && value !== '' ? value : null,
      ),
  };
}

let shared: Native | undefined;

/** The bridge of this page's host (`window.chrome.webview`, looked up at the first call). */
export function hostNative(): Native {
  return (shared ??= createNative(() => window.chrome?.webview));
}
