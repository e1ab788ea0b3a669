// Keyboard focus for the steps: each step hands the focus to its primary action, so Enter
// moves on, but never takes it from a control that the user has put it on.

/** Whether the last input was a key rather than a pointer; the page starts with neither. */
let keyboard = false;

/** For the document's key presses (capture phase). */
export function onKeyDown(event: KeyboardEvent) {
  keyboard = true;
  // Auto-repeat of a held Enter would press each step's primary action in turn and could run
  // from the welcome screen into the installation; only a fresh press counts.
  if (event.key === 'Enter' && event.repeat) event.preventDefault();
}

/** For the document's pointer presses (capture phase). */
export function onPointerDown() {
  keyboard = false;
}

/** True when no control holds the focus (a step change drops it to the body). */
export const focusIsIdle = () => {
  const current = document.activeElement;
  return current === null || current === document.body;
};

/**
 * Focuses `el` if the focus is idle. The focus ring belongs to keyboard use: it shows when
 * the step was reached by a key, not on the page as first shown nor after a mouse press.
 */
export function focusIfIdle(el: HTMLElement | undefined) {
  if (el?.isConnected && focusIsIdle()) el.focus({ focusVisible: keyboard });
}
