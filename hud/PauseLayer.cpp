#include "hud/PauseLayer.h"

#include "engine/Director.h"
#include "engine/Menu.h"
#include "engine/MenuItem.h"
#include "engine/Scale9Sprite.h"
#include "engine/Sprite.h"
#include "progress/RecordStore.h"
#include "progress/hGameControl.h"
#include "sound/hSound.h"
#include "widgets/GlobalFun.h"
#include "widgets/ShellRoutes.h"
#include "widgets/detail/DialogParts.h"

namespace {

constexpr const char* kClickSound = "sound/01.wav";
constexpr const char* kSoundOnIcon = "game/result/result_btn_ks.png";
constexpr const char* kSoundOffIcon = "game/result/result_btn_gs.png";

constexpr engine::Size kWideButton{400, 116};
constexpr engine::Size kNarrowButton{318, 116};

void click() {
    hSound::getInstance()->Sound_Effect(kClickSound);
}

}  // namespace

PauseLayer* PauseLayer::create() {
    return engine::createObject<PauseLayer>();
}

PauseLayer::~PauseLayer() {
    // Normally thawed on the way out of the scene; a panel that never got
    // there still must not leave the engine stopped.
    if (m_bFrozen) engine::Director::instance().resume();
}

// Null until the panel has been added, after it has been removed, or when its parent is another
// kind of node. Callers have to fetch the game before removing the panel.
GameUI* PauseLayer::game() const {
    return dynamic_cast<GameUI*>(parent());
}

bool PauseLayer::init() {
    if (!Layer::init()) return false;
    m_bLeaving = false;
    using shell::detail::createPlate;
    const engine::Size win = engine::Director::instance().winSize();
    const float W = win.width, H = win.height;

    engine::Scale9Sprite* shade = createPlate("global/global_9_1.png", {W, H});
    shade->setPosition(0.5f * W, 0.5f * H);
    addChild(shade);

    engine::Sprite* picture = engine::Sprite::create("game/result/result_img_bg_gg.png");
    picture->setPosition(0.5f * W, 0.68f * H);
    addChild(picture);

    engine::Scale9Sprite* panel = createPlate("global/global_9_4.png", {W, 420});
    panel->setPosition(0.5f * W, 0.2f * H);
    addChild(panel);
    const engine::Size ps = panel->contentSize();

    GlobalFun* buttons = GlobalFun::GetInstance();
    auto press = [this](engine::Ref* sender) { ButtonCallback(sender); };
    // The command is stored on the item itself, so all buttons can share one handler.
    auto button = [&](const char* icon, engine::Size size, int data) {
        engine::MenuItemSprite* item = buttons->createIconBtn(icon, size, press);
        item->setUserData(data);
        return item;
    };

    // The icon shows the present state, but the command is the opposite one: while sound is on, a
    // press must switch it off.
    const bool soundOn = hSound::getInstance()->m_bSoundOn;
    m_pSoundBtn = button(soundOn ? kSoundOnIcon : kSoundOffIcon, kWideButton, soundOn ? kSoundOff : kSoundOn);
    engine::Menu* upper = engine::Menu::create(
        {m_pSoundBtn, button("game/result/result_btn_retry.png", kWideButton, kRestart)});
    upper->alignItemsVerticallyWithPadding(13);
    upper->setPosition(0.5f * ps.width, 0.66f * ps.height);
    panel->addChild(upper);

    engine::Menu* lower =
        engine::Menu::create({button("game/result/result_btn_zy.png", kNarrowButton, kLeave),
                              button("game/result/result_btn_continue.png", kNarrowButton, kContinue)});
    lower->alignItemsHorizontallyWithPadding(20);
    lower->setPosition(0.5f * ps.width, 0.2f * ps.height);
    panel->addChild(lower);
    return true;
}

// Freezing waits until here because init() runs before the panel has a parent, and without one
// there is no game to pause.
void PauseLayer::onEnter() {
    Layer::onEnter();
    freezeGame();
}

void PauseLayer::onExit() {
    // Before the base: the parent is still the game here, whoever removes us.
    thawGame();
    Layer::onExit();
}

// The flag makes a second call harmless and tells thawGame() and the destructor that there is
// something to undo. The engine is stopped even when the parent is not the game.
void PauseLayer::freezeGame() {
    if (m_bFrozen) return;
    m_bFrozen = true;
    GameUI* scene = game();
    if (scene) scene->onPause();
    engine::Director::instance().pause();
    if (!scene) return;
    // An order that is already Pause is not saved. It would overwrite the real turn, and thawing
    // would then put the game straight back into Pause.
    if (scene->m_nGameOrder != eGameOrder_Pause) scene->m_nSavedGameOrder = scene->m_nGameOrder;
    scene->setGameOrder(eGameOrder_Pause);
}

void PauseLayer::thawGame() {
    if (!m_bFrozen) return;
    m_bFrozen = false;
    engine::Director::instance().resume();
    GameUI* scene = game();
    // With no game mode set there is no turn to return to, so only the engine is resumed.
    if (!scene || hGameControl::getInstance()->m_nGameMode == eGameMode_None) return;
    // A turn that was waiting when the game was paused continues where it stopped.
    scene->setGameOrder(scene->m_nSavedGameOrder);
    scene->m_nSavedGameOrder = eGameOrder_None;
}

// Swaps the icon inside both the normal and the pressed image, so the two never disagree, and
// stores the command for the next press. An image that is absent is skipped.
void PauseLayer::setSoundIcon(const char* icon, int userData) {
    for (engine::Node* image : {m_pSoundBtn->normalImage(), m_pSoundBtn->selectedImage()}) {
        if (!image) continue;
        if (auto* sprite = image->getChildByTag<engine::Sprite>(GlobalFun::kIconTag))
            sprite->setTexture(icon);
    }
    m_pSoundBtn->setUserData(userData);
}

NoticeLayer* PauseLayer::askFirst(int nationWord) {
    // One question at a time; the first keeps its answer.
    if (getChildByTag(kNoticeTag)) return nullptr;
    NoticeLayer* notice = NoticeLayer::createWithNotice(2, nationWord);
    if (notice) addChild(notice, 1, kNoticeTag);
    return notice;
}

void PauseLayer::ButtonCallback(engine::Ref* sender) {
    if (m_bLeaving) return;
    auto* node = dynamic_cast<engine::Node*>(sender);
    const int data = node ? static_cast<int>(node->userData()) : -1;
    // Removing the panel from its own handler must not free it mid-call.
    engine::Ptr<PauseLayer> keepAlive(this);
    hGameControl* control = hGameControl::getInstance();

    switch (data) {
        case kContinue:
            if (GameUI* scene = game()) scene->onResume();
            removeFromParent();
            click();
            break;
        case kSoundOff:
            setSoundIcon(kSoundOffIcon, kSoundOn);
            // Heard before the switch goes off.
            click();
            control->gameData_Save(eSaveKind_SoundOption, 0, 0);
            hSound::getInstance()->Sound_StopBg();
            break;
        case kSoundOn:
            setSoundIcon(kSoundOnIcon, kSoundOff);
            control->gameData_Save(eSaveKind_SoundOption, 1, 0);
            click();
            break;
        case kRestart:
            click();
            askFirst(NoticeLayer::kWordRestartGame);
            break;
        case kLeave: {
            click();
            // The day's scored attempt says what leaving it does: its score
            // so far goes to the day's board.
            GameUI* scene = game();
            const int reached = scene ? scene->dailyScoreReached() : -1;
            NoticeLayer* asked =
                askFirst(reached >= 0 ? NoticeLayer::kWordLeaveDaily : NoticeLayer::kWordLeaveGame);
            if (asked && reached >= 0) asked->setMessageValue(reached);
            break;
        }
        case kRestartConfirmed: {
            m_bLeaving = true;
            control->m_nContinueCount = 0;
            click();
            GameUI* scene = game();
            const int mode = control->m_nGameMode;
            if (scene && mode >= eGameMode_Classic7 && mode <= eGameMode_Stage) {
                scene->resetGameUI(true);
                // Not the turn step the abandoned game was frozen in, and not
                // Ready either: the restarted game becomes Ready when its start
                // banner or stage preview ends, as on a first start.
                scene->m_nSavedGameOrder = eGameOrder_None;
            }
            removeFromParent();
            break;
        }
        case kLeaveConfirmed: {
            m_bLeaving = true;
            click();
            if (GameUI* scene = game(); scene && scene->dailyScoreReached() >= 0) {
                // The attempt ends here and shows its result; the thaw on the
                // panel's way out finds it over.
                scene->endDailyByLeaving();
                scene->m_nSavedGameOrder = eGameOrder_GameOver;
                removeFromParent();
                break;
            }
            control->m_nContinueCount = 0;
            // The notice resumes the engine before it answers; a direct call
            // must not leave the deferred step waiting on a stopped scheduler.
            engine::Director::instance().resume();
            float delay = 0;
            if (control->isFullAd()) {
                control->viewFullAd();
                delay = 0.4f;
            }
            scheduleOnce([this](float) { delayEventAction(this, kLeaveConfirmed); }, delay,
                         "delayEventAction");
            break;
        }
        default:
            break;
    }
}

// Other codes are ignored. The extra reference keeps the panel alive while the scene that holds it
// is torn down. Without a game as parent, the shell routes do the same job of dropping the scene
// and opening the main menu.
void PauseLayer::delayEventAction(engine::Node*, int code) {
    if (code != kLeaveConfirmed) return;
    engine::Ptr<PauseLayer> keepAlive(this);
    hGameControl::getInstance()->m_nContinueCount = 0;
    if (GameUI* scene = game()) {
        scene->leaveToMainMenu();
    } else {
        shell::destroyGameSceneIfAny();
        shell::replaceWithMainMenu();
    }
}

// Backs out one level at a time: an open question is closed unanswered and the pause remains; with
// none open, the key acts as the continue button.
void PauseLayer::backKeyEventCallback() {
    if (m_bLeaving) return;
    if (engine::Node* notice = getChildByTag(kNoticeTag)) {
        removeChild(notice, true);
        return;
    }
    // ButtonCallback() reads its command from a node, so a temporary one carries it. The Ptr holds
    // that node until the call has returned.
    engine::Ptr<engine::Node> request(engine::Node::create());
    request->setUserData(kContinue);
    ButtonCallback(request.get());
}
