// Prints the raw and brotli (quality 11) sizes of the built files in dist/.
// Usage: node scripts/sizes.mjs [--max-brotli BYTES]   (exit 1 when the total is over)
import { readdirSync, readFileSync, statSync } from 'node:fs';
import { join, relative } from 'node:path';
import { brotliCompressSync, constants } from 'node:zlib';

const dist = new URL('../dist/', import.meta.url).pathname;

/** @param {string} dir @returns {string[]} */
function files(dir) {
  return readdirSync(dir)
    .sort()
    .flatMap((name) => {
      const path = join(dir, name);
      return statSync(path).isDirectory() ? files(path) : [path];
    });
}

/** @returns {{ file: string, raw: number, brotli: number }[]} */
export function measure() {
  return files(dist).map((path) => {
    const data = readFileSync(path);
    const brotli = brotliCompressSync(data, {
      params: { [constants.BROTLI_PARAM_QUALITY]: 11, [constants.BROTLI_PARAM_SIZE_HINT]: data.length },
    }).length;
    return { file: relative(dist, path), raw: data.length, brotli };
  });
}

if (import.meta.url === `file://${process.argv[1]}`) {
  const rows = measure();
  const total = { file: 'total', raw: 0, brotli: 0 };
  for (const r of rows) ((total.raw += r.raw), (total.brotli += r.brotli));
  const width = Math.max(...rows.map((r) => r.file.length), 5);
  console.log(`${'file'.padEnd(width)}  ${'raw'.padStart(8)}  ${'brotli'.padStart(8)}`);
  for (const r of [...rows, total]) {
    console.log(`${r.file.padEnd(width)}  ${String(r.raw).padStart(8)}  ${String(r.brotli).padStart(8)}`);
  }
  const flag = process.argv.indexOf('--max-brotli');
  if (flag > 0 && total.brotli > Number(process.argv[flag + 1])) {
    console.error(`brotli total ${total.brotli} B is over ${process.argv[flag + 1]} B`);
    process.exit(1);
  }
}
