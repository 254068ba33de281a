// The game scene as the tests, the benchmarks and the bot's suites start it:
// every piece of process-wide state a game reads (the director, the
// play-field globals, the package on the search path, the random source, the
// game control state, the writable folder) set as a fresh start sets it, so
// that the scene a benchmark measures is the scene a test checks.
#pragma once

#include <string>

class VortalinGame;

namespace support {

inline constexpr float kFrame = 1.0f / 60.0f;

// Tears down whatever game ran before and sets up a fresh start: the
// package's pictures on the search path, seed 1, a new game control state.
// Records and the key-value store are written to `writableDir`, or when it
// is empty to a scratch folder of the process's own, removed at exit.
void resetGame(const std::string& writableDir = {});

// A game scene of `mode`, entered as a menu enters it, after its first frame.
// `ballKind` >= 0 chooses the ball first (the record's otherwise).
VortalinGame* startGame(int mode, int ballKind = -1);

// Removes the game scene and everything it left in the process-wide state.
void endGame();

// Runs `n` frames of 1/60 s.
void runFrames(int n);

// Runs frames until the game order is `order`, at most `seconds`; answers
// whether it got there.
bool runUntil(VortalinGame* game, int order, float seconds);

// Blocks standing on the board.
int blockCount(VortalinGame* game);

}  // namespace support
