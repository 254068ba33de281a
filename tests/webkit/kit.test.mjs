// The network kit's web build against a real game server on a free port:
// the probe (KitProbe.cpp) logs in, pushes a record and has the cache loop
// deliver three cached operations, first under node, then in headless
// Chromium from a page of the server's own origin, where it also greets
// the versus relay over a WebSocket. What reached the server is read back
// with `vortalin-server admin … record`.
//
//   node tests/webkit/kit.test.mjs SERVER_BIN PROBE_DIR
//   PROBE_DIR holds kit_probe.js (built with SINGLE_FILE) and probe.html.
import { spawn } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { join, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const { launch, strictPage } = await import(join(here, '../../tools/browser/chromium.mjs'));
const { GameServer } = await import(join(here, 'GameServer.mjs'));

const [serverBin, probeDir] = process.argv.slice(2);
if (!serverBin || !probeDir) {
  console.error('usage: node kit.test.mjs SERVER_BIN PROBE_DIR');
  process.exit(2);
}

const server = new GameServer(serverBin);
let browser;

function fail(message) {
  throw new Error(message);
}

function rubiesOf(user) {
  return server.record(user)?.Ruby;
}

// The probe's user id from its last line, which must say it is done.
function userFrom(output) {
  const found = /probe: done user=(\d+)/.exec(output);
  if (!found) fail(`the probe did not finish:\n${output}`);
  return Number(found[1]);
}

function runUnderNode(origin) {
  return new Promise((resolve, reject) => {
    const probe = spawn(process.execPath, [join(probeDir, 'kit_probe.js'), origin], { stdio: ['ignore', 'pipe', 'pipe'] });
    let output = '';
    probe.stdout.on('data', (chunk) => (output += chunk));
    probe.stderr.on('data', (chunk) => (output += chunk));
    const timer = setTimeout(() => probe.kill('SIGKILL'), 30000);
    probe.on('exit', (code) => {
      clearTimeout(timer);
      if (code !== 0) reject(new Error(`the probe under node ended with ${code}:\n${output}`));
      else resolve(output);
    });
  });
}

async function runInPage(origin) {
  browser = await launch({ args: ['--disable-features=LocalNetworkAccessChecks'] });
  const page = await strictPage(browser);
  // The probe's files come from disk, at the server's origin: its requests
  // are then same-origin with the server, as the game's page is.
  await page.route(`${origin}/kitprobe/**`, (route) => {
    const name = new URL(route.request().url()).pathname.split('/').pop();
    const type = name.endsWith('.html') ? 'text/html' : 'text/javascript';
    route.fulfill({ status: 200, contentType: type, body: readFileSync(join(probeDir, name)) });
  });
  await page.goto(`${origin}/kitprobe/probe.html`);
  await page.waitForFunction(() => window.probeResult !== undefined, null, { timeout: 30000 });
  const result = await page.evaluate(() => window.probeResult);
  const log = await page.evaluate(() => document.getElementById('log').textContent);
  if (page.errors.length) fail(`the page reported errors:\n${page.errors.join('\n')}\n${log}`);
  return `${log}probe: ${result}\n`;
}

try {
  const origin = await server.start();

  const nodeUser = userFrom(await runUnderNode(origin));
  if (rubiesOf(nodeUser) !== 997) fail(`under node: the server holds ${rubiesOf(nodeUser)} rubies, not 997`);
  console.log(`ok: under node, user ${nodeUser}'s three cached operations reached the server`);

  const pageOutput = await runInPage(origin);
  const pageUser = userFrom(pageOutput);
  if (!pageOutput.includes('probe: relay welcome')) fail(`the page had no relay welcome:\n${pageOutput}`);
  if (rubiesOf(pageUser) !== 997) fail(`in the page: the server holds ${rubiesOf(pageUser)} rubies, not 997`);
  console.log(`ok: in Chromium, user ${pageUser} logged in, its cached operations reached the server, the relay greeted it`);
} catch (e) {
  console.error(`FAILED: ${e.message}`);
  process.exitCode = 1;
} finally {
  if (browser) await browser.close();
  server.stop();
}
