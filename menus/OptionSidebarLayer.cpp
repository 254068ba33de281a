/*
 * Builds a settings panel that waits past the right edge of the window and slides in over a dark
 * veil. init() lays out the veil, the panel and a column of buttons, and leaves veil and panel
 * hidden until sidebar_SlideIn(). The buttons, the close cross and the veil report to
 * ButtonCallback(), which picks the action by the sender's user data. For the two switches that
 * data holds the present state, so after a tap the afterXxxChanged() methods read the new setting
 * back and rewrite caption and code together. Other choices are passed to the host or close the
 * panel.
 */
#include "menus/OptionSidebarLayer.h"

#include <vector>

#include "engine/Action.h"
#include "engine/Director.h"
#include "engine/Label.h"
#include "engine/Scale9Sprite.h"
#include "engine/Sprite.h"
#include "i18n/CLanguageManager.h"
#include "native/NativeUtil.h"
#include "native/hNetworkMessage.h"
#include "progress/RecordStore.h"
#include "progress/hGameControl.h"
#include "sound/hSound.h"
#include "util/Globals.h"
#include "widgets/GlobalFun.h"
#include "widgets/detail/DialogParts.h"

namespace {

using shell::detail::menuAtOrigin;
using shell::detail::playClick;

// Host messages.
constexpr int kHostCommunity = 90;
constexpr int kHostShare = 92;
constexpr int kHostRate = 102;
constexpr int kHostUserId = 53;

constexpr const char* kSoundOnIcon = "mainmenu/option_btn_soundon.png";
constexpr const char* kSoundOffIcon = "mainmenu/option_btn_soundoff.png";
constexpr const char* kColorBlindIcon = "mainmenu/option_btn_review.png";
constexpr const char* kCloseImage = "game/game_btn_option_0.png";
constexpr const char* kPanelImage = "global/global_9_4.png";
// Not a button code: the panel is an item only so that it takes the taps
// that land on it.
constexpr std::intptr_t kPanelData = -1;

// Read afresh at each call, so the button is drawn from the sound object's own flag and no copy
// here can fall behind it.
bool soundOn() {
    return hSound::getInstance()->m_bSoundOn;
}

}  // namespace

OptionSidebarLayer* OptionSidebarLayer::create() {
    return engine::createObject<OptionSidebarLayer>();
}

bool OptionSidebarLayer::init() {
    if (!Layer::init()) return false;
    const engine::Size win = engine::Director::instance().visibleSize();
    // Shared by the veil, the close cross and the column's plain buttons; it captures this, and
    // the items are descendants of this layer.
    auto callback = [this](engine::Ref* sender) { ButtonCallback(sender); };

    // The veil is as wide as the window is high, so it covers a portrait
    // window whatever its width.
    engine::MenuItemSprite* veil = engine::MenuItemSprite::create(
        engine::LayerColor::create({0, 0, 0, 120}, win.height, win.height), nullptr, callback);
    // The veil carries the same code as the cross, so a tap beside the panel closes it too.
    veil->setUserData(eOptionBtn_Close);
    // In a 720 by 1280 window the veil is 1280 square and, centred at x 360, spans x from -280 to
    // 1000.
    veil->setPosition(win.width / 2, win.height / 2);
    m_pVeilMenu = menuAtOrigin({veil});
    m_pVeilMenu->setVisible(false);
    addChild(m_pVeilMenu, 0);

    // The container carries the whole panel, so a slide moves this one node. Its anchor is the
    // lower left corner, so x = win.width puts it just past the right edge, and z 1 keeps it above
    // the veil.
    m_pContainer = engine::Node::create();
    m_pContainer->setAnchorPoint({0, 0});
    m_pContainer->setPosition(win.width, 0);
    m_pContainer->setVisible(false);
    addChild(m_pContainer, 1);

    // Without an action of its own the panel's item swallows a tap on the
    // panel, which would otherwise reach the veil beneath and close it.
    engine::Scale9Sprite* panel = shell::detail::createPlate(kPanelImage, {kPanelWidth, kPanelHeight});
    engine::MenuItemSprite* panelItem = engine::MenuItemSprite::create(panel, nullptr);
    panelItem->setUserData(kPanelData);
    panelItem->setAnchorPoint({0, 0});
    panelItem->setPosition(0, 0);
    m_pContainer->addChild(menuAtOrigin({panelItem}), 0);

    // A second sprite of the same image, tinted grey: a node can have only one parent, so the
    // normal and pressed looks can't share one.
    engine::Sprite* closePressed = engine::Sprite::create(kCloseImage);
    closePressed->setColor(shell::detail::kPressedGrey);
    engine::MenuItemSprite* close =
        engine::MenuItemSprite::create(engine::Sprite::create(kCloseImage), closePressed, callback);
    close->setUserData(eOptionBtn_Close);
    close->setPosition(kPanelWidth * 0.9f, kPanelHeight * 0.95f);
    m_pContainer->addChild(menuAtOrigin({close}), 1);

    GlobalFun* buttons = GlobalFun::GetInstance();
    const bool on = soundOn();
    m_pSoundBtn = buttons->createIconBtn(on ? kSoundOnIcon : kSoundOffIcon,
                                         on ? "option_sound_on" : "option_sound_off", callback);
    // The code names the state the button shows, not what a tap will do: SoundOn means sound is on
    // now and a tap turns it off. The colour-blind button follows the same rule.
    m_pSoundBtn->setUserData(on ? eOptionBtn_SoundOn : eOptionBtn_SoundOff);
    const bool colorBlind = hGameControl::getInstance()->m_bColorBlind;
    m_pColorBlindBtn = buttons->createIconBtn(
        kColorBlindIcon, colorBlind ? "option_colorblind_on" : "option_colorblind_off", callback);
    m_pColorBlindBtn->setUserData(colorBlind ? eOptionBtn_ColorBlindOn : eOptionBtn_ColorBlindOff);
    m_pCommunityBtn = buttons->createIconBtn("mainmenu/option_btn_facebook.png", "option_facebook", callback);
    m_pCommunityBtn->setUserData(eOptionBtn_Community);
    m_pUserIdBtn = createRewardBtn("mainmenu/option_btn_reword.png");
    m_pRateBtn = buttons->createIconBtn("mainmenu/option_btn_review.png", "option_shop_comment", callback);
    m_pRateBtn->setUserData(eOptionBtn_Rate);
    m_pContactBtn = buttons->createIconBtn("mainmenu/option_btn_help.png", "option_connect_us", callback);
    m_pContactBtn->setUserData(eOptionBtn_Contact);
    m_pShareBtn = buttons->createIconBtn("mainmenu/option_btn_share.png", "option_share", callback);
    m_pShareBtn->setUserData(eOptionBtn_Share);

    engine::Menu* column =
        engine::Menu::createWithArray({m_pSoundBtn, m_pColorBlindBtn, m_pCommunityBtn, m_pUserIdBtn,
                                       m_pRateBtn, m_pContactBtn, m_pShareBtn});
    // The gap follows the window's width although the items are stacked: at 720 wide it is 36.
    column->alignItemsVerticallyWithPadding(win.width * 0.05f);
    column->setAnchorPoint({0.5f, 0.5f});
    column->setPosition(kPanelWidth * 0.5f, CommonBottomH + kPanelHeight * 0.45f);
    m_pContainer->addChild(column, 1);

    engine::Label* version =
        engine::Label::createWithSystemFont("Ver " + NativeUtil::getVersionName(), "Arial", 24);
    version->setColor(shell::detail::kMessageBrown);
    version->enableBold();
    // Anchored at its left middle, so a longer version name grows to the right from x 20.
    version->setAnchorPoint({0, 0.5f});
    version->setPosition(20, CommonBottomH + 30);
    m_pContainer->addChild(version, 1);
    return true;
}

// Makes the user id button: an empty plate with an icon, a caption on the upper line and the id
// beneath it. The id is written once, when the button is built, while a tap sends the id as it is
// at that moment.
engine::MenuItemSprite* OptionSidebarLayer::createRewardBtn(const std::string& icon) {
    GlobalFun* buttons = GlobalFun::GetInstance();
    engine::MenuItemSprite* item = buttons->createEmptyBtn(GlobalFun::kPlateImage, {325, 88},
                                                           [this](engine::Ref* s) { ButtonCallback(s); });
    buttons->addIcon2Btn(icon, 50, 44, item);
    buttons->addLabel2Btn("option_user", 205, 64, engine::TextAlignH::Center, item);
    const std::string& userId = hGameControl::getInstance()->getUserId();
    // The normal and pressed images are separate nodes, so each needs its own white caption and
    // its own id label, or the text would change while the button is held. An image that is
    // missing is skipped.
    for (engine::Node* image : {item->normalImage(), item->selectedImage()}) {
        if (!image) continue;
        if (auto* label = image->getChildByTag<engine::Label>(GlobalFun::kLabelTag))
            label->setColor(shell::detail::kWhite);
        engine::Label* id = engine::Label::createWithSystemFont(userId, "Arial", 26);
        id->setPosition(205, 30);
        image->addChild(id);
    }
    item->setUserData(eOptionBtn_UserId);
    return item;
}

// The container's x when open. With a factor of 1 the whole panel width shows; a smaller one
// leaves its right part outside. For example, a 720 window, a 400 panel and a factor of 1 give
// 320.
float OptionSidebarLayer::slidInX() const {
    return engine::Director::instance().visibleSize().width - kPanelWidth * m_fSlideFactor;
}

void OptionSidebarLayer::sidebar_SlideIn() {
    m_pVeilMenu->setVisible(true);
    m_pContainer->setVisible(true);
    // Drops a slide-out still under way, whose last step would otherwise hide the container after
    // it had come back. The new move starts from wherever the container stands.
    m_pContainer->stopAllActions();
    m_pContainer->runAction(
        engine::EaseExponentialIn::create(engine::MoveTo::create(kSlideSeconds, {slidInX(), 0})));
}

// The veil goes at once, so the menu behind is uncovered while the panel is still moving; the
// container is hidden only after its move, or the slide would not be seen.
void OptionSidebarLayer::sidebar_SlideOut() {
    m_pVeilMenu->setVisible(false);
    m_pContainer->stopAllActions();
    const float outX = engine::Director::instance().visibleSize().width;
    engine::Node* container = m_pContainer;
    // The closing step runs as an action of the container itself, so the raw pointer it captures
    // is that of the node running it.
    m_pContainer->runAction(engine::Sequence::create({
        engine::EaseExponentialIn::create(engine::MoveTo::create(kSlideSeconds, {outX, 0})),
        engine::CallFunc::create([container] { container->setVisible(false); }),
    }));
}

// Follows the veil, not the container, so it turns false as soon as a slide-out begins, while the
// panel may still be on screen.
bool OptionSidebarLayer::isVisionOptionSideBar() const {
    return m_pVeilMenu->isVisible();
}

void OptionSidebarLayer::ButtonCallback(engine::Ref* sender) {
    auto* node = dynamic_cast<engine::Node*>(sender);
    // A sender that is null or not a node has no code to read and is ignored.
    if (!node) return;
    hGameControl* control = hGameControl::getInstance();
    hNetworkMessage* host = hNetworkMessage::getInstance();
    switch (node->userData()) {
        case eOptionBtn_SoundOn:
            // The click goes first, while effects still play.
            playClick();
            control->gameData_Save(eSaveKind_SoundOption, 0);
            hSound::getInstance()->Sound_StopBg();
            afterSoundChanged(sender);
            break;
        case eOptionBtn_SoundOff:
            // The reverse order of the case above: the setting is saved before the click, so that
            // the click comes with sound switched on again.
            control->gameData_Save(eSaveKind_SoundOption, 1);
            playClick();
            afterSoundChanged(sender);
            break;
        case eOptionBtn_ColorBlindOff:
        case eOptionBtn_ColorBlindOn:
            playClick();
            // Saves the opposite of the state on the button: ColorBlindOff stores 1, ColorBlindOn
            // stores 0. The refresh comes after the save because it reads the setting back.
            control->gameData_Save(eSaveKind_ColorBlind,
                                   node->userData() == eOptionBtn_ColorBlindOff ? 1 : 0);
            afterColorBlindChanged();
            break;
        case eOptionBtn_Community:
            host->JniMessage(kHostCommunity, 0);
            playClick();
            break;
        case eOptionBtn_UserId:
            host->sendStringMessage(kHostUserId, control->getUserId());
            break;
        case eOptionBtn_Rate:
            host->JniMessage(kHostRate, 0);
            playClick();
            break;
        case eOptionBtn_Contact:
            host->openEmail();
            playClick();
            break;
        case eOptionBtn_Share:
            host->JniMessage(kHostShare, 0);
            playClick();
            break;
        case eOptionBtn_Close:
            sidebar_SlideOut();
            playClick();
            break;
        default:
            break;
    }
}

// Redraws the sound button from the flag and not from the sender, so call it once the setting has
// changed. Icon, caption and code must change together, since the code decides what the next tap
// does.
void OptionSidebarLayer::afterSoundChanged(engine::Ref*) {
    const bool on = soundOn();
    const char* icon = on ? kSoundOnIcon : kSoundOffIcon;
    const std::string& text =
        CLanguageManager::GetInstance()->getLanguageTextByKey(on ? "text_sound_on" : "text_sound_off");
    // The icon is swapped on both images, or the old one would show again while the button is
    // pressed.
    for (engine::Node* image : {m_pSoundBtn->normalImage(), m_pSoundBtn->selectedImage()}) {
        if (!image) continue;
        if (auto* sprite = image->getChildByTag<engine::Sprite>(GlobalFun::kIconTag))
            sprite->setTexture(icon);
    }
    GlobalFun::setBtnText(m_pSoundBtn, text);
    m_pSoundBtn->setUserData(on ? eOptionBtn_SoundOn : eOptionBtn_SoundOff);
}

// One icon serves both states here, so just the caption and the code change. After switching on,
// the code is ColorBlindOn and the next tap therefore saves 0.
void OptionSidebarLayer::afterColorBlindChanged() {
    const bool on = hGameControl::getInstance()->m_bColorBlind;
    const std::string& text = CLanguageManager::GetInstance()->getLanguageTextByKey(
        on ? "option_colorblind_on" : "option_colorblind_off");
    GlobalFun::setBtnText(m_pColorBlindBtn, text);
    m_pColorBlindBtn->setUserData(on ? eOptionBtn_ColorBlindOn : eOptionBtn_ColorBlindOff);
}
