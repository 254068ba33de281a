// The game server for the web tests: its own process on a free loopback
// port, its database in a temporary folder, and its operator's view of an
// account's record; and a wait for what it or a page does in its own time.
import { spawn, execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

export class GameServer {
  constructor(bin) {
    this.bin = bin;
    this.dir = mkdtempSync(join(tmpdir(), 'vortalin-webkit-'));
    this.db = `sqlite:${join(this.dir, 'server.db')}`;
  }

  // Starts it (with `args` besides the port and database); resolves to its
  // origin, "http://127.0.0.1:PORT", once it listens.
  start(args = []) {
    this.process = spawn(this.bin, ['--listen', '127.0.0.1:0', '--db', this.db, '--quiet', ...args], {
      stdio: ['ignore', 'pipe', 'inherit'],
    });
    return new Promise((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error('the server did not start within 10 s')), 10000);
      let seen = '';
      this.process.stdout.on('data', (chunk) => {
        seen += chunk;
        const found = /listening on [^\s:]+:(\d+)/.exec(seen);
        if (found) {
          clearTimeout(timer);
          resolve(`http://127.0.0.1:${found[1]}`);
        }
      });
      this.process.on('exit', (code) => reject(new Error(`the server ended with ${code}`)));
    });
  }

  // The server's copy of the account's record (`admin … record`), or null
  // while it has none.
  record(user) {
    try {
      const text = execFileSync(this.bin, ['admin', '--db', this.db, 'record', String(user)],
        { encoding: 'utf8', stdio: 'pipe' });
      return JSON.parse(text);
    } catch {
      return null;
    }
  }

  stop() {
    if (this.process) this.process.kill('SIGTERM');
    rmSync(this.dir, { recursive: true, force: true });
  }
}

// Polls `check` every 100 ms until it gives something true, which it
// resolves to; rejects naming `what` after `seconds`.
export async function until(what, check, seconds = 30) {
  const end = Date.now() + seconds * 1000;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > end) throw new Error(`timed out after ${seconds} s waiting for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
}
