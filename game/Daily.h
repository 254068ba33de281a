// The daily challenge: a classic game whose board and rows come from the UTC
// date alone, the same on every machine. The first attempt of a day counts
// (it is "scored"); later ones the same day are practice. Continues are not
// offered, so rubies cannot buy a longer run.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "hud/DailyBoard.h"

namespace daily {

// "YYYY-MM-DD", a real day from 2000 on.
bool isDate(const std::string& text);
// The UTC date of a time in seconds since 1970.
std::string utcDate(std::int64_t seconds);
// The date's day number (days since 1970-01-01); the date must be valid.
std::int64_t dayNumber(const std::string& date);
// The seed of the date's game: of the date's text only.
std::uint64_t seedOf(const std::string& date);
// Today by the game clock.
std::string today();

// After the scored attempt's game over: the date, the score and the replay
// of the run go to the server's /daily/submit through the network front, as
// the signed-in account (its user id and token); the answer, the rank and the
// day's top 10, or why there is none, shows on the result screen.
void submitScore(const std::string& date, int score, const std::string& replay);

// What the day's board answered a submission: "ranked" (with the rank and
// the top 10), "refused", "offline" or "signin" (hud/DailyBoard.h).
using BoardAnswer = DailyBoard;

// Reads the server's answer: its HTTP status (0 when none came) and body.
// `me` is the player's user id, whose line the result marks.
BoardAnswer readBoardAnswer(long status, const std::string& body, const std::string& me);

// This run's last answer, for the dump: state "" before any submission,
// "waiting" while one is out.
const BoardAnswer& lastBoardAnswer();

// `start daily [DATE]`: the day's game as the menus start a game. False with
// a message for a malformed date or a date after today.
bool startDaily(const std::string& date, std::string& error);

}  // namespace daily
