// make test-web: the page of build/web in headless Chromium, served by the
// game server (build/bin/vortalin-server --web) on a free loopback port.
// The page draws the main menu as the native offscreen screenshot of the
// same state; a stage is played to its result with real touches on the
// canvas; a reload keeps the cleared stage and the rubies; Escape and the
// browser's back are the back key, a hidden page the background. It prints
// the figures as BENCH lines: the first frame after navigation, the frame
// time of a 100-ball volley, the compressed download. The pictures it takes
// stay in build/web-test/ (menu.png beside menu-native.png, game.png,
// result.png).
//
//   node --test web/page.test.mjs        (make test-web builds first)
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import http from 'node:http';
import { launch, strictPage } from '../tools/browser/chromium.mjs';

const root = join(dirname(fileURLToPath(import.meta.url)), '..');
const bin = join(root, 'build', 'bin');
const webDir = join(root, 'build', 'web');
const DESIGN = { width: 720, height: 1280 };
const scratch = mkdtempSync(join(tmpdir(), 'vortalin-web-'));
// The pictures the test takes stay for a person to look at.
const shots = join(root, 'build', 'web-test');
mkdirSync(shots, { recursive: true });

let server, base, browser, page, cdp;
const figures = {};

function bench(name, value, unit) {
  figures[name] = value;
  console.log(`BENCH web_${name} ${value} ${unit}`);
}
// A figure's target, printed as make bench prints its own, and asserted.
function target(text, met) {
  console.log(`TARGET ${met ? 'met   ' : 'MISSED'} ${text}`);
  assert.ok(met, `target missed: ${text}`);
}

// The server on a free port; resolves with its base URL once it listens.
function startServer() {
  return new Promise((resolve, reject) => {
    server = spawn(join(bin, 'vortalin-server'),
      ['--listen', '127.0.0.1:0', '--db', `sqlite:${join(scratch, 'server.db')}`, '--web', webDir, '--quiet'],
      { stdio: ['ignore', 'pipe', 'pipe'] });
    let out = '';
    const timer = setTimeout(() => reject(new Error(`the server did not start: ${out}`)), 20000);
    server.stdout.on('data', (d) => {
      out += d;
      const m = /listening on ([\d.]+):(\d+)/.exec(out);
      if (m) {
        clearTimeout(timer);
        resolve(`http://${m[1]}:${m[2]}`);
      }
    });
    server.stderr.on('data', (d) => { out += d; });
    server.on('exit', (code) => reject(new Error(`the server ended (${code}): ${out}`)));
  });
}

// A GET of the server with gzip taken: status, headers and body length.
function get(path, headers = {}) {
  return new Promise((resolve, reject) => {
    const request = http.get(`${base}${path}`, { headers }, (response) => {
      let bytes = 0;
      response.on('data', (d) => { bytes += d.length; });
      response.on('end', () => resolve({ status: response.statusCode, headers: response.headers, bytes }));
    });
    request.on('error', reject);
    request.setTimeout(20000, () => request.destroy(new Error(`GET ${path} timed out`)));
  });
}

const audioState = () => page.evaluate(() => Module.SDL2?.audioContext?.state ?? 'none');
const command = (line) => page.evaluate((l) => window.vortalin.command(l), line);
const dump = async () => JSON.parse(await command('dump'));
// Until the page has run `count` more animation frames (the loop has seen
// what was dispatched before).
const frames = (count = 3) => page.evaluate((n) => new Promise((resolve) => {
  const step = () => (n-- <= 0 ? resolve() : requestAnimationFrame(step));
  requestAnimationFrame(step);
}), count);

// These tests play without an account, as the native run they are compared
// with has none; the page against its server is tests/webkit/page-network.test.mjs.
async function open(query = '?seed=1&lang=en&offline=1') {
  await page.goto(`${base}/play/${query}`);
  const ready = await page.evaluate(() => Promise.race([
    window.vortalin.ready,
    new Promise((_, reject) => setTimeout(() => reject(new Error('no first frame in 20 s')), 20000)),
  ]));
  return ready;
}

// A finger on the canvas at a point of the design space (origin bottom-left),
// as the browser's own touch events.
async function touch(type, x, y) {
  const box = await page.locator('#canvas').boundingBox();
  const point = {
    x: box.x + (x / DESIGN.width) * box.width,
    y: box.y + ((DESIGN.height - y) / DESIGN.height) * box.height,
  };
  await cdp.send('Input.dispatchTouchEvent', { type, touchPoints: type === 'touchEnd' ? [] : [point] });
}
async function tap(x, y) {
  await touch('touchStart', x, y);
  await touch('touchMove', x, y + 1);
  await touch('touchEnd', x, y + 1);
  await frames();
}

// The design point of the lowest block of the board (rows from the top,
// eleven columns across the field between the collision lines).
function aimAtLowestBlock(state) {
  const board = state.game.board;
  const top = state.globals.CollisionTop, bottom = state.globals.CollisionBottom;
  const rowHeight = (top - bottom) / board.length, columnWidth = DESIGN.width / board[0].length;
  for (let row = board.length - 1; row >= 0; --row) {
    for (let column = 0; column < board[row].length; ++column) {
      if (board[row][column]) return [(column + 0.5) * columnWidth, top - (row + 0.5) * rowHeight];
    }
  }
  return [DESIGN.width / 2, (top + bottom) / 2];
}

function percentile(values, p) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor((p / 100) * sorted.length))];
}

before(async () => {
  base = await startServer();
  browser = await launch();
  page = await strictPage(browser, { viewport: DESIGN });
  cdp = await page.context().newCDPSession(page);
});

after(async () => {
  if (browser) await browser.close();
  if (server) server.kill('SIGTERM');
  rmSync(scratch, { recursive: true, force: true });
});

test('the server serves the page with its types, compressed, and nothing outside it', async () => {
  const types = { '/play/': 'text/html', '/play/vortalin.js': 'text/javascript', '/play/vortalin.wasm': 'application/wasm',
    '/play/vortalin.data': 'application/octet-stream', '/play/page.js': 'text/javascript' };
  let download = 0;
  for (const [path, type] of Object.entries(types)) {
    const answer = await get(path, { 'Accept-Encoding': 'gzip' });
    assert.equal(answer.status, 200, path);
    assert.ok(answer.headers['content-type'].startsWith(type), `${path}: ${answer.headers['content-type']}`);
    assert.equal(answer.headers['content-encoding'], 'gzip', path);
    download += answer.bytes;
  }
  bench('download', (download / 1e6).toFixed(2), 'MB');
  target('web_download < 12 MB (gzip, as served)', download < 12e6);
  const again = await get('/play/vortalin.wasm', { 'If-None-Match': (await get('/play/vortalin.wasm')).headers.etag });
  assert.equal(again.status, 304);
  for (const path of ['/play/../README.md', '/play/%2e%2e/CMakeLists.txt', '/play/.hidden', '/play//index.html',
    '/play/none.js', '/play/..%2fREADME.md']) {
    assert.equal((await get(path)).status, 404, path);
  }
});

test('the page draws the main menu as the native build draws the same state', async () => {
  const ready = await open();
  bench('first_frame', Math.round(ready.firstFrameMs), 'ms');
  target('web_first_frame < 3000 ms after navigation', ready.firstFrameMs < 3000);
  // From here the test steps the game, as a headless run does.
  await page.evaluate(() => window.vortalin.hold(true));
  const at = 240;
  const now = (await dump()).frame;
  assert.ok(now < at, `the page ran ${now} frames before it was held`);
  assert.equal(await command(`frames ${at - now}`), '');
  const state = await dump();
  assert.equal(state.scene, 'MainMenuScene');
  await frames();
  const pagePng = join(shots, 'menu.png');
  await page.locator('#canvas').screenshot({ path: pagePng });

  const script = join(scratch, 'menu.txt');
  const nativePng = join(shots, 'menu-native.png');
  writeFileSync(script, `until frame=${at} within 10\nscreenshot ${nativePng}\n`);
  execFileSync(join(bin, 'vortalin'), ['--headless', '--seed', '1', '--lang', 'en', '--data', join(scratch, 'native'),
    '--script', script], { env: { ...process.env, VORTALIN_TEST: '1' }, stdio: 'pipe' });
  // ImageMagick's root-mean-square difference, 0 (same) to 1.
  let metric;
  try {
    metric = execFileSync('compare', ['-metric', 'RMSE', pagePng, nativePng, 'null:'], { stdio: 'pipe' }).toString();
  } catch (e) {
    metric = String(e.stderr);  // compare exits 1 when the pictures differ at all
  }
  const rmse = Number(/\(([\d.e-]+)\)/.exec(metric)?.[1]);
  console.log(`# menu picture: page against native RMSE ${rmse}`);
  assert.ok(rmse < 0.02, `the page's menu differs from the native one: ${metric}`);
  await page.evaluate(() => window.vortalin.hold(false));
});

test('a stage played with touches on the canvas reaches its result, and a reload keeps it', async () => {
  const before = await dump();
  // The first stage's card on the main menu, tapped.
  await tap(89, 240);
  // Headless Chromium lets sound start before a tap (a phone's browser
  // waits for it, and SDL's audio resumes at the first tap): it runs.
  assert.equal(await audioState(), 'running', 'the page has sound');
  assert.equal(await command('until game.order=3 within 30'), '');
  let state = await dump();
  assert.equal(state.scene, 'VortalinGame', 'the card\'s tap starts the stage');
  await page.screenshot({ path: join(shots, 'game.png') });
  for (let volley = 0; volley < 40 && !state.popups.includes(105); ++volley) {
    // At the lowest block: a tap ahead of the launch point aims there.
    const [x, y] = aimAtLowestBlock(state);
    await tap(x, y);
    await command('until game.flying=0 within 60');
    await command('seconds 1');
    state = await dump();
    if (state.popups.includes(105)) break;
    const ready = await command('until game.order=3 within 30');
    state = await dump();
    if (ready.startsWith('error') && !state.popups.includes(105)) assert.fail(`no next volley: ${ready}`);
  }
  assert.ok(state.popups.includes(105), 'the result screen shows');
  await page.screenshot({ path: join(shots, 'result.png') });
  await command('seconds 2');
  const played = (await dump()).record;
  assert.notDeepEqual(played.stages, before.record.stages, 'the stage result is recorded');
  // Every save on its way to IndexedDB, then a reload.
  await page.waitForFunction(() => window.vortalin.saved(), null, { timeout: 10000 });
  await open();
  const kept = (await dump()).record;
  assert.deepEqual(kept.stages, played.stages);
  assert.equal(kept.ruby, played.ruby);
});

test('Escape and the browser\'s back are the back key, and a hidden page sends the game to the background',
  async () => {
    await open();
    assert.equal(await command('until scene=MainMenuScene within 20'), '');
    await command('seconds 1');
    await page.keyboard.press('Escape');
    await frames();
    assert.ok((await dump()).popups.includes(14), 'Escape opens the quit dialog');
    assert.equal(await command('press 11'), '');
    await command('seconds 1');
    await page.goBack();
    await frames();
    assert.ok((await dump()).popups.includes(14), 'the browser\'s back opens the quit dialog');
    assert.equal(new URL(page.url()).pathname, '/play/', 'and the page stays');
    assert.equal(await command('press 11'), '');

    assert.equal(await command('start stage 1'), '');
    assert.equal(await command('until game.order=3 within 30'), '');
    const visibility = (hidden) => page.evaluate((h) => {
      Object.defineProperty(document, 'hidden', { configurable: true, get: () => h });
      Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => (h ? 'hidden' : 'visible') });
      document.dispatchEvent(new Event('visibilitychange'));
    }, hidden);
    await visibility(true);
    await frames();
    assert.equal((await dump()).game.order, 11, 'hidden, the game pauses');
    await visibility(false);
    await frames();
    await command('seconds 1');
    assert.ok((await dump()).popups.includes(104), 'shown again, the pause panel waits for the player');
  });

test('in a landscape window the canvas keeps the portrait design, and a tap still lands where it points',
  async () => {
    await page.setViewportSize({ width: 1280, height: 720 });
    await frames(5);
    const box = await page.locator('#canvas').boundingBox();
    assert.deepEqual([box.x, box.y, box.width, box.height], [437.5, 0, 405, 720]);
    assert.deepEqual(await page.evaluate(() => [canvas.width, canvas.height]), [405, 720]);
    // The pause panel the hidden page left: continue, then the top bar's
    // pause button tapped opens it again.
    assert.equal((await dump()).popups.includes(104), true);
    assert.equal(await command('press 1'), '');
    await command('seconds 1');
    assert.equal((await dump()).popups.includes(104), false);
    await tap(660, 1120);
    await command('seconds 1');
    assert.equal((await dump()).popups.includes(104), true, 'the tap on the pause button lands there');
    assert.equal(await command('press 1'), '');
    await page.setViewportSize(DESIGN);
    await frames(5);
  });

test('a volley of a hundred balls keeps the page\'s frames short', async () => {
  assert.equal(await command('start hundred'), '');
  assert.equal(await command('until game.order=3 within 30'), '');
  await page.evaluate(() => window.vortalin.passTimes());
  await tap(360, 700);
  // Five seconds of the browser's own frames while the volley flies.
  await page.waitForTimeout(5000);
  const times = await page.evaluate(() => window.vortalin.passTimes());
  assert.ok(times.length > 100, `only ${times.length} frames in 5 s`);
  bench('volley_frame_p99', percentile(times, 99).toFixed(2), 'ms');
  bench('volley_frame_median', percentile(times, 50).toFixed(2), 'ms');
  target('web_volley_frame_p99 < 12 ms', percentile(times, 99) < 12);
  bench('heap', await page.evaluate(() => Module.HEAP8.length / 1048576), 'MB');
  assert.deepEqual(page.errors, []);
});
