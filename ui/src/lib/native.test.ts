// The bridge module against a fake `window.chrome.webview`.
import { describe, expect, test, vi } from 'vitest';
import { createNative, errorText, NativeError, type WebViewLike } from './native';

/** A webview whose messages to the page are sent by the test. */
function fakeWebView() {
  const sent: { id: number; cmd: string; args: Record<string, unknown> }[] = [];
  let deliver: (event: { data: unknown }) => void = () => {};
  const webview: WebViewLike = {
    postMessage: (m) => void sent.push(JSON.parse(JSON.stringify(m))),
    addEventListener: (_type, listener) => void (deliver = listener),
  };
  const post = (data: unknown) => deliver({ data });
  const last = () => sent[sent.length - 1];
  return { webview, sent, post, last };
}

const flush = () => new Promise((r) => setTimeout(r, 0));

describe('calls', () => {
  test('one message per call: id, cmd and args ({} when none)', () => {
    const { webview, sent } = fakeWebView();
    const native = createNative(webview);
    void native.invoke('default_install_dir');
    void native.invoke('install_launcher', { opts: { targetDir: ' C:\\K ' } });
    expect(sent).toEqual([
      { id: 0, cmd: 'default_install_dir', args: {} },
      { id: 1, cmd: 'install_launcher', args: { opts: { targetDir: ' C:\\K ' } } },
    ]);
  });

  test('the shell operations speak the documented names and arguments', () => {
    const { webview, sent } = fakeWebView();
    const native = createNative(webview);
    void native.minimize();
    void native.close();
    void native.startDragging();
    void native.openFolderDialog();
    void native.listen('install_progress', () => {});
    expect(sent.map(({ cmd, args }) => [cmd, args])).toEqual([
      ['window.minimize', {}],
      ['window.close', {}],
      ['window.start_dragging', {}],
      ['dialog.open', { directory: true, multiple: false }],
      ['event.listen', { event: 'install_progress' }],
    ]);
  });

  test('a reply settles its own call once; later replies with that id are ignored', async () => {
    const { webview, post } = fakeWebView();
    const native = createNative(webview);
    const a = native.invoke('a');
    const b = native.invoke('b');
    const seen: unknown[] = [];
    a.then(
      (v) => seen.push(['a', v]),
      (e) => seen.push(['a!', e]),
    );
    b.then(
      (v) => seen.push(['b', v]),
      (e) => seen.push(['b!', e]),
    );
    post({ id: 1, ok: true, value: 'B' });
    post({ id: 1, ok: false, error: 'again' });
    post({ id: 0, ok: true, value: { x: 1 } });
    post({ id: 0, ok: true, value: 'twice' });
    post({ id: 99, ok: true, value: 'unknown' });
    await flush();
    expect(seen).toEqual([
      ['b', 'B'],
      ['a', { x: 1 }],
    ]);
  });

  test('a failure rejects with the error text, unchanged', async () => {
    const { webview, post } = fakeWebView();
    const native = createNative(webview);
    const call = native.invoke('install_launcher');
    post({ id: 0, ok: false, error: 'Не удалось создать папку «C:\\K»: Отказано в доступе. (os error 5)' });
    const error = await call.catch((e: unknown) => e);
    expect(error).toBeInstanceOf(NativeError);
    expect(errorText(error)).toBe('Не удалось создать папку «C:\\K»: Отказано в доступе. (os error 5)');
  });

  test('a failure value that is not text becomes its JSON text', async () => {
    const { webview, post } = fakeWebView();
    const native = createNative(webview);
    const call = native.invoke('x');
    post({ id: 0, ok: false, error: { code: 5 } });
    expect(errorText(await call.catch((e: unknown) => e))).toBe('{"code":5}');
  });

  test('ids stay unique among outstanding calls', () => {
    const { webview, sent, post } = fakeWebView();
    const native = createNative(webview);
    for (let i = 0; i < 5; i++) void native.invoke('c');
    post({ id: 2, ok: true, value: null });
    void native.invoke('c');
    expect(new Set(sent.map((m) => m.id)).size).toBe(6);
  });

  test('a message that cannot be sent settles as a rejection', async () => {
    const native = createNative({
      postMessage: () => {
        throw new Error('detached');
      },
      addEventListener: () => {},
    });
    expect(errorText(await native.invoke('x').catch((e: unknown) => e))).toBe('detached');
  });

  test('a host found by a function is looked up at the first call, not before', async () => {
    const holder: { webview?: WebViewLike } = {};
    const native = createNative(() => holder.webview);
    await expect(native.invoke('early')).rejects.toThrow('the native bridge is not available');
    const { webview, sent, post } = fakeWebView();
    holder.webview = webview;
    const call = native.invoke('late');
    post({ id: sent[0].id, ok: true, value: 'here' });
    expect(await call).toBe('here');
  });

  test('without a host every call rejects', async () => {
    const native = createNative(undefined);
    await expect(native.close()).rejects.toBeInstanceOf(NativeError);
  });

  test('the folder dialog: a path, or null when cancelled', async () => {
    const { webview, post } = fakeWebView();
    const native = createNative(webview);
    const picked = native.openFolderDialog();
    const cancelled = native.openFolderDialog();
    post({ id: 0, ok: true, value: 'D:\\Games' });
    post({ id: 1, ok: true, value: null });
    expect([await picked, await cancelled]).toEqual(['D:\\Games', null]);
  });

  test('messages that are neither replies nor events are ignored', async () => {
    const { webview, post } = fakeWebView();
    const native = createNative(webview);
    const call = native.invoke('x');
    for (const junk of [null, 'text', 42, [], { id: '0', ok: true }, {}]) post(junk);
    post({ id: 0, ok: true, value: 'ok' });
    expect(await call).toBe('ok');
  });
});

describe('events', () => {
  test('routed to a listener only while it listens', async () => {
    const { webview, post, last } = fakeWebView();
    const native = createNative(webview);
    const seen: unknown[] = [];
    post({ event: 'install_progress', payload: { pct: 1 } }); // before any subscription
    const subscribing = native.listen('install_progress', (p) => seen.push(p));
    post({ event: 'install_progress', payload: { pct: 2 } }); // before the subscription is in place
    post({ id: last().id, ok: true, value: 3 });
    // In place as soon as the reply is handled, before any later message.
    post({ event: 'install_progress', payload: { phase: 'Подготовка', pct: 5 } });
    post({ event: 'other', payload: 'x' });
    const unlisten = await subscribing;
    expect(seen).toEqual([{ phase: 'Подготовка', pct: 5 }]);

    const removing = unlisten();
    expect(last()).toEqual({ id: 1, cmd: 'event.unlisten', args: { event: 'install_progress', id: 3 } });
    post({ event: 'install_progress', payload: { pct: 100 } }); // removed at once, before the reply
    post({ id: 1, ok: true, value: null });
    await removing;
    expect(seen).toHaveLength(1);
    await unlisten(); // a second call does nothing
    expect(last().cmd).toBe('event.unlisten');
    expect(last().id).toBe(1);
  });

  test('a refused subscription rejects and delivers nothing', async () => {
    const { webview, post } = fakeWebView();
    const native = createNative(webview);
    const handler = vi.fn();
    const subscribing = native.listen('install_progress', handler);
    post({ id: 0, ok: false, error: 'operation event.listen is not allowed' });
    expect(errorText(await subscribing.catch((e: unknown) => e))).toBe(
      'operation event.listen is not allowed',
    );
    post({ event: 'install_progress', payload: {} });
    expect(handler).not.toHaveBeenCalled();
  });

  test('two subscriptions each get the event; removing one keeps the other', async () => {
    const { webview, post } = fakeWebView();
    const native = createNative(webview);
    const a = vi.fn();
    const b = vi.fn();
    const la = native.listen('install_progress', a);
    post({ id: 0, ok: true, value: 1 });
    const lb = native.listen('install_progress', b);
    post({ id: 1, ok: true, value: 2 });
    const unlistenA = await la;
    await lb;
    post({ event: 'install_progress', payload: 1 });
    void unlistenA();
    post({ event: 'install_progress', payload: 2 });
    expect(a.mock.calls).toEqual([[1]]);
    expect(b.mock.calls).toEqual([[1], [2]]);
  });
});
