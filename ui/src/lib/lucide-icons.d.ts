// Lucide ships no declarations for its per-icon modules; each exports its node data.
declare module 'lucide/dist/esm/icons/*.mjs' {
  import type { IconNode } from 'lucide';
  const node: IconNode;
  export default node;
}
