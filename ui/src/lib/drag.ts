// Moving the frameless window by the page's own title bar.
//
// An element marked `data-drag-region` is a drag area for its own surface only: a press on a
// child without the mark starts nothing, nor does one on anything clickable or inside an
// element marked `data-drag-region="false"`.
import type { Native } from './native';

const CLICKABLE = 'button, a, input, select, textarea, label, [role="button"], [contenteditable]';

export function isDragTarget(target: EventTarget | null): boolean {
  if (!(target instanceof Element)) return false;
  const mark = target.getAttribute('data-drag-region');
  if (mark === null || mark === 'false') return false;
  return !target.closest('[data-drag-region="false"]') && !target.closest(CLICKABLE);
}

/** The page's mousedown handler: every primary press starts the move (the window has no other
 * size, so a double press means nothing more). */
export function onDragMouseDown(event: MouseEvent, native: Native): void {
  if (event.button !== 0 || !isDragTarget(event.target)) return;
  event.preventDefault();
  native.startDragging().catch(() => {});
}
