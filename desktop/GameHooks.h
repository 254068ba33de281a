// The seam between the runner and the game: what the runner needs of the
// game, filled in by the game's own start-up code. Every member may be
// empty, in which case the runner does without (an empty scene, no game
// fields in the dump).
#pragma once

#include <rapidjson/document.h>

#include <functional>
#include <string>
#include <vector>

namespace desktop {

struct GameHooks {
    // Starts the game: the first scene and every singleton it needs. False
    // and a message when the game cannot start.
    std::function<bool(std::string& error)> launch;
    // The application lifecycle.
    std::function<void()> onBackground;
    std::function<void()> onForeground;
    // `start MODE [STAGE]` of a script: enters a game directly. False and a
    // message when the words name no game.
    std::function<bool(const std::vector<std::string>& words, std::string& error)> start;
    // Adds the game's own fields (globals, game, record, popups, and a
    // better "scene" name when it has one) to the dump object.
    std::function<void(rapidjson::Value& dump, rapidjson::Document::AllocatorType& alloc)> addToDump;
    // The toasts the host showed since the last take, for the dump's
    // "toasts"; `take` empties the list.
    std::function<std::vector<std::string>(bool take)> toasts;
};

}  // namespace desktop
