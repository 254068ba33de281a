/*
 * Holds one process-wide set of scene callbacks and runs them on request. setRoutes has to come
 * first, since until then the set is empty: the replace calls log and change nothing, and the game
 * scene counts as absent.
 */
#include "widgets/ShellRoutes.h"

#include "engine/Director.h"
#include "engine/Log.h"
#include "engine/Node.h"

namespace shell {
namespace {

Routes& routes() {
    static Routes instance;
    return instance;
}

void replaceWith(const std::function<engine::Scene*()>& route, const char* what) {
    // An empty route and a route that returns null end alike, with the running scene kept.
    engine::Scene* scene = route ? route() : nullptr;
    if (!scene) {
        engine::logError("[kyx] no %s scene to go to", what);
        return;
    }
    engine::Director::instance().replaceScene(scene);
}

}  // namespace

void setRoutes(Routes r) {
    routes() = std::move(r);
}

void replaceWithIntro() {
    replaceWith(routes().introScene, "intro");
}
void replaceWithMainMenu() {
    replaceWith(routes().mainMenuScene, "main menu");
}

bool gameSceneExists() {
    return routes().gameSceneExists && routes().gameSceneExists();
}

void destroyGameSceneIfAny() {
    if (gameSceneExists() && routes().destroyGameScene) routes().destroyGameScene();
}

}  // namespace shell
