/*
 * Builds one stage card from the state hGameControl gives for the stage and starts that stage on a
 * press. State -1 gives a disabled plate, 0 a pulsing numbered one, and 1 to 3 a numbered one with
 * that many stars. The state is read once, at creation, so the card shows and acts on the progress
 * of that moment.
 */
#include "menus/StageCardLayer.h"

#include <string>

#include "engine/Action.h"
#include "engine/Director.h"
#include "engine/Label.h"
#include "engine/Menu.h"
#include "engine/Sprite.h"
#include "engine/SpriteFrame.h"
#include "game/VortalinGame.h"
#include "i18n/CLanguageManager.h"
#include "progress/hGameControl.h"
#include "sound/hSound.h"
#include "widgets/ScrollMenu.h"

namespace {

constexpr engine::Color3B kPressedGrey{166, 166, 166};
constexpr float kStarOffsets[3] = {-36, 0, 36};
constexpr float kStarY = -35;

}  // namespace

StageCardLayer* StageCardLayer::createWithStageInfo(int stage, float bandBottom, float bandTop) {
    return engine::createObjectWith<StageCardLayer>(&StageCardLayer::initWihtStarNumber, stage, bandBottom,
                                                    bandTop);
}

bool StageCardLayer::initWihtStarNumber(int stage, float bandBottom, float bandTop) {
    if (!Layer::init()) return false;
    m_nStage = stage;
    m_nState = hGameControl::getInstance()->getStageState(stage);
    m_fBandBottom = bandBottom;
    m_fBandTop = bandTop;
    // Such a state still succeeds and leaves a layer without a button, while a missing plate frame
    // below makes init fail.
    if (m_nState < -1 || m_nState > 3) return true;  // a state without a card: an empty place

    const bool locked = m_nState == -1;
    engine::SpriteFrame* frame =
        engine::SpriteFrameCache::instance().getSpriteFrameByName(locked ? kLockedFrame : kUnlockedFrame);
    if (!frame) return false;

    engine::Sprite* normal = engine::Sprite::createWithSpriteFrame(frame);
    engine::Sprite* pressed = engine::Sprite::createWithSpriteFrame(frame);
    pressed->setColor(kPressedGrey);
    engine::MenuItemSprite* button = engine::MenuItemSprite::create(normal, pressed);
    // Stage 12, for example, carries 10012.
    button->setUserData(kStageButtonData + stage);
    const engine::Size size = normal->contentSize();
    setContentSize(size);

    if (locked) {
        button->setEnabled(false);
    } else {
        button->setCallback([this](engine::Ref* sender) { MenuCallback(sender); });
        engine::Label* number = CLanguageManager::createLabel("common_50");
        number->setString(std::to_string(stage));
        number->setPosition(size.width / 2, 0.6f * size.height);
        button->addChild(number, 10);
        // One pulse lasts 0.5 + 0.3 + 0.3 = 1.1 s. It runs on the button, so the number, its
        // child, scales along.
        if (m_nState == 0) {
            button->runAction(engine::RepeatForever::create(engine::Sequence::create({
                engine::DelayTime::create(0.5f),
                engine::ScaleTo::create(0.3f, 1.04f),
                engine::ScaleTo::create(0.3f, 1.0f),
            })));
        }
    }

    ScrollMenu* menu = ScrollMenu::createWithItem(button);
    menu->initTouchArea(m_fBandBottom, m_fBandTop);
    menu->setPosition(0, 0);
    addChild(menu, 0, kMenuTag);
    if (m_nState >= 1) setDrowStar(m_nState);
    return true;
}

// Stars fill from the left: n = 2 puts them at x -36 and 0. The second loop test keeps the index
// inside the three offsets.
void StageCardLayer::setDrowStar(int n) {
    for (int i = 0; i < n && i < 3; ++i) {
        engine::Sprite* star = engine::Sprite::createWithSpriteFrameName(kStarFrame);
        star->setPosition(kStarOffsets[i], kStarY);
        addChild(star, 1);
    }
}

void StageCardLayer::MenuCallback(engine::Ref*) {
    hSound::getInstance()->Sound_Effect("sound/01.wav");
    if (VortalinGame::isInstance() || m_nState < 0 || m_nState > 3) return;
    hGameControl* control = hGameControl::getInstance();
    // Stage and mode are set before createScene runs, so they are in place while the game scene is
    // built.
    control->m_nNowStage = m_nStage;
    control->m_nGameMode = eGameMode_Stage;
    engine::Director::instance().replaceScene(VortalinGame::createScene());
}
