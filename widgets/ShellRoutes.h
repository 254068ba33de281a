// Where the shell's popups lead. The popups sit low enough that the HUD and
// the menus can open them, so they cannot name the scenes above them (the
// intro, the main menu, the game scene); the application fills these routes
// in at launch instead. A route left empty does nothing and logs one line.
#pragma once

#include <functional>

namespace engine {
class Scene;
}

namespace shell {

struct Routes {
    std::function<engine::Scene*()> introScene;
    std::function<engine::Scene*()> mainMenuScene;
    // True while a game scene exists.
    std::function<bool()> gameSceneExists;
    std::function<void()> destroyGameScene;
};

// Replaces every route.
void setRoutes(Routes routes);

// Replace the running scene (at the start of the next frame).
void replaceWithIntro();
void replaceWithMainMenu();
bool gameSceneExists();
// Ends the game scene's instance when one exists.
void destroyGameSceneIfAny();

}  // namespace shell
