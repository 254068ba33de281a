/*
 * Builds the quit dialog and carries out its answer. init tells the host, lays the veil, and puts
 * the text and a two-button menu on one panel. Both buttons run ButtonCallback, which tells them
 * apart by the user data set in init. Either the singletons are released and the director is
 * ended, or the dialog takes itself off its parent.
 */
#include "widgets/GameExitLayer.h"

#include "engine/Director.h"
#include "engine/Label.h"
#include "engine/Menu.h"
#include "engine/Scale9Sprite.h"
#include "i18n/CLanguageManager.h"
#include "native/hNetworkMessage.h"
#include "progress/hGameControl.h"
#include "sound/hSound.h"
#include "widgets/GlobalFun.h"
#include "widgets/detail/DialogParts.h"

namespace {
// Tells the host the quit dialog is up.
constexpr int kHostExitDialogShown = 115;
}  // namespace

GameExitLayer* GameExitLayer::create() {
    return engine::createObject<GameExitLayer>();
}

bool GameExitLayer::init() {
    if (!Layer::init()) return false;
    // Sent only after the base init succeeded, so a dialog that failed there is not announced.
    hNetworkMessage::getInstance()->JniMessage(kHostExitDialogShown, 0);
    shell::detail::addVeil(this);

    const engine::Size window = engine::Director::instance().winSize();
    auto* panel = engine::Scale9Sprite::create("global/global_9_1.png");
    const engine::Size own = panel->originalSize();
    panel->setCapInsets(engine::Rect{10, 10, own.width - 10, own.height - 10});
    panel->setPreferredSize({580, 380});
    panel->setPosition(window.width * 0.5f, window.height * 0.25f);
    addChild(panel);

    // Children of the panel are placed in its own coordinates, so 580 and 380 here and below must
    // follow the preferred size above: the text lands at (290, 258.4), the menu at (290, 102.6).
    auto* text = CLanguageManager::createLabel("exit_exit");
    text->setPosition(580 * 0.5f, 380 * 0.68f);
    text->setColor(shell::detail::kWhite);
    panel->addChild(text);

    auto press = [this](engine::Ref* sender) { ButtonCallback(sender); };
    engine::MenuItemSprite* no = GlobalFun::GetInstance()->createLabelBtn("no", press);
    no->setUserData(kNo);
    engine::MenuItemSprite* yes = GlobalFun::GetInstance()->createLabelBtn("yes", press);
    yes->setUserData(kYes);
    auto* menu = engine::Menu::create({no, yes});
    menu->alignItemsHorizontallyWithPadding(20);
    menu->setPosition(580 * 0.5f, 380 * 0.27f);
    panel->addChild(menu);
    return true;
}

void GameExitLayer::ButtonCallback(engine::Ref* sender) {
    // Played before the branch below destroys hSound.
    shell::detail::playClick();
    auto* node = dynamic_cast<engine::Node*>(sender);
    // A sender that is not a node counts as "no" and just closes the dialog.
    if (node && node->userData() == kYes) {
        hNetworkMessage::destroyInstance();
        hGameControl::destroyInstance();
        hSound::destroyInstance();
        engine::Director::instance().end();
        return;
    }
    removeFromParent();
}
