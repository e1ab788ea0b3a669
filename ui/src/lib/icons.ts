// The six outline icons, from Lucide's node data, each drawn as one SVG path (see Icon.svelte).
import type { IconNode } from 'lucide';
import arrowLeft from 'lucide/dist/esm/icons/arrow-left.mjs';
import arrowRight from 'lucide/dist/esm/icons/arrow-right.mjs';
import check from 'lucide/dist/esm/icons/check.mjs';
import folder from 'lucide/dist/esm/icons/folder.mjs';
import folderOpen from 'lucide/dist/esm/icons/folder-open.mjs';
import partyPopper from 'lucide/dist/esm/icons/party-popper.mjs';

/**
 * Joins an icon's paths into one path data text. A relative moveto ("m") that starts a later
 * path would be taken from the previous path's end, so every path restarts from the origin
 * first; a lone moveto draws nothing. Only `path` elements are supported.
 */
export function pathData(node: IconNode): string {
  return node
    .map(([tag, attrs]) => {
      const d = attrs.d;
      if (tag !== 'path' || typeof d !== 'string') throw new Error(`unsupported icon element ${tag}`);
      return d.startsWith('m') ? `M0 0${d}` : d;
    })
    .join('');
}

export const ArrowLeft = pathData(arrowLeft);
export const ArrowRight = pathData(arrowRight);
export const Check = pathData(check);
export const Folder = pathData(folder);
export const FolderOpen = pathData(folderOpen);
export const PartyPopper = pathData(partyPopper);
