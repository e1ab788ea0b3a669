// `npm test`: type check, production build, then Vitest (flow tests in jsdom, and the built
// page in headless Chromium). Ends with one plain line "ui: N passed, M failed"; exits non-zero
// on any failure. A failed check or build counts as one failed test of its own.
import { spawnSync } from 'node:child_process';
import { mkdirSync, readFileSync, rmSync } from 'node:fs';
import { join } from 'node:path';

const ui = new URL('..', import.meta.url).pathname;
const bin = (/** @type {string} */ name) => join(ui, 'node_modules/.bin', name);
const report = join(ui, 'test-artifacts/vitest.json');

/**
 * Runs a step with inherited output; true when it exits 0.
 * @param {string} title @param {string} command @param {string[]} args @param {NodeJS.ProcessEnv} [env]
 */
function step(title, command, args, env = process.env) {
  console.log(`\n== ${title}`);
  const { status, error } = spawnSync(command, args, { cwd: ui, stdio: 'inherit', env });
  if (error) console.error(error.message);
  return status === 0;
}

// The build must not see a test runner's variables (they change its output).
const buildEnv = Object.fromEntries(Object.entries(process.env).filter(([k]) => !k.startsWith('VITEST')));
buildEnv.NODE_ENV = 'production';

let passed = 0;
let failed = 0;

// The page and the node-side files, each with its own types.
let checked = true;
for (const tsconfig of ['./tsconfig.json', './tsconfig.node.json']) {
  const ok = step(`svelte-check ${tsconfig}`, bin('svelte-check'), [
    '--tsconfig',
    tsconfig,
    '--fail-on-warnings',
  ]);
  if (!ok) failed++;
  checked &&= ok;
}

const built = step('build', bin('vite'), ['build', '--logLevel', 'warn'], buildEnv);
if (built) step('sizes', process.execPath, [join(ui, 'scripts/sizes.mjs')]);
else failed++;

mkdirSync(join(ui, 'test-artifacts'), { recursive: true });
rmSync(report, { force: true });
// Without a build only the flow tests can run.
const projects = built ? [] : ['--project', 'unit'];
const vitestOk = step('vitest', bin('vitest'), [
  'run',
  ...projects,
  '--reporter=default',
  '--reporter=json',
  `--outputFile.json=${report}`,
]);
try {
  const results = JSON.parse(readFileSync(report, 'utf8'));
  passed += results.numPassedTests;
  failed += results.numFailedTests;
  // A file that fails to load has no tests to count, but must fail the run.
  if (!vitestOk && results.numFailedTests === 0) failed++;
} catch {
  failed++; // vitest ended before writing its report
}

console.log(`\nui: ${passed} passed, ${failed} failed`);
process.exit(failed === 0 && checked && built && vitestOk ? 0 : 1);
