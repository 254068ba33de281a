// VersusBot: the opponent the desktop host plays when asked for a versus
// match against the computer. It is the game's own program, started headless
// as a second process with a scratch data folder: its autoplay bot plays the
// match map on a board of its own, by the game's rules, at a skill level
// (how well it aims, how long it thinks), and its score is what its board
// really broke. The two programs speak the relay's match messages to each
// other on a socket pair, frame by frame (VersusPeer), so a match against
// the bot needs no server and plays the same way for the same seed.
//
// Owned by the host's VersusRelay while a match against it is under way;
// main thread only. The destructor ends the bot's process.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>

#include "host/desktop/VersusPeer.h"

class VersusBot : public VersusPeer {
  public:
    // Starts the bot's program (this program's own file) at `level` with
    // `seed`; its log goes to `logFile`. nullptr and `error` when it cannot
    // be started.
    static std::unique_ptr<VersusBot> start(const std::string& level, std::uint64_t seed,
                                            const std::string& logFile, std::string& error);
    ~VersusBot() override;

    // The name the player sees: it says that the opponent is the computer.
    static std::string nameFor(const std::string& level);
    static constexpr const char* kDefaultLevel = "normal";
    // The bot's answers may lag this many frames behind the player's (a
    // tenth of a second), so that its aiming never stalls the window.
    static constexpr int kLagFrames = 6;

  private:
    VersusBot(int fd, pid_t pid, std::string dataDir);
    pid_t pid_;
    std::string dataDir_;
};
