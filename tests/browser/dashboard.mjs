// The dashboard's page in Debian's headless Chromium, against the real game
// server after five real players (the game's program, headless, each with a
// data folder and an account of its own) played stage 1, bought rubies, used
// items, and one of them crashed: each view draws its chart, the funnel shows
// the five players at stage 1, the page asks for the token, and a bad token
// gets a clear message.
//
//   node tests/browser/dashboard.mjs BIN_DIR OUT_DIR   (screenshots in OUT_DIR)
import { spawn, execFileSync } from 'node:child_process';
import { mkdtempSync, mkdirSync, writeFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createInterface } from 'node:readline';
import { launch, strictPage } from '../../tools/browser/chromium.mjs';

const [binDir, outDir] = process.argv.slice(2);
if (!binDir || !outDir) throw new Error('usage: dashboard.mjs BIN_DIR OUT_DIR');
mkdirSync(outDir, { recursive: true });
const work = mkdtempSync(join(tmpdir(), 'vortalin-dashboard-'));
const serverBin = join(binDir, 'vortalin-server');
const gameBin = join(binDir, 'vortalin');
const db = `sqlite:${join(work, 'server.db')}`;
const deadline = setTimeout(() => fail('the test took longer than 90 s'), 90000);
let server;

function fail(why) {
  console.error(`dashboard browser test: FAILED: ${why}`);
  if (server) server.kill('SIGKILL');
  process.exit(1);
}
function check(ok, what) {
  if (!ok) fail(what);
  console.log(`ok - ${what}`);
}

// A program to its end, its output kept; refuses a run that takes too long.
function run(program, args, { allowCrash = false } = {}) {
  return new Promise((resolve, reject) => {
    const child = spawn(program, args, { stdio: ['ignore', 'pipe', 'pipe'] });
    let out = '';
    child.stdout.on('data', (d) => (out += d));
    child.stderr.on('data', (d) => (out += d));
    const timer = setTimeout(() => child.kill('SIGKILL'), 60000);
    child.on('close', (code, signal) => {
      clearTimeout(timer);
      if (code === 0 || (allowCrash && signal)) resolve(out);
      else reject(new Error(`${program} ${args.join(' ')}: ${code ?? signal}\n${out.slice(-2000)}`));
    });
  });
}

// Signs in, opens the in-game shop and buys 100 rubies, uses the add-ball
// item and the shake, which clears stage 1's only block.
const script = [
  'wait record.loginState=2 within 20',
  'start stage 1',
  'until game.order=3',
  'press 20', 'seconds 1', 'press 101', 'frames 5', 'press 2', 'seconds 1.5', 'press 100', 'seconds 1',
  'until game.order=3', 'press 12', 'frames 40',
  'until game.order=3', 'press 11',
  'until popups=105 within 30', 'seconds 2',
].join('\n') + '\n';

try {
  execFileSync(serverBin, ['admin', 'store-key', join(work, 'store.key'), join(work, 'store.pub')]);
  server = spawn(serverBin, ['--listen', '127.0.0.1:0', '--db', db, '--quiet', '--store-key', join(work, 'store.pub')],
    { stdio: ['ignore', 'pipe', 'inherit'] });
  const first = await new Promise((resolve) => createInterface({ input: server.stdout }).once('line', resolve));
  const port = Number(/listening on .*:(\d+)$/.exec(first)?.[1]);
  check(port > 0, `the server listens on port ${port}`);
  const base = `http://127.0.0.1:${port}`;
  const token = execFileSync(serverBin, ['admin', '--db', db, 'token'], { encoding: 'utf8' }).trim();
  writeFileSync(join(work, 'play.txt'), script);

  const players = [1, 2, 3, 4, 5].map(async (n) => {
    const data = join(work, `player${n}`);
    const common = ['--headless', '--server', base, '--data', data, '--store-key', join(work, 'store.key')];
    if (n === 5) {
      // A crash on purpose; the next launch sends its report.
      await run(gameBin, [...common, '--script', join(work, 'play.txt'), '--crash-test'], { allowCrash: true });
    }
    await run(gameBin, [...common, '--script', join(work, 'play.txt')]);
  });
  await Promise.all(players);
  console.log('ok - five players played');
  // The server samples its figures at most once a second.
  await new Promise((resolve) => setTimeout(resolve, 1100));

  const browser = await launch();
  try {
    const page = await strictPage(browser, { viewport: { width: 1280, height: 2200 } });
    await page.goto(`${base}/admin/`);
    await page.waitForSelector('#login:not([hidden])');
    check(await page.isVisible('#token'), 'without a token the page asks for it');
    await page.screenshot({ path: join(outDir, 'dashboard-login.png') });

    await page.fill('#token', 'not-the-token');
    await page.click('#login button');
    await page.waitForSelector('#message:not([hidden])');
    const message = await page.textContent('#message');
    check(/refused the operator token/.test(message), `a bad token is told: "${message}"`);
    await page.screenshot({ path: join(outDir, 'dashboard-bad-token.png') });

    await page.goto(`${base}/admin/#token=${token}`);
    await page.reload();  // the fragment only changed: load the page again
    await page.waitForSelector('body[data-ready="true"]', { timeout: 20000 });
    check(!(await page.url()).includes(token), 'the token leaves the address once kept');
    for (const view of ['players', 'funnel', 'difficulty', 'economy', 'daily', 'crashes', 'server']) {
      const drawn = await page.$eval(`#view-${view}`, (section) => {
        const canvas = section.querySelector('.chart canvas');
        if (!canvas) return { canvas: false };
        const pixels = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
        let inked = 0;
        for (let i = 3; i < pixels.length; i += 4) inked += pixels[i] > 0 ? 1 : 0;
        return { canvas: true, width: canvas.width, inked, tables: section.querySelectorAll('table').length,
          links: section.querySelectorAll('a[data-csv]').length, status: section.querySelector('.status').textContent };
      });
      check(drawn.canvas && drawn.width > 0 && drawn.inked > 500 && drawn.tables > 0 && drawn.links > 0,
        `the ${view} view draws its chart (${drawn.inked} pixels), tables and CSV links ${drawn.status}`);
    }
    const stage1 = await page.$eval('#view-funnel table[data-table="stages"] tbody tr', (tr) =>
      [...tr.cells].map((c) => c.textContent));
    check(stage1[0].startsWith('1') && stage1[1] === '5', `the funnel shows five players at stage 1 (${stage1.join(' | ')})`);
    const crashes = await page.$$eval('#view-crashes table[data-table="groups"] tbody tr', (rows) => rows.length);
    check(crashes === 1, 'the crash is listed');
    const bought = await page.$eval('#view-economy table[data-table="shop"] tbody tr', (tr) => tr.cells[1].textContent);
    check(bought === '5', `the shop's purchases are counted (${bought})`);
    const earned = await page.$eval('#view-economy table[data-table="days"] tbody tr', (tr) => tr.cells[1].textContent);
    check(Number(earned) > 0, `the rubies bought in the store are counted (${earned})`);
    const csv = await page.evaluate(async (t) => (await fetch('api/funnel?format=csv', { headers: { Authorization: `Bearer ${t}` } })).text(), token);
    check(csv.startsWith('stage,players,attempts'), 'the funnel downloads as CSV');
    await page.screenshot({ path: join(outDir, 'dashboard.png'), fullPage: true });
    // The browser logs the 401 of the bad token, which the page expects.
    const errors = page.errors.filter((e) => !/status of 401/.test(e));
    check(errors.length === 0, `no script errors ${errors.join('; ')}`);
  } finally {
    await browser.close();
  }
  const status = await fetch(`${base}/admin/api/funnel`);
  check(status.status === 401, 'the API refuses a request without the token');
} catch (e) {
  fail(e.stack || String(e));
} finally {
  if (server) server.kill('SIGTERM');
  clearTimeout(deadline);
  rmSync(work, { recursive: true, force: true });
}
