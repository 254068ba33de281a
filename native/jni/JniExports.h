// The native methods of the host's activity class that carry the host's
// messages into the game (JniExports.cpp), and the gate that keeps them out
// until the game has started: before that each call is dropped with one log
// line, since the hub and the record it would change do not exist yet.
#pragma once

namespace jni {

void setGameStarted(bool started);
bool gameStarted();

}  // namespace jni
