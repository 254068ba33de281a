#include "hud/GameUI.h"

#include "progress/hGameControl.h"

GameUI::Screens& GameUI::screens() {
    static Screens screens;
    return screens;
}

GameUI::GameUI() {
    switch (hGameControl::getInstance()->m_nGameMode) {
        case eGameMode_Classic7:
            m_nCols = 7;
            m_nRows = 8;
            break;
        case eGameMode_Classic11:
        case eGameMode_100Ball:
        case eGameMode_Stage:
        case eGameMode_Versus:
            m_nCols = 11;
            m_nRows = 13;
            break;
        default:
            break;
    }
}

GameUI::~GameUI() = default;

bool GameUI::init() {
    if (!Layer::init()) return false;
    m_nGameOrder = eGameOrder_None;
    return true;
}

void GameUI::setGameOrder(_gameOrder order) { m_nGameOrder = order; }
void GameUI::setGameOrder(engine::Node*, _gameOrder order) { setGameOrder(order); }
void GameUI::setGameOrder_Callback(engine::Node*, _gameOrder order) { m_nGameOrder = order; }
bool GameUI::isPlayGame() const { return false; }

void GameUI::resetClassicScore() {}
void GameUI::resetStageScore() {}
void GameUI::setBreakBlockScore(int) {}
int GameUI::getNowStarNum() { return 0; }
void GameUI::destroyImg(engine::Node* child) {
    if (child) child->removeFromParent(true);
}

void GameUI::gameStartAction() {}
void GameUI::gameStartAction_Stage() {}
void GameUI::startCallback() {}

void GameUI::MenuCallback(engine::Ref*) {}
void GameUI::setGamePause() {}
void GameUI::resetGameUI(bool) {}
void GameUI::resetShopRuby() {}

void GameUI::makeSkillButton() {}
void GameUI::refreshItemUndo() {}
void GameUI::setItemUse(bool, bool) {}
void GameUI::setDarkMode(bool) {}
void GameUI::viewTutorial() {}

void GameUI::setCommonUI() {}
void GameUI::setClassicUI() {}
void GameUI::set100BallUI() {}
void GameUI::setStageUI() {}
void GameUI::onKeyReleased(engine::KeyCode, engine::Event*) {}
void GameUI::openPausePanel() {}
void GameUI::leaveToMainMenu() {}
