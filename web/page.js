// The page around the game (build/web/index.html): the canvas fitted to the
// window, the browser's back navigation as the device's back key, and
// window.vortalin for tests and tools. The game itself is vortalin.js.
"use strict";

(function () {
  const DESIGN_W = 720, DESIGN_H = 1280;
  const canvas = document.getElementById("canvas");
  const status = document.getElementById("status");

  // The largest 720:1280 rectangle the window holds; the game draws the
  // canvas at that size in its own pixels (engine/backend/web/WebPage.cpp).
  function fit() {
    const scale = Math.min(window.innerWidth / DESIGN_W, window.innerHeight / DESIGN_H);
    canvas.style.width = Math.max(1, Math.floor(DESIGN_W * scale)) + "px";
    canvas.style.height = Math.max(1, Math.floor(DESIGN_H * scale)) + "px";
  }
  window.addEventListener("resize", fit);
  fit();

  const started = { resolve: null };
  const ready = new Promise((resolve) => { started.resolve = resolve; });
  const navigation = performance.now();

  window.vortalin = {
    // Resolves once the game has drawn its first frame: { firstFrameMs }.
    ready,
    // Runs one line of the automation language; what the runner printed,
    // or "error: ..." (README, "Automation scripts").
    command(line) {
      return Module.ccall("vortalin_command", "string", ["string"], [String(line)]);
    },
    // Held: the browser's frames step no game frame; a test steps it
    // with command("frames N").
    hold(held) { Module.ccall("vortalin_hold", null, ["number"], [held ? 1 : 0]); },
    // How long each pass of the game's loop took since the last call (ms).
    passTimes() { return JSON.parse(Module.ccall("vortalin_pass_times", "string", [], [])); },
    // Whether every save has reached the browser's storage.
    saved() { return Module.ccall("vortalin_saved", "number", [], []) === 1; },
    // The bytes of a file of the page's file system (a screenshot's PNG).
    readFile(path) { return Module.FS.readFile(path); },
  };

  // The browser's back (a gesture, the button, Alt+Left) pops the entry the
  // page pushed; it is handed to the game as the back key and pushed again,
  // so that the page is only left when the game itself quits.
  history.pushState({ vortalin: true }, "");
  window.addEventListener("popstate", () => {
    if (Module.calledRun) Module.ccall("vortalin_back", null, [], []);
    history.pushState({ vortalin: true }, "");
  });

  // The options a page takes from its address (?seed=1&lang=en), as the
  // desktop program's command line takes them (README, "Running it").
  // "offline" plays without an account (the page's own, for tests).
  const PAGE_OPTIONS = ["seed", "lang", "store", "video", "nation", "server", "offline"];
  const args = [];
  for (const [name, value] of new URLSearchParams(location.search)) {
    if (PAGE_OPTIONS.includes(name)) args.push("--" + name, value);
  }

  window.Module = {
    canvas,
    arguments: args,
    onGameStarted() {
      // The first frame is drawn by the first animation frame after start.
      requestAnimationFrame(() => requestAnimationFrame(() => {
        status.remove();
        started.resolve({ firstFrameMs: performance.now() - navigation });
      }));
      canvas.focus();
    },
    onGameEnded() { status.textContent = "The game has ended."; document.body.appendChild(status); },
    setStatus(text) { if (text && status.isConnected) status.textContent = text; },
    print: (text) => console.log(text),
    printErr: (text) => console.warn(text),
  };
})();
