// Starts the machine's own Chromium, headless, for the browser tests, and
// drives it through its DevTools protocol (Playwright's client, no browser of
// its own). The flags keep Chromium from reaching out to the network: the
// tests only ever talk to servers on loopback.
import { chromium } from 'playwright-core';
import { execFileSync } from 'node:child_process';
import { existsSync } from 'node:fs';

// CHROMIUM names the browser when it is not on PATH under a usual name.
export function findChromium() {
  if (process.env.CHROMIUM) {
    if (!existsSync(process.env.CHROMIUM)) {
      throw new Error(`CHROMIUM=${process.env.CHROMIUM} does not exist`);
    }
    return process.env.CHROMIUM;
  }
  for (const name of ['chromium', 'chromium-browser', 'google-chrome']) {
    try {
      return execFileSync('sh', ['-c', `command -v ${name}`], { encoding: 'utf8' }).trim();
    } catch {
      // try the next name
    }
  }
  throw new Error('no Chromium found on PATH (install it with scripts/browser-deps, or set CHROMIUM)');
}

export async function launch({ args = [] } = {}) {
  return chromium.launch({
    executablePath: findChromium(),
    headless: true,
    args: [
      '--disable-gpu',
      '--disable-quic',
      '--no-first-run',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
      ...args,
    ],
  });
}

// A page that fails the test on any uncaught error or console error, so a
// broken script is never mistaken for a slow one.
export async function strictPage(browser, { viewport = { width: 405, height: 720 } } = {}) {
  const context = await browser.newContext({ viewport, hasTouch: true });
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(`page error: ${e.message}`));
  page.on('console', (m) => {
    if (m.type() === 'error') errors.push(`console error: ${m.text()}`);
  });
  page.errors = errors;
  return page;
}
