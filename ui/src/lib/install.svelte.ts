// One installation run of the installing step: subscribe, call, show progress, unsubscribe.
import { errorText, type Native } from './native';
import type { InstallOptions, InstallResult } from './wizard.svelte';

export const FIRST_PHASE = 'Подготовка…';

/** The shown percentage: nearest whole number, halves upward (42.5 -> 43). */
export const roundPct = (pct: number) => Math.round(pct);

export class InstallRun {
  phase = $state(FIRST_PHASE);
  pct = $state(0);
  /** null while running or done; the failure's text in the error state. */
  error = $state<string | null>(null);
  #running = false;

  constructor(
    private readonly native: Native,
    private readonly opts: () => InstallOptions,
    private readonly onDone: (result: InstallResult) => void,
  ) {}

  /** Runs once per call; "Повторить" calls it again. Ignored while a run is outstanding. */
  async start(): Promise<void> {
    if (this.#running) return;
    this.#running = true;
    this.error = null;
    this.pct = 0;
    this.phase = FIRST_PHASE;
    try {
      await this.#run();
    } finally {
      this.#running = false;
    }
  }

  async #run() {
    let live = true;
    let unlisten;
    try {
      unlisten = await this.native.listen('install_progress', (payload) => {
        if (live) this.#apply(payload);
      });
    } catch (error) {
      this.error = errorText(error);
      return; // install_launcher is not called without the subscription
    }
    let result: InstallResult;
    try {
      result = await this.native.invoke<InstallResult>('install_launcher', { opts: this.opts() });
    } catch (error) {
      this.error = errorText(error);
      return;
    } finally {
      // Settled: no event is applied from here on, whatever the unlisten round trip does.
      live = false;
      unlisten().catch(() => {});
    }
    this.onDone(result);
  }

  /** Shows what the latest event says: no clamping, no forcing the values to rise. */
  #apply(payload: unknown) {
    if (payload === null || typeof payload !== 'object') return;
    const { phase, pct } = payload as Record<string, unknown>;
    if (typeof phase === 'string') this.phase = `${phase}…`;
    if (typeof pct === 'number' && Number.isFinite(pct)) this.pct = roundPct(pct);
  }
}
