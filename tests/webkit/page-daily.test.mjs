// The day's daily played in the game's page, in headless Chromium, against
// a real game server on a free port: the page signs in as a guest, plays the
// daily to its result, and sends its score with the daily's replay, which
// the server plays back with the native program (--game) before it ranks it.
// The board's answer in the page's dump says "ranked": the replay recorded
// in WebAssembly verified natively.
//
//   node tests/webkit/page-daily.test.mjs SERVER_BIN GAME_BIN PAGE_DIR
//   GAME_BIN is the native program (build/bin/vortalin), PAGE_DIR the built page.
import { join, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const { launch, strictPage } = await import(join(here, '../../tools/browser/chromium.mjs'));
const { GameServer, until } = await import(join(here, 'GameServer.mjs'));

const [serverBin, gameBin, pageDir] = process.argv.slice(2);
if (!serverBin || !gameBin || !pageDir) {
  console.error('usage: node page-daily.test.mjs SERVER_BIN GAME_BIN PAGE_DIR');
  process.exit(2);
}

const server = new GameServer(serverBin);
let browser;
let page;

function fail(message) {
  throw new Error(message);
}

const command = (line) => page.evaluate((l) => window.vortalin.command(l), line);
const dump = async () => JSON.parse(await command('dump'));
// (`until` waits in the browser's own time, so that the page's requests are
// answered meanwhile: a line's `within` runs the game's frames at once.)

async function run(lines) {
  for (const line of lines) {
    const answer = await command(line);
    if (answer.startsWith('error')) {
      const state = await dump();
      fail(`${line}: ${answer} (scene ${state.scene}, popups ${JSON.stringify(state.popups)})`);
    }
  }
}

try {
  const origin = await server.start(['--web', pageDir, '--game', gameBin]);
  browser = await launch();
  page = await strictPage(browser);
  page.lines = [];
  page.on('console', (m) => page.lines.push(m.text()));
  await page.goto(`${origin}/play/`);
  await page.evaluate(() => window.vortalin.ready);
  await until('the guest signed in', async () => (await dump()).record.loginState === 2);
  // A new player starts in the first stage: leave it for the main menu, and
  // close the day's check-in that offers itself there.
  await run(['until game.order=3 within 30', 'press 7', 'press 8', 'press 2',
    'until scene=MainMenuScene within 10', 'seconds 1']);
  if ((await dump()).popups.includes(15)) await run(['press 0', 'seconds 1']);

  // Every volley into the same wall until the field reaches the bottom.
  await run(['start daily', 'until game.order=3 within 30']);
  for (let volley = 0; (await dump()).game.order === 3; ++volley) {
    if (volley === 80) fail('the daily did not end within 80 volleys');
    await run(['touch down 700 200', 'touch up 700 200', 'until game.flying=0 within 60', 'seconds 1']);
  }
  await run(['until game.order=12 within 60']);
  const state = await until('the board\'s answer', async () => {
    const d = await dump();
    return d.dailyBoard.state !== '' && d.dailyBoard.state !== 'waiting' ? d : null;
  }, 60);
  if (state.dailyBoard.state !== 'ranked') {
    fail(`the board answered ${JSON.stringify(state.dailyBoard)}\n${page.lines.slice(-20).join('\n')}`);
  }
  if (state.dailyBoard.rank !== 1) fail(`ranked ${state.dailyBoard.rank}, not first of one`);
  const score = state.game.daily.score;
  const board = await (await fetch(`${origin}/daily/leaderboard`)).json();
  const text = JSON.stringify(board);
  if (!text.includes(String(score))) fail(`the server's board ${text.slice(0, 300)} lacks the score ${score}`);
  console.log(`ok: the page's daily (score ${score}) verified on the native server and ranked first`);
  if (page.errors.length) fail(page.errors.join('\n'));
} catch (e) {
  console.error(`FAILED: ${e.message}`);
  process.exitCode = 1;
} finally {
  if (browser) await browser.close();
  server.stop();
}
