// The HUD's small helpers around a stage start and the screen's look: the
// tutorial hints of stages 1 and 2, the stage preview and the skin switch.
#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "engine/Action.h"
#include "engine/Animation.h"
#include "engine/Director.h"
#include "engine/Label.h"
#include "engine/Menu.h"
#include "engine/MenuItem.h"
#include "engine/ProgressTimer.h"
#include "engine/Scale9Sprite.h"
#include "engine/Sprite.h"
#include "hud/GameUI.h"
#include "hud/detail/HudArt.h"
#include "i18n/CLanguageManager.h"
#include "progress/RecordStore.h"
#include "progress/hGameControl.h"

namespace {

using hud::detail::kBannerTextColor;
using hud::detail::kItemPicture;
using hud::detail::kPressedGrey;
using hud::detail::kTagItemPicture;
using hud::detail::plate;
using hud::detail::skinned;

constexpr const char* kFinger = "game/game_img_finger.png";
// Hints and preview are both added to this node, so 105 against 102 puts the finger above the
// preview's covers and panel. The 104 and 105 used inside the panel order only the panel's own
// children.
constexpr int kZHint = 105;
constexpr int kZPreview = 102;
// The skin switch's lock overlay, a child of the button, takes the tag of
// the item buttons' cooldown overlays.
constexpr int kTagSkinLock = hudtag::kCooldown;
constexpr float kPreviewCell = 30;
constexpr float kPreviewTitleRow = 76;  // the title band (64) and its margins

// Sets two sizes of a node at once; the hints restart their loop this way.
engine::FiniteTimeAction* setScaleAndOpacity(float scale, std::uint8_t opacity) {
    return engine::Spawn::create({engine::ScaleTo::create(0, scale), engine::FadeTo::create(0, opacity)});
}

// The steps run one after another and then start again from the first. Moves and scales here go to
// absolute values, so a list has to put the node back to its starting state itself, either in its
// first or in its last steps; otherwise the second pass would begin where the first one ended.
void runForever(engine::Node* node, std::initializer_list<engine::FiniteTimeAction*> steps) {
    node->runAction(engine::RepeatForever::create(engine::Sequence::create(steps)));
}

// A button's images from one picture: as it is, and grey while pressed.
void setTintedImages(engine::MenuItem* item, const std::string& file) {
    // The cast gives null for a null item as well as for another item type, so callers may hand
    // over a button that was never created.
    auto* button = dynamic_cast<engine::MenuItemSprite*>(item);
    if (!button) return;
    // The pressed image is a second sprite of the same file, because the grey tint belongs to the
    // node and would otherwise show on the normal image too.
    engine::Sprite* pressed = engine::Sprite::create(file);
    pressed->setColor(kPressedGrey);
    button->setNormalImage(engine::Sprite::create(file));
    button->setSelectedImage(pressed);
}

// A button's nine-slice backgrounds, as the item buttons have them. The
// button's own tint (grey while locked) is handed on to the new images.
void setPlateImages(engine::MenuItem* item, const std::string& file, engine::Size size) {
    auto* button = dynamic_cast<engine::MenuItemSprite*>(item);
    if (!button) return;
    engine::Node* pressed = plate(file, size);
    pressed->setColor(kPressedGrey);
    button->setNormalImage(plate(file, size));
    button->setSelectedImage(pressed);
    // This has to stay after both image calls: setting the unchanged colour again is what carries
    // it to the images just put in.
    button->setColor(button->color());
}

void setPicture(engine::Node* button, const std::string& file) {
    if (!button) return;
    // The texture is swapped on the existing child, so its place, tag and order on the button stay
    // as they were. A button without such a child is left alone.
    if (auto* picture = button->getChildByTag<engine::Sprite>(kTagItemPicture)) picture->setTexture(file);
}

}  // namespace

// --- tutorial hints ---

void GameUI::viewTutorial() {
    hGameControl* control = hGameControl::getInstance();
    if (control->m_nGameMode != eGameMode_Stage) return;
    const int stage = control->m_nNowStage;
    // Other modes and stages leave before the removal below, so calling this for them does not
    // clear hints that are already up.
    if (stage != 1 && stage != 2) return;
    // A second start without a restart between must not stack the hints.
    removeAllChildrenByTag(this, hudtag::kTutorialHand);
    removeAllChildrenByTag(this, hudtag::kTutorialHand2);

    const float W = engine::Director::instance().winSize().width;
    if (stage == 1) {
        // The finger slides from the middle of the window to 80% of its width: with W = 720, from
        // x = 360 to x = 576. One pass takes 0.2 + 1.2 + 0.3 = 1.7 seconds, as the last two steps
        // take no time.
        const engine::Vec2 start{0.5f * W, 576};
        engine::Sprite* finger = engine::Sprite::create(kFinger);
        finger->setPosition(start);
        // Scale 1.5 and opacity 0 are the same values the loop's last step sets, so the first pass
        // looks like every later one.
        finger->setScale(1.5f);
        finger->setOpacity(0);
        addChild(finger, kZHint, hudtag::kTutorialHand);
        runForever(finger,
                   {engine::Spawn::create({engine::ScaleTo::create(0.2f, 1), engine::FadeIn::create(0.2f)}),
                    engine::MoveTo::create(1.2f, {0.8f * W, 576}), engine::DelayTime::create(0.3f),
                    engine::Place::create(start), setScaleAndOpacity(1.5f, 0)});
        return;
    }

    // Without a joystick button the hint points at the middle of the window. The world x is used
    // directly as a position in this node, which relies on the HUD lying unshifted and unscaled in
    // the world.
    const float joystickX = m_pJoystickBtn ? m_pJoystickBtn->convertToWorldSpaceAR({}).x : 0.5f * W;
    // The finger's centre stops 10 right of and 10 below the button's point. The tap effect takes
    // the same offset back, so it sits on the point itself; change both together.
    const engine::Vec2 target{joystickX + 10, m_fControlY - 10};
    const engine::Vec2 fingerStart{0.2f * W, 0};
    engine::Sprite* finger = engine::Sprite::create(kFinger);
    finger->setPosition(fingerStart);
    finger->setRotation(-40);
    addChild(finger, kZHint, hudtag::kTutorialHand);
    // Here the reset comes first: scale returns from 0.75 to 1 at the head of each pass, and the
    // position is restored at its end.
    runForever(
        finger,
        {setScaleAndOpacity(1, 255),
         engine::Spawn::create({engine::MoveTo::create(0.5f, target), engine::ScaleTo::create(0.5f, 0.75f)}),
         engine::DelayTime::create(0.49f), engine::Place::create(fingerStart)});

    engine::Sprite* tap = engine::Sprite::create("effect/tutorial/effect_img_sx2_1.png");
    tap->setPosition(target.x - 10, target.y + 10);
    // The tap effect shares the finger's tag, so the two count as one hint, while the sweep below
    // has a tag of its own and can be shown or removed separately.
    addChild(tap, kZHint, hudtag::kTutorialHand);
    engine::Animation* frames = engine::Animation::create();
    for (int i = 1; i <= 8; ++i) {
        char file[64];
        std::snprintf(file, sizeof file, "effect/tutorial/effect_img_sx2_%d.png", i);
        frames->addSpriteFrameWithFile(file);
    }
    frames->setDelayPerUnit(0.07f);
    // The effect stays hidden for half a second, the time the finger needs to reach the button in
    // the first pass, and then plays its eight frames in 8 * 0.07 = 0.56 seconds.
    runForever(tap, {engine::Hide::create(), engine::DelayTime::create(0.5f), engine::Show::create(),
                     engine::Animate::create(frames)});

    // Shown once the player switches the control row to the joystick.
    const float V = engine::Director::instance().visibleSize().width;
    const float y = m_fControlY - 10;
    const engine::Vec2 sweepStart{0.51f * V, y};
    engine::Sprite* sweep = engine::Sprite::create(kFinger);
    sweep->setPosition(sweepStart);
    sweep->setScale(1.5f);
    sweep->setOpacity(0);
    sweep->setVisible(false);
    addChild(sweep, kZHint, hudtag::kTutorialHand2);
    // The finger swings left, right and back: with V = 720 it goes from x = 367.2 to 223.2, 511.2
    // and 295.2, then jumps to its start. A pass takes 0.2 + 0.7 + 1.4 + 1.4 = 3.7 seconds.
    runForever(sweep,
               {engine::Spawn::create({engine::ScaleTo::create(0.2f, 1), engine::FadeIn::create(0.2f)}),
                engine::MoveTo::create(0.7f, {0.31f * V, y}), engine::MoveTo::create(1.4f, {0.71f * V, y}),
                engine::MoveTo::create(1.4f, {0.41f * V, y}), engine::Place::create(sweepStart),
                engine::ScaleTo::create(0, 1.5f)});
}

// --- stage preview ---

void GameUI::showMiniMap() {
    // Both covers and the panel carry this tag, so a repeated call replaces the earlier preview
    // instead of stacking on it.
    removeAllChildrenByTag(this, hudtag::kStagePreview);
    const engine::Size win = engine::Director::instance().winSize();
    const engine::Vec2 centre{win.width / 2, win.height / 2};
    const engine::Vec2 uiScale = hGameControl::getInstance()->m_vUiScale;

    // Two shades of alpha 120 lie on each other, which darkens the screen by about 72% where one
    // alone gives 47%. Only the second has the start callback, so the stage is started once.
    for (int i = 0; i < 2; ++i) {
        // A full-window item with no action takes, and so swallows, every touch.
        engine::LayerColor* shade = engine::LayerColor::create({0, 0, 0, 120}, win.width, win.height);
        engine::MenuItemSprite* cover = engine::MenuItemSprite::create(shade, nullptr);
        // The inverse cancels the UI scale: a scale of 0.8 gives 1.25, and the product is 1 again.
        // Neither part of m_vUiScale may be zero.
        cover->setScale(1 / uiScale.x, 1 / uiScale.y);
        // Opacity has to cascade through both the item and the menu, or the fade run on the menu
        // would not reach the shade.
        cover->setCascadeOpacityEnabled(true);
        engine::Menu* menu = engine::Menu::createWithItem(cover);
        menu->setCascadeOpacityEnabled(true);
        menu->setPosition(centre);
        menu->setOpacity(0);
        addChild(menu, kZPreview, hudtag::kStagePreview);
        if (i == 0) {
            menu->runAction(engine::FadeIn::create(0.3f));
        } else {
            // The stage starts after 0.3 + 1.5 = 1.8 seconds, the very delay after which the map
            // cells begin to fade. Keep the two in step.
            menu->runAction(
                engine::Sequence::create({engine::FadeIn::create(0.3f), engine::DelayTime::create(1.5f),
                                          engine::CallFunc::create([this] { gameStartAction_Stage(); })}));
        }
    }

    // The outer index is the column and the inner one the row, counted upwards. The tallest column
    // sets the panel's height; with no columns the height is 0 and the map area is a single empty
    // cell high.
    const std::vector<std::vector<engine::Sprite*>> columns = stageMapSprites();
    std::size_t height = 0;
    for (const auto& column : columns) height = std::max(height, column.size());

    // The title has a row of its own above the map: across the middle it hid
    // the very blocks the preview is there to show.
    const float mapHeight = static_cast<float>(height + 1) * kPreviewCell;
    // Ten rows give (10 + 1) * 30 = 330 for the map and 406 for the panel. The cell centres then
    // run from 30 to 300, leaving 30 free at either end.
    const engine::Size panelSize{360, mapHeight + kPreviewTitleRow};
    engine::Scale9Sprite* panel = plate("global/global_9_4.png", panelSize);
    panel->setPosition(centre);
    addChild(panel, kZPreview, hudtag::kStagePreview);

    // With the ten rows above, this is y = 330 + 38 - 4 = 364, so a band 64 high centred there
    // covers 332 to 396 and stays clear of the map.
    const engine::Vec2 middle{panelSize.width / 2, mapHeight + kPreviewTitleRow / 2 - 4};
    engine::Scale9Sprite* band = plate("global/global_9_3.png", {348, 64});
    band->setPosition(middle);
    band->setOpacity(60);
    panel->addChild(band, 105);
    engine::Label* title = CLanguageManager::createLabel("game_preview");
    title->setAnchorPoint({0.5f, 0.5f});
    title->setColor(kBannerTextColor);
    title->setPosition(middle);
    panel->addChild(title, 105);

    // A negative m_nCols is raised to 0 before the cast; as an unsigned number -1 would be huge
    // and let every column through.
    const std::size_t cols = std::min(columns.size(), static_cast<std::size_t>(std::max(m_nCols, 0)));
    for (std::size_t j = 0; j < cols; ++j) {
        for (std::size_t k = 0; k < columns[j].size(); ++k) {
            engine::Sprite* source = columns[j][k];
            // An empty place is skipped but keeps its gap, since positions come from j and k and
            // not from the number of cells drawn.
            if (!source || !source->texture()) continue;
            // The preview draws copies and leaves the stage's own sprites where they are.
            // Rectangle and rotation flag are passed along because a texture may hold several
            // pictures.
            engine::Sprite* cell = engine::Sprite::createWithTexture(source->texture(), source->textureRect(),
                                                                     source->isTextureRectRotated());
            cell->setScale(0.5f);
            cell->setPosition(static_cast<float>(j + 1) * kPreviewCell,
                              static_cast<float>(k + 1) * kPreviewCell);
            panel->addChild(cell, 104, hudtag::kStagePreview);
            // Only the cells fade here, ending 2.3 seconds after the call. The panel and the
            // covers stay until something removes the children tagged kStagePreview.
            cell->runAction(
                engine::Sequence::create({engine::DelayTime::create(1.8f), engine::FadeOut::create(0.5f)}));
        }
    }
}

// --- skin switch ---

void GameUI::setDarkMode(bool dark) {
    // While the lock overlay hangs on the button a call does nothing at all: no skin is set or
    // saved. Without a button there is no lock and each call goes through.
    if (m_pDarkModeBtn && m_pDarkModeBtn->getChildByTag(kTagSkinLock)) return;
    hGameControl* control = hGameControl::getInstance();
    // The new skin has to be stored before the steps below, as they read m_nSkin back when
    // choosing pictures, colours and the button's user data. onSkinChanged comes last, when the
    // HUD already has its new look.
    control->m_nSkin = dark ? 1 : 0;
    control->gameData_Save(eSaveKind_Skin, control->m_nSkin, 0);
    control->_cacheSkin();
    lockSkinButton();
    reskinScreen();
    reskinControlRow();
    onSkinChanged();
}

void GameUI::lockSkinButton() {
    engine::MenuItem* button = m_pDarkModeBtn;
    if (!button) return;
    const std::string file = skinned("game/game_btn_darkmode_%d.png");
    setTintedImages(button, file);
    // The switch offers the other skin.
    button->setUserData(hGameControl::getInstance()->m_nSkin == 0 ? 22 : 21);
    // This stops taps on the button, while the overlay's tag stops setDarkMode called from
    // elsewhere.
    button->setEnabled(false);

    // A grey copy of the picture covers the button and is wiped away radially from 100 to 0 within
    // one second, uncovering the new picture beneath as a countdown.
    engine::Sprite* greyPicture = engine::Sprite::create(file);
    greyPicture->setColor(kPressedGrey);
    engine::ProgressTimer* lock = engine::ProgressTimer::create(greyPicture);
    lock->setType(engine::ProgressTimer::Type::Radial);
    lock->setReverseDirection(true);
    lock->setPercentage(100);
    lock->setPosition(button->contentSize().width / 2, button->contentSize().height / 2);
    button->addChild(lock, 5, kTagSkinLock);
    // Both pointers live as long as the action: it runs on the overlay, a
    // child of the button.
    lock->runAction(engine::Sequence::create(
        {engine::ProgressTo::create(1.0f, 0),
         engine::CallFunc::create([this, lock, button] { destroyNodeImg(lock, button); })}));
}

void GameUI::reskinScreen() {
    const std::pair<int, const char*> plates[] = {{hudtag::kBackground, "global/global_img_bg_%d.png"},
                                                  {hudtag::kTopBar, "game/game_img_topbg_%d.png"},
                                                  {hudtag::kBottomBar, "game/game_img_bottombg_%d.png"}};
    // Nodes are looked up by tag and skipped when absent, so this also works on a HUD that has
    // only some of them.
    for (const auto& [tag, pattern] : plates)
        if (auto* picture = getChildByTag<engine::Scale9Sprite>(tag)) picture->setTexture(skinned(pattern));

    const std::string wall = skinned("game/game_img_qiangbg_%d.png");
    const std::string lower = skinned("game/game_img_qiangbg2_%d.png");
    const std::string upper = skinned("game/game_img_qiangbg1_%d.png");
    // Walls and fillers may be many and spread over ranges of tags, so all children are walked
    // instead of being fetched by one tag.
    for (engine::Node* child : children()) {
        auto* sprite = dynamic_cast<engine::Sprite*>(child);
        if (!sprite) continue;
        const int tag = child->tag();
        // The wall tags are tested first and win over the ranges. Lower fillers own the tags from
        // kLowerFiller up to but not including kUpperFiller, upper fillers the ten from
        // kUpperFiller on; a new tag for another sprite must stay out of both ranges.
        if (tag == hudtag::kLeftWall || tag == hudtag::kRightWall) {
            sprite->setTexture(wall);
        } else if (tag >= hudtag::kLowerFiller && tag < hudtag::kUpperFiller) {
            sprite->setTexture(lower);
        } else if (tag >= hudtag::kUpperFiller && tag < hudtag::kUpperFiller + 10) {
            sprite->setTexture(upper);
        }
    }

    // These buttons need no null check, because setTintedImages ignores a missing one.
    setTintedImages(m_pPauseBtn, skinned("game/game_btn_pause_%d.png"));
    setTintedImages(m_pBallChangeBtn, skinned("game/game_btn_ballchange_%d.png"));
    setTintedImages(m_pInfoBtn, skinned("game/game_btn_jieshao_%d.png"));

    if (auto* base = getChildByTag<engine::Sprite>(hudtag::kJoystickBase))
        base->setTexture(skinned("game/game_img_disjoystickbg_%d.png"));
    if (auto* bar = getChildByTag<engine::Sprite>(hudtag::kJoystickBar))
        bar->setTexture(skinned("game/game_img_joystickbar_%d.png"));

    if (engine::Node* count = getChildByTag(hudtag::kBallCount))
        count->setColor(hGameControl::getInstance()->m_nSkin == 1 ? engine::Color3B{255, 252, 246}
                                                                  : engine::Color3B{46, 41, 34});
}

void GameUI::reskinControlRow() {
    const std::string background = skinned("game/game_btn_itembg_%d.png");
    const int skin = hGameControl::getInstance()->m_nSkin;
    // Joystick and item buttons are touched only while the item menu exists; recall and undo are
    // checked on their own below.
    if (m_pItemMenu) {
        setTintedImages(m_pJoystickBtn, skinned("game/skill/game_btn_yaogan_%d.png"));
        setTintedImages(m_pJoystickBackBtn, skinned("game/skill/game_btn_fanhui_%d.png"));
        for (std::size_t i = 0; i < m_pItemBtn.size(); ++i) {
            // kItemPicture is read with the same index, so it needs an entry for every slot of
            // m_pItemBtn, in the same order.
            if (!m_pItemBtn[i]) continue;
            setPlateImages(m_pItemBtn[i], background, {110, 110});
            char name[64];
            // The skin number ends the file name: an entry "x" in skin 1 gives
            // "game/skill/x1.png". The buffer leaves room for an entry of up to 47 characters; a
            // longer one would be cut off.
            std::snprintf(name, sizeof name, "game/skill/%s%d.png", kItemPicture[i], skin);
            setPicture(m_pItemBtn[i], name);
        }
    }
    // The recall picture is the same in both skins.
    if (m_pRecallBtn) setPlateImages(m_pRecallBtn, background, {215, 81});
    if (m_pUndoBtn) {
        // The undo button has the size of the item buttons, but unlike recall it also needs its
        // picture changed with the skin.
        setPlateImages(m_pUndoBtn, background, {110, 110});
        setPicture(m_pUndoBtn, skinned("game/skill/game_btn_undoitem_%d.png"));
    }
}
