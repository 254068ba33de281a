// The server's side of a run, as its replay keeps it.
//
// While a run is recorded, every answer a request of the game gets and
// every change in what the game reads of the operation cache's state (out
// of sync and its code, whether an account needs a fix, the account's
// synced record) become lines of the replay: "net answer KEY ok|fail CODE
// BASE64" and "net read NAME BASE64", at the frame the game took them in.
// A request is known by its key: its URL's path and its number among the
// run's requests to that path ("/kyx/operation#3"), so a request only one
// of the two runs makes (the event reports, the crash reports and the
// daily's submission, which a replay never sends) moves no other answer.
// A token in an answer is replaced before it is kept: a replay carries no
// secret.
//
// A replay's run talks to no server at all: the tape is its network kit.
// Each request waits for the answer recorded for its key and gets it in the
// frame it came in; reads answer what the recorded run read by then. A
// recorded answer whose request the run has not made by its frame is where
// the replay leaves its recording.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace nettape {

// Recording: every line (without "net ") goes to `sink`; empty stops it.
void record(std::function<void(const std::string& line)> sink);

// Replaying: the tape becomes the network kit, holding these lines (each
// with its frame, without "net "), from before the launch on.
void replay(std::vector<std::pair<std::uint64_t, std::string>> lines);
bool replaying();
// While a run is recorded: how many of its requests have had no answer yet,
// so that a script can wait for the server before it ends (0 otherwise).
std::size_t awaiting();
// How the run left its tape ("the recorded answer to KEY came at frame F,
// before the run asked for it"), or empty.
const std::string& divergence();

// A line a recorder writes (without "net ").
bool validLine(const std::string& line);

// The key a request to `url` gets: its path and its number among the run's
// requests to it; empty for a request a replay never makes (reports, the
// daily's submission). Counts the request.
std::string nextKey(const std::string& url);
// The answer text as a replay keeps it: every "token" member of a JSON
// answer replaced.
std::string withoutTokens(const std::string& content);

}  // namespace nettape
