// The installation's phases, read from the one table that defines them: `kPhases` in
// src/core/records.hpp, which the native side reports from. The tests that expect the phases
// on screen take them from here, so they cannot drift from the product.
import { readFileSync } from 'node:fs';

const RECORDS = new URL('../../src/core/records.hpp', import.meta.url);
const ROW = /\{\s*"([^"\\]*)"\s*,\s*(\d+)\s*\}\s*,?/g;

/**
 * The phases in the order the installation passes them. Throws unless the whole table was
 * understood: its declared size, and no text left over between the rows.
 * @param {string} [source] the header's text (the real one by default)
 * @returns {{ phase: string, pct: number }[]}
 */
export function installPhases(source = readFileSync(RECORDS, 'utf8')) {
  const table = source.match(/std::array<Phase,\s*(\d+)>\s*kPhases\s*\{\{([\s\S]*?)\}\};/);
  if (!table) throw new Error('records.hpp: no kPhases table');
  const [, size, body] = table;
  const rows = [...body.matchAll(ROW)].map(([, phase, pct]) => ({ phase, pct: Number(pct) }));
  const rest = body.replace(ROW, '').trim();
  if (rows.length !== Number(size) || rest !== '') {
    throw new Error(
      `records.hpp: kPhases declares ${size} phases, read ${rows.length}, not understood: ${rest}`,
    );
  }
  return rows;
}
