// A Native for the flow tests: records every call by its bridge name and settles each one
// from a script, or leaves it open until the test answers it.
import { NativeError, type Native, type Unlisten } from '../lib/native';

export type Outcome = { value: unknown } | { error: string };
export interface Call {
  cmd: string;
  args: Record<string, unknown>;
}

const DEFAULTS: Record<string, Outcome> = {
  'event.listen': { value: 1 },
  'event.unlisten': { value: null },
  'window.minimize': { value: null },
  'window.close': { value: null },
  'window.start_dragging': { value: null },
};

export class ScriptedNative implements Native {
  readonly calls: Call[] = [];
  /** Every handler ever subscribed, also after it was removed. */
  readonly everSubscribed: ((payload: unknown) => void)[] = [];
  #live = new Map<string, Set<(payload: unknown) => void>>();
  #open: { cmd: string; resolve(v: unknown): void; reject(e: Error): void }[] = [];
  #script: Record<string, Outcome | 'hold'>;

  /** Commands not in the script (and not in DEFAULTS) stay open until answered. */
  constructor(script: Record<string, Outcome | 'hold'> = {}) {
    this.#script = { ...DEFAULTS, ...script };
  }

  script(cmd: string, outcome: Outcome | 'hold') {
    this.#script[cmd] = outcome;
  }

  invoke<T = unknown>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
    this.calls.push({ cmd, args });
    return new Promise<T>((resolve, reject) => {
      const outcome = this.#script[cmd];
      if (outcome === undefined || outcome === 'hold') {
        this.#open.push({ cmd, resolve: resolve as (v: unknown) => void, reject });
      } else if ('error' in outcome) reject(new NativeError(outcome.error));
      else resolve(outcome.value as T);
    });
  }

  called(cmd: string): Call[] {
    return this.calls.filter((c) => c.cmd === cmd);
  }

  openCalls(cmd: string): number {
    return this.#open.filter((c) => c.cmd === cmd).length;
  }

  #take(cmd: string) {
    const i = this.#open.findIndex((c) => c.cmd === cmd);
    if (i < 0) throw new Error(`no open ${cmd} call`);
    return this.#open.splice(i, 1)[0];
  }

  answer(cmd: string, value: unknown) {
    this.#take(cmd).resolve(value);
  }

  fail(cmd: string, error: string) {
    this.#take(cmd).reject(new NativeError(error));
  }

  async listen<T = unknown>(event: string, handler: (payload: T) => void): Promise<Unlisten> {
    const deliver = handler as (payload: unknown) => void;
    await this.invoke('event.listen', { event });
    let set = this.#live.get(event);
    if (!set) this.#live.set(event, (set = new Set()));
    set.add(deliver);
    this.everSubscribed.push(deliver);
    return async () => {
      this.#live.get(event)?.delete(deliver);
      await this.invoke('event.unlisten', { event });
    };
  }

  /** Delivers to the live subscriptions only, as the native side does. */
  emit(event: string, payload: unknown) {
    for (const h of [...(this.#live.get(event) ?? [])]) h(payload);
  }

  listening(event: string): number {
    return this.#live.get(event)?.size ?? 0;
  }

  minimize = () => this.invoke('window.minimize').then(() => {});
  close = () => this.invoke('window.close').then(() => {});
  startDragging = () => this.invoke('window.start_dragging').then(() => {});
  openFolderDialog = () => this.invoke<string | null>('dialog.open', { directory: true, multiple: false });
}

/** Lets every pending promise callback and queued task run. */
export const settle = () => new Promise((resolve) => setTimeout(resolve, 0));
