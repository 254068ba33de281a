#include "app/AppDelegate.h"

#include <cstdio>
#include <memory>
#include <utility>

#include "analytics/ReportUtil.h"
#include "app/CrashReport.h"
#include "app/IntroScene.h"
#include "app/TopLayer.h"
#include "engine/Director.h"
#include "engine/FileUtil.h"
#include "engine/Log.h"
#include "engine/NotificationCenter.h"
#include "engine/SpriteFrame.h"
#include "game/VortalinGame.h"
#include "hud/GameUI.h"
#include "i18n/CLanguageManager.h"
#include "menus/MainMenuScene.h"
#include "menus/shopLayer.h"
#include "native/NativeUtil.h"
#include "native/hNetworkMessage.h"
#include "net/NetHandler.h"
#include "progress/hGameControl.h"
#include "sound/hSound.h"
#include "util/Globals.h"
#include "widgets/NoticeLayer.h"
#include "widgets/ShellRoutes.h"
#include "widgets/TipsLayer.h"

namespace {

std::unique_ptr<AppDelegate> owner;

std::string format(const char* pattern, int a) {
    char buffer[256];
    std::snprintf(buffer, sizeof buffer, pattern, a);
    return buffer;
}

std::string format(const char* pattern, int a, int b) {
    char buffer[256];
    std::snprintf(buffer, sizeof buffer, pattern, a, b);
    return buffer;
}

}  // namespace

AppDelegate* appInit() {
    engine::log(engine::LogLevel::Debug, "main: app init");
    owner = std::make_unique<AppDelegate>();
    return owner.get();
}

AppDelegate* appDelegate() {
    return owner.get();
}

AppDelegate::~AppDelegate() = default;

void AppDelegate::applyScreenMetrics(float w, float h) {
    engine::Director& director = engine::Director::instance();
    director.setFrameSize({w, h});
    if (w <= 0 || h / w <= globals::kDesignHeight / globals::kDesignWidth) {
        director.setDesignResolution({globals::kDesignWidth, globals::kDesignHeight},
                                     engine::ResolutionPolicy::FixedHeight);
        return;
    }
    director.setDesignResolution({globals::kDesignWidth, globals::kDesignHeight},
                                 engine::ResolutionPolicy::FixedWidth);
    const float visibleHeight = director.winSize().height;
    DeltaFrameRateY = (visibleHeight - globals::kFieldHeight) / globals::kMarginsAt16x9;
    CollisionBottom = globals::kInitialCollisionBottom * DeltaFrameRateY;
    CollisionTop = CollisionBottom + globals::kFieldHeight;
}

bool AppDelegate::preloadSpriteFrames(std::string& missing) {
    auto& frames = engine::SpriteFrameCache::instance();
    // Block images are optional: a kind without its picture is skipped.
    for (int i = 1; i <= 24; ++i) {
        if (i > 9 && i < 20) continue;
        std::string file = format("game/game_img_block%d_%d.png", i, 1);
        if (engine::FileUtil::instance().isFileExist(file)) {
            frames.addImageAsFrame(file, format("game_img_block%d_%d", i, 1));
        }
    }
    auto required = [&](const std::string& file, const std::string& name) {
        if (frames.addImageAsFrame(file, name)) return true;
        missing = file;
        return false;
    };
    for (int i = 0; i <= 35; ++i) {
        std::string ball = hGameControl::getInstance()->getBallName(i, 1);
        if (!required(ball, ball)) return false;
    }
    if (!required("effect/effect_img_damageblock_1.webp", "effect_img_damageblock_1")) return false;
    if (!required("effect/effect_img_damageblock_t1.webp", "effect_img_damageblock_t1")) return false;
    for (int i = 0; i <= 11; ++i) {
        if (!required(format("effect/effect_img_item1_%d.png", i), format("effect/effect_img_item1_%d", i))) {
            return false;
        }
    }
    return true;
}

namespace {
// Above the HUD, its panels and the result screens.
constexpr int kInGameShopZ = 300;
// The host message of a player leaving the versus match.
constexpr int kHostLeaveVersus = 31;
}  // namespace

void AppDelegate::installShellRoutes() {
    shell::Routes routes;
    routes.introScene = [] { return IntroScene::scene(); };
    routes.mainMenuScene = [] { return MainMenuScene::scene(); };
    routes.gameSceneExists = [] { return VortalinGame::isInstance(); };
    routes.destroyGameScene = [] { VortalinGame::destroyInstance(); };
    shell::setRoutes(std::move(routes));
}

void AppDelegate::installHostHooks() {
    hNetworkMessage::Hooks& hooks = hNetworkMessage::hooks();
    hooks.gameSceneExists = [] { return VortalinGame::isInstance(); };
    hooks.isPlayGame = [] { return VortalinGame::isInstance() && VortalinGame::getInstance()->isPlayGame(); };
    hooks.gameOrder = [] {
        return VortalinGame::isInstance() ? static_cast<int>(VortalinGame::getInstance()->m_nGameOrder) : -1;
    };
    hooks.pauseGame = [] {
        if (VortalinGame::isInstance()) VortalinGame::getInstance()->setGamePause();
    };
    hooks.resetShopRuby = [] {
        if (VortalinGame::isInstance()) VortalinGame::getInstance()->resetShopRuby();
    };
    hooks.refreshItemByType = [](int type) {
        if (VortalinGame::isInstance()) VortalinGame::getInstance()->refreshItemByType(type);
    };
    hooks.createInviteNotice = []() -> engine::Node* {
        return NoticeLayer::createWithNotice(1, NoticeLayer::kWordInvited);
    };
}

// The reports read the host's clock and network state and hand the event
// service's records to the host; the kit, if the program installed one, stays.
void AppDelegate::installReportChannels() {
    ReportUtil::Channels channels = ReportUtil::channels();
    channels.clockMillis = [] { return NativeUtil::getCurrentTimestamp(); };
    channels.network = [] { return NativeUtil::getNetwork(); };
    channels.vantic = [](const std::string& table, const std::string& content) {
        NativeUtil::reportVantic(table, content);
    };
    ReportUtil::setChannels(std::move(channels));
}

bool AppDelegate::applicationDidFinishLaunching() {
    installReportChannels();
    CrashReport::initCrashReport(CrashReport::defaultAppId(), false);
    ReportUtil::ReportLogEnable(false);
    engine::Director& director = engine::Director::instance();
    applyScreenMetrics(director.frameSize().width, director.frameSize().height);
    ChannelId = "gp";
    hSound::getInstance();
    CLanguageManager::GetInstance()->loadData();
    installShellRoutes();
    installHostHooks();
    if (TopLayer* top = TopLayer::create()) director.setTopLayer(top);
    // The network front runs now: reports of an earlier crash go out.
    CrashReport::sendPending();
    // A record that cannot be written costs this play's progress at the next
    // launch; the player hears of it once, in the shell's own tip.
    // The observer outlives every scene and the delegate itself, so it hangs
    // on a tag of its own; a second launch in the same process replaces it.
    static const char saveNoticeObserver = 0;
    engine::NotificationCenter& notices = engine::NotificationCenter::instance();
    notices.removeAllObservers(&saveNoticeObserver);
    notices.addObserver(&saveNoticeObserver, hGameControl::kRecordSaveFailed, [](engine::Ref*) {
        // On the top layer: the failing save may come while one scene
        // replaces another (a game scene saves as it is built), and the tip
        // must outlive that.
        engine::Ptr<TipsLayer> tip(TipsLayer::createWithType(TipsLayer::kSaveFailed));
        engine::Node* top = engine::Director::instance().topLayer();
        if (!tip || !top) return;
        tip->removeFromParent();
        top->addChild(tip.get(), TipsLayer::kZOrder);
    });
    hGameControl* control = hGameControl::getInstance();
    control->init();
    control->checkAddBallBuff();
    hNetworkMessage::getInstance()->cancelNotification();
    hNetworkMessage::getInstance()->setNotify();
    // The game's HUD sits below the menus, so it reaches them through here.
    GameUI::screens().mainMenuScene = [] { return MainMenuScene::scene(); };
    GameUI::screens().openShop = [](GameUI& game, int tab) {
        if (game.getChildByTag(hudtag::kShop)) return;
        if (shopLayer* shop = shopLayer::createWithShop(tab))
            game.addChild(shop, kInGameShopZ, hudtag::kShop);
    };
    GameUI::screens().closeShop = [] {
        if (!VortalinGame::isInstance()) return;
        if (auto* shop = dynamic_cast<shopLayer*>(VortalinGame::getInstance()->getChildByTag(hudtag::kShop)))
            shop->destroyShop();
    };
    GameUI::screens().createShop = [](int tab) -> engine::Node* { return shopLayer::createWithShop(tab); };
    director.runWithScene(IntroScene::scene());
    std::string missing;
    if (!preloadSpriteFrames(missing)) {
        launchError_ = "the package lacks the required image \"" + missing + "\"";
        engine::logError("[kyx] start-up stopped: %s", launchError_.c_str());
        return false;
    }
    ReportUtil::ReportStartGameTimestamp();
    return true;
}

void AppDelegate::applicationDidEnterBackground() {
    if (m_bInBackground) return;
    m_bInBackground = true;
    engine::Director::instance().stopAnimation();
    ReportUtil::ReportEndGameTimestamp();
    NetHandler::getSingleton()->Pause();
    if (VortalinGame::isInstance()) {
        VortalinGame* game = VortalinGame::getInstance();
        const int mode = hGameControl::getInstance()->m_nGameMode;
        // A game left running in the background would go on without the
        // player; a popup that already paused it, or a finished game, stays.
        if (mode >= 1 && mode <= 4 && game->m_nGameOrder != eGameOrder_Pause &&
            game->m_nGameOrder != eGameOrder_GameOver) {
            game->setGamePause();
        }
        // A versus match cannot wait for the player: it is left as from its
        // result (the host's room is told), and the way to the main menu
        // runs when the frames come back.
        if (mode == eGameMode_Versus) {
            hNetworkMessage::getInstance()->JniMessage(kHostLeaveVersus, 0);
            game->sceneChangeDelay1();
        }
    }
    _pauseSound();
}

void AppDelegate::applicationWillEnterForeground() {
    if (!m_bInBackground) return;
    m_bInBackground = false;
    engine::Director::instance().startAnimation();
    _resumeSound();
    ReportUtil::ReportStartGameTimestamp();
    NetHandler::getSingleton()->Resume();
}

void AppDelegate::_pauseSound() {
    if (m_bSoundPaused) return;
    m_bSoundPaused = true;
    m_bSavedEffectSwitch = hSound::getInstance()->m_bSoundOn;
    hSound::getInstance()->m_bSoundOn = false;
}

void AppDelegate::_resumeSound() {
    if (!m_bSoundPaused) return;
    m_bSoundPaused = false;
    hSound::getInstance()->m_bSoundOn = m_bSavedEffectSwitch;
}
