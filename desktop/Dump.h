// The state dump of the automation runner: one JSON object describing what
// the engine shows right now. Field by field:
//   frame    frames run so far
//   scene    type name of the running scene's main layer (its first child
//            that is not a plain engine node), else of the scene; "" when
//            nothing runs
//   globals  {window: [w, h]} plus what the game adds
//   game, record
//            null unless the game fills them (the program adds the record)
//   popups   tags of the visible tagged layers hung above the content
//            (z > 0) on the running scene or on its main layer: the open
//            dialogs, panels, covers and result screens
//   labels   texts of the visible labels, in drawing order
//   sounds   sound files played since the previous dump
//   net      {cachePending, outOfSync, outSyncCode, awaiting}: cached
//            operations of the current account waiting in the network kit,
//            its out-of-sync state, and (while the run is recorded) how many
//            requests still wait for the server's answer (added by the
//            program)
//   dailyBoard
//            {state, rank}: the daily leaderboard's last answer in this run
//            ("" before any submission, "waiting", "ranked" with the rank,
//            "refused", "offline", "signin"; added by the program)
//   toasts   texts of the host's toasts shown since the previous dump
//   tree     the running scene's node tree: [type, tag, [children…]] with
//            invisible subtrees left out, then the top layer's
#pragma once

#include <rapidjson/document.h>

#include <string>

#include "desktop/GameHooks.h"

namespace desktop {

// Builds the dump. `takeSounds` empties the records of played sounds and
// shown toasts (a real dump does; the per-frame checks of `until` do not).
// A non-empty `only` names the one top-level field the caller reads: the
// costly fields (popups, labels, sounds, toasts, tree) are then left empty
// unless it is theirs.
rapidjson::Document buildDump(const GameHooks& hooks, bool takeSounds, const std::string& only = {});

// One line of JSON, no trailing newline.
std::string toJsonLine(const rapidjson::Value& value);

// The value at a dotted path ("game.order", "globals.window.0"), or nullptr.
const rapidjson::Value* lookup(const rapidjson::Value& root, const std::string& path);

// How a dump value compares with the text of an `until` line: strings as
// they are, numbers and literals as JSON writes them.
std::string plainText(const rapidjson::Value& value);

}  // namespace desktop
