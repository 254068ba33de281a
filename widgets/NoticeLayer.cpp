/*
 * Shows a message panel whose buttons depend on the notice type and whose effect depends on the
 * word it was made with. initWithNotice stores the word, looks up its text and wires the buttons
 * to ButtonCallback, which switches on the word first and on the pressed button's user data
 * second. Some answers are carried out here, such as leaving for the main menu or messaging the
 * host. Others go through askParent to the parent, which must be a NoticeParent. Several paths
 * remove the notice while its own code is running, so those methods hold a reference to it.
 */
#include "widgets/NoticeLayer.h"

#include "engine/Action.h"
#include "engine/Director.h"
#include "engine/Label.h"
#include "engine/Log.h"
#include "engine/Menu.h"
#include "engine/Scale9Sprite.h"
#include "engine/Sprite.h"
#include "i18n/CLanguageManager.h"
#include "native/hNetworkMessage.h"
#include "progress/hGameControl.h"
#include "widgets/GlobalFun.h"
#include "widgets/ShellRoutes.h"
#include "widgets/detail/DialogParts.h"

namespace {

// Host messages of the invitation: accept (leave to the menu first) and decline.
constexpr int kHostAcceptInvitation = 64;
constexpr int kHostDeclineInvitation = 31;

// The user data is what ButtonCallback later reads to know which button was pressed.
engine::MenuItemSprite* labelButton(const char* key, int data, engine::MenuCallback callback) {
    engine::MenuItemSprite* item = GlobalFun::GetInstance()->createLabelBtn(key, std::move(callback));
    item->setUserData(data);
    return item;
}

}  // namespace

NoticeLayer* NoticeLayer::createWithNotice(int noticeType, int nationWord) {
    return engine::createObjectWith<NoticeLayer>(&NoticeLayer::initWithNotice, noticeType, nationWord);
}

// A word without an entry gives an empty key; find is used so that the lookup adds nothing to the
// map.
std::string NoticeLayer::messageKey(int nationWord) const {
    auto it = m_aMessageKeys.find(nationWord);
    return it == m_aMessageKeys.end() ? std::string() : it->second;
}

bool NoticeLayer::initWithNotice(int noticeType, int nationWord) {
    // Type 0 has "yes" alone, type 1 adds a close cross, and type 2 asks with "no" and "yes".
    // Other types are refused before anything is built.
    if (noticeType < 0 || noticeType > 2) {
        engine::logError("[kyx] NoticeLayer: no notice of type %d", noticeType);
        return false;
    }
    if (!Layer::init()) return false;
    // Each word says what happened; a notice whose message were its own button's word would tell nothing.
    m_aMessageKeys = {{15, "pause_exit"},
                      {16, "pause_replay"},
                      {kWordInvited, "notice_invited"},
                      {21, "notice_match_ended"},
                      {kWordEnemyExit, "notice_enemy_exit"},
                      {kWordBuyBall, "notice_buy_ball"},
                      {kWordLeaveMatch, "notice_leave_match"},
                      {kWordLeaveDaily, "notice_leave_daily"},
                      {kWordNoServer, "notice_no_server"},
                      {kWordNoOpponent, "notice_no_opponent"}};
    m_nNationWord = nationWord;

    const engine::Vec2 uiScale = hGameControl::getInstance()->m_vUiScale;
    // The inverse cancels the interface scale: at 0.8 the veil is given 1.25, and the product is
    // 1.
    shell::detail::addVeil(this, {1 / uiScale.x, 1 / uiScale.y});

    const engine::Size window = engine::Director::instance().winSize();
    auto* panel = shell::detail::createPlate("global/global_9_4.png", {580, 380});
    panel->setPosition(window.width * 0.5f, window.height * 0.25f - 15);
    addChild(panel);
    const float w = panel->contentSize().width, h = panel->contentSize().height;

    auto press = [this](engine::Ref* sender) { ButtonCallback(sender); };
    if (noticeType == 0 || noticeType == 1) {
        auto* menu = engine::Menu::createWithItem(labelButton("yes", kYes, press));
        menu->setPosition(w * 0.5f, h * 0.25f);
        panel->addChild(menu);
    }
    if (noticeType == 1) {
        // Not the shared close cross: this one keeps the plain picture when
        // pressed.
        auto* close =
            engine::MenuItemSprite::create(engine::Sprite::create("global/global_btn_x.png"),
                                           engine::Sprite::create("global/global_btn_x.png"), press);
        close->setUserData(kClose);
        auto* menu = engine::Menu::createWithItem(close);
        menu->setPosition(w - 10, h - 10);
        panel->addChild(menu);
    }
    if (noticeType == 2) {
        auto* menu = engine::Menu::create(
            {labelButton("no", kConfirmNo, press), labelButton("yes", kConfirmYes, press)});
        menu->alignItemsHorizontallyWithPadding(window.width * 0.1f);
        menu->setPosition(w * 0.5f, h * 0.25f);
        panel->addChild(menu);
    }

    auto* message = CLanguageManager::createLabel(messageKey(nationWord), {}, engine::TextAlignH::Center);
    // Kept so that setMessageValue can change the text after the notice is built.
    m_pMessage = message;
    message->setPosition(w * 0.5f, h * 2 / 3);
    message->setColor(shell::detail::kMessageBrown);
    panel->addChild(message);
    return true;
}

void NoticeLayer::setMessageValue(int value) {
    if (!m_pMessage) return;
    std::string text = m_pMessage->string();
    // Only the first "%d" is filled, and the filled text replaces the pattern. A later call finds
    // no placeholder and leaves the first number standing.
    const std::size_t at = text.find("%d");
    if (at == std::string::npos) return;
    text.replace(at, 2, std::to_string(value));
    m_pMessage->setString(text);
}

void NoticeLayer::askParent(int data, bool leaveFirst) {
    // The parent is fetched before the removal below, which detaches the notice from it. With
    // leaveFirst the caller must hold a reference to the notice, since the word is still read for
    // the log afterwards.
    auto* owner = dynamic_cast<NoticeParent*>(parent());
    if (leaveFirst) removeFromParent();
    if (!owner) {
        engine::logError("[kyx] NoticeLayer: word %d needs a panel parent to answer", m_nNationWord);
        return;
    }
    // The parent is answered through its own button handler: a bare node carries the code as user
    // data, as a pressed button would. The reference here keeps it alive for the length of the
    // call.
    engine::Ptr<engine::Node> request(engine::Node::create());
    request->setUserData(data);
    owner->ButtonCallback(request.get());
}

void NoticeLayer::ButtonCallback(engine::Ref* sender) {
    auto* node = dynamic_cast<engine::Node*>(sender);
    // A sender that is not a node gives -1 instead of being read through a null pointer.
    const int data = node ? static_cast<int>(node->userData()) : -1;
    // Actions below may remove this notice; keep it until the handler ends.
    engine::Ptr<NoticeLayer> keepAlive(this);

    switch (m_nNationWord) {
        case kWordEnemyExit:
        case kWordNoServer:
        case kWordNoOpponent:
            shell::detail::playClick();
            // These words do not look at which button was pressed; each press leads to the main
            // menu. The leaving is run as an action, and the lambda holds its own reference to the
            // pressed node until then.
            runAction(engine::CallFunc::create([this, pressed = engine::Ptr<engine::Node>(node)] {
                delayEventAction(pressed.get(), kWordLeaveGame);
            }));
            return;
        case kWordInvited:
            if (data == kYes) {
                // With a game scene the menu replaces it before it is destroyed. With only a game
                // mode set, the replacement alone is enough. With neither, the scene stays, and
                // the host is told of the acceptance in all three cases.
                if (shell::gameSceneExists()) {
                    shell::replaceWithMainMenu();
                    shell::destroyGameSceneIfAny();
                } else if (hGameControl::getInstance()->m_nGameMode != eGameMode_None) {
                    shell::replaceWithMainMenu();
                }
                hNetworkMessage::getInstance()->JniMessage(kHostAcceptInvitation, 0);
            } else if (data == kClose) {
                hNetworkMessage::getInstance()->JniMessage(kHostDeclineInvitation, 0);
            }
            removeFromParent();
            return;
        case kWordLeaveGame:
        case kWordLeaveDaily:
            if (data == kConfirmYes) {
                // Ends the director's pause before the parent is asked to leave.
                engine::Director::instance().resume();
                askParent(kPauseLeave);
                return;
            }
            // Any other answer falls through to the shared ending, which plays the click and
            // closes the notice.
            break;
        case kWordRestartGame:
            if (data == kConfirmYes) {
                askParent(kPauseRestart);
                return;
            }
            break;
        case kWordLeaveMatch:
            if (data == kConfirmYes) {
                // Leaving destroys the screen that holds this notice: come off it first.
                shell::detail::playClick();
                askParent(kLeaveMatchConfirmed, true);
                return;
            }
            break;
        case kWordBuyBall:
            if (data == kConfirmYes) {
                // The parent is asked while the notice is still attached, since askParent finds it
                // through parent(). The removal follows, and keepAlive covers the case where the
                // parent has already dropped the notice.
                askParent(kBuyBallConfirmed);
                removeFromParent();
                return;
            }
            break;
        default:
            break;
    }
    shell::detail::playClick();
    removeFromParent();
}

void NoticeLayer::delayEventAction(engine::Node*, int data) {
    // Other codes do nothing; the node argument plays no part.
    if (data != kWordLeaveGame) return;
    // Leaving destroys the game scene that holds this notice: come off it first
    // and stay alive until this call ends.
    engine::Ptr<NoticeLayer> keepAlive(this);
    removeFromParent();
    shell::destroyGameSceneIfAny();
    shell::replaceWithMainMenu();
}
