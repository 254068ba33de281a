// The game's page against a real game server on a free port, in headless
// Chromium: the page logs in as a guest and pushes its first record, a
// setting changed in the game reaches the server as a cached operation
// (read back with `vortalin-server admin … record`), and two pages, one
// from the menu's button and one from the automation's `start versus`, are
// paired by the versus relay and play their match to its start.
//
//   node tests/webkit/page-network.test.mjs SERVER_BIN PAGE_DIR
//   PAGE_DIR is the built page (build/web).
//
// The server serves the page itself (--web PAGE_DIR, at /play/), so that
// the page's requests are same-origin, as a player's are.
import { join, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const { launch, strictPage } = await import(join(here, '../../tools/browser/chromium.mjs'));
const { GameServer, until } = await import(join(here, 'GameServer.mjs'));

const [serverBin, pageDir] = process.argv.slice(2);
if (!serverBin || !pageDir) {
  console.error('usage: node page-network.test.mjs SERVER_BIN PAGE_DIR');
  process.exit(2);
}

const server = new GameServer(serverBin);
let browser;

function fail(message) {
  throw new Error(message);
}

const record = (user) => server.record(user);

async function openPage(origin) {
  const page = await strictPage(browser);
  page.lines = [];
  page.on('console', (m) => page.lines.push(m.text()));
  await page.goto(`${origin}/play/`);
  await page.evaluate(() => window.vortalin.ready);
  return page;
}

const command = (page, line) => page.evaluate((l) => window.vortalin.command(l), line);
const dump = async (page) => JSON.parse(await command(page, 'dump'));

try {
  const origin = await server.start(['--web', pageDir]);
  browser = await launch();

  const first = await openPage(origin);
  const fresh = await until('the first record on the server', () => record(1));
  if (fresh.Sound !== true) fail(`the first record has Sound ${fresh.Sound}`);
  console.log('ok: the page logged in and pushed its first record');

  // Sound off in the pause panel: a cached operation.
  // A new player starts in the first stage.
  for (const line of ['until game.order=3 within 30', 'press 7', 'press 2']) {
    const answer = await command(first, line);
    if (answer.startsWith('error')) {
      const state = await dump(first);
      fail(`${line}: ${answer} (scene ${state.scene}, popups ${JSON.stringify(state.popups)}, labels ${JSON.stringify(state.labels).slice(0, 300)})`);
    }
  }
  await until('the sound setting on the server', () => record(1)?.Sound === false);
  // The server stores the operation before it answers: the page empties its
  // cache once the answer is in.
  const net = await until('the page\'s cache emptied', async () => {
    const state = (await dump(first)).net;
    return state.cachePending === 0 || state.outOfSync ? state : null;
  }, 10);
  if (net.outOfSync) fail(`the page's cache after delivery: ${JSON.stringify(net)}`);
  console.log('ok: a cached operation of the page reached the server');

  // A second page is a second player: both ask for a quick match, the
  // relay pairs them, and each plays its first volley on the shared map.
  const second = await openPage(origin);
  await until('the second page\'s record on the server', () => record(2));
  // Each leaves its first stage for the main menu.
  const run = async (page, lines) => {
    for (const line of lines) {
      const answer = await command(page, line);
      if (answer.startsWith('error')) {
        const state = await dump(page);
        fail(`${line}: ${answer} (scene ${state.scene}, popups ${JSON.stringify(state.popups)})`);
      }
    }
  };
  await run(second, ['until game.order=3 within 30', 'press 7']);
  // The first taps Versus there; the second asks with the automation's
  // `start versus`, which asks the relay as the button does.
  for (const page of [first, second]) {
    await run(page, ['press 8', 'press 2', 'until scene=MainMenuScene within 10', 'seconds 1']);
    // The day's check-in offers itself to a player who has not collected it.
    if ((await dump(page)).popups.includes(15)) await run(page, ['press 0', 'seconds 1']);
    await run(page, [page === first ? 'press 26' : 'start versus']);
  }
  const order = async (page) => (await dump(page)).game?.order;
  await until('both pages matched and ready to aim', async () => (await order(first)) === 3 && (await order(second)) === 3)
    .catch(async (e) => {
      for (const page of [first, second]) {
        const state = await dump(page);
        console.error(`order ${state.game?.order} labels ${JSON.stringify(state.labels)}\n${page.lines.slice(-30).join('\n')}`);
      }
      throw e;
    });
  const stages = await Promise.all([first, second].map(async (page) => (await dump(page)).game.target));
  if (stages[0] !== stages[1]) fail(`the two pages play different maps: ${stages}`);
  console.log(`ok: the relay paired the two pages on stage ${stages[0]}`);
  for (const page of [first, second]) {
    for (const line of ['touch down 360 300', 'frames 2', 'touch move 250 700', 'frames 2', 'touch up 250 700']) {
      const answer = await command(page, line);
      if (answer.startsWith('error')) fail(`${line}: ${answer}`);
    }
  }
  await until('both volleys played out', async () => (await order(first)) === 3 && (await order(second)) === 3 &&
    (await dump(first)).game.turn > 1 && (await dump(second)).game.turn > 1, 60);
  console.log('ok: both pages played a volley of the match');

  for (const page of [first, second]) if (page.errors.length) fail(page.errors.join('\n'));
} catch (e) {
  console.error(`FAILED: ${e.message}`);
  process.exitCode = 1;
} finally {
  if (browser) await browser.close();
  server.stop();
}
