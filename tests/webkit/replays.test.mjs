// The same replays played by the native program and by the WebAssembly one
// under node must reach the same final state: each golden replay (a classic
// game, a stage, hundred balls, a daily) plays back without diverging in
// both, and the two final dumps are the same bytes. The golden replays were
// recorded natively, so a web build that computed one float differently
// would stop at that frame. The other way round, a daily played and
// recorded by the WebAssembly build plays back natively, as the server
// verifies a submitted daily (`vortalin --headless --replay`), to the same
// final state.
//
//   node tests/webkit/replays.test.mjs NATIVE_BIN NODE_JS PACKAGE_DIR
//   NATIVE_BIN: build/bin/vortalin; NODE_JS: the web build's vortalin_node.js;
//   PACKAGE_DIR: build/package (the node program reads it from the disk).
import { spawnSync } from 'node:child_process';
import { mkdtempSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, dirname, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const root = join(dirname(fileURLToPath(import.meta.url)), '../..');
const [nativeBin, nodeJs, packageDir] = process.argv.slice(2);
if (!nativeBin || !nodeJs || !packageDir) {
  console.error('usage: node replays.test.mjs NATIVE_BIN NODE_JS PACKAGE_DIR');
  process.exit(2);
}

const env = { ...process.env, VORTALIN_TEST: '1' };
function play(command, args) {
  const run = spawnSync(command, args, { encoding: 'utf8', env, timeout: 300000, maxBuffer: 64 << 20 });
  return { status: run.status, out: run.stdout || '', err: `${run.stderr || ''}${run.error ? run.error.message : ''}` };
}

let failed = 0;
for (const name of readdirSync(join(root, 'tests/golden')).filter((f) => f.endsWith('.replay')).sort()) {
  const replay = join(root, 'tests/golden', name);
  const native = play(nativeBin, ['--headless', '--replay', replay]);
  const started = Date.now();
  const web = play(process.execPath, ['--no-experimental-fetch', nodeJs, '--headless', '--replay', replay,
    '--assets', `${resolve(packageDir)}/`]);
  const seconds = ((Date.now() - started) / 1000).toFixed(1);
  if (native.status !== 0 || web.status !== 0) {
    console.error(`FAILED ${name}: native ended ${native.status}, web ${web.status}\n${web.out.slice(-2000)}${web.err.slice(-2000)}`);
    failed++;
  } else if (native.out !== web.out) {
    console.error(`FAILED ${name}: the final dumps differ\nnative: ${native.out.slice(0, 1500)}\nweb:    ${web.out.slice(0, 1500)}`);
    failed++;
  } else {
    console.log(`ok: ${name} reaches the same final state natively and in WebAssembly (${native.out.length} bytes; ${seconds} s under node)`);
  }
}
// Three volleys of the day's challenge, then the attempt ended from the
// pause panel, which scores it.
const work = mkdtempSync(join(tmpdir(), 'vortalin-replays-'));
try {
  const volley = (x) => `until game.order=3 within 30\ntouch down ${x} 200\ntouch up ${x} 200\n` +
    'until game.flying=0 within 60\nseconds 1\n';
  const script = join(work, 'daily.txt');
  writeFileSync(script, `${volley(700)}${volley(300)}${volley(500)}until game.order=3 within 30\n` +
    'press 7\nframes 5\npress 8\nframes 5\npress 2\nseconds 2\n');
  const recorded = join(work, 'daily.replay');
  const made = play(process.execPath, ['--no-experimental-fetch', nodeJs, '--headless', '--seed', '1', '--data',
    join(work, 'data'), '--daily', '--date', '2026-12-20', '--record', recorded, '--script', script, '--assets',
    `${resolve(packageDir)}/`]);
  const native = play(nativeBin, ['--headless', '--replay', recorded]);
  const web = play(process.execPath, ['--no-experimental-fetch', nodeJs, '--headless', '--replay', recorded,
    '--assets', `${resolve(packageDir)}/`]);
  const score = /"daily":\{[^}]*"scored":true,"score":(\d+)/.exec(native.out)?.[1];
  if (made.status !== 0 || native.status !== 0 || web.status !== 0) {
    console.error(`FAILED the web daily: recorded ${made.status}, native replay ${native.status}, web ${web.status}\n` +
      `${made.err.slice(-1500)}${native.out.slice(-1500)}`);
    failed++;
  } else if (native.out !== web.out || score !== '3') {
    console.error(`FAILED the web daily: native ${native.out.slice(0, 1500)}\nweb ${web.out.slice(0, 1500)}`);
    failed++;
  } else {
    console.log(`ok: a daily recorded by the WebAssembly build verifies natively at its score ${score}`);
  }
} finally {
  rmSync(work, { recursive: true, force: true });
}
process.exitCode = failed ? 1 : 0;
