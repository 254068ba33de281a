// The HUD's item bar and control row: the joystick button, the five item
// buttons with their counts or prices, charging and cool-downs, the undo and
// recall buttons and the slide between the items face and the recall face;
// and the per-game counters of item use that the end-of-game reports send.
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "analytics/ReportUtil.h"
#include "engine/Action.h"
#include "engine/Label.h"
#include "engine/Menu.h"
#include "engine/MenuItem.h"
#include "engine/ProgressTimer.h"
#include "engine/Sprite.h"
#include "hud/GameUI.h"
#include "hud/detail/DigitLabel.h"
#include "hud/detail/HudArt.h"
#include "progress/RecordStore.h"
#include "progress/hGameControl.h"

namespace {

using hud::detail::digitLabel;
using hud::detail::kItemPicture;
using hud::detail::kPressedGrey;
using hud::detail::kTagItemPicture;
using hud::detail::plate;
using hud::detail::skinned;

constexpr engine::Color3B kWhite{255, 255, 255};
// Shared by the icon and the number, so one removal by tag clears the whole decoration.
constexpr int kTagItemPrice = 1000;
constexpr int kTagFreeRecall = 135;
constexpr int kTagPaidRecall = 136;
// The height at which the row that is not in use waits; setItemUse slides menus between here and
// m_fControlY.
constexpr float kBelowScreen = -256;
constexpr float kSlideSeconds = 0.1f;
constexpr int kRecallPrice = 200;

// Restores the color as well as the enabled state, because useItemButton refuses a button that is
// still grey. Null is ignored.
void liven(engine::MenuItem* button) {
    if (!button) return;
    button->setEnabled(true);
    button->setColor(kWhite);
}

void slideTo(engine::Node* node, float y, std::function<void()> then = {}) {
    if (!node) return;
    // A slide that is still running is dropped together with its callback, so two moves never pull
    // at the same node.
    node->stopAllActions();
    // Only the height changes; x is taken from where the node is now.
    engine::FiniteTimeAction* move =
        engine::EaseQuarticOut::create(engine::MoveTo::create(kSlideSeconds, {node->positionX(), y}));
    if (then) {
        node->runAction(engine::Sequence::create({move, engine::CallFunc::create(std::move(then))}));
    } else {
        node->runAction(move);
    }
}

// The count or price decorations along the bottom of an item or undo button.
void addPriceDecorations(engine::Node* button, engine::Size size, int count, int price) {
    // With a count of 3 the button shows a multiplication mark and "3"; with 0 it shows a ruby and
    // the price. On a button 110 wide the icon sits at about 40 in the first case and 28 in the
    // second.
    const bool owned = count > 0;
    engine::Sprite* icon =
        engine::Sprite::create(owned ? "game/game_img_xmark.webp" : "shop/game_img_ruby1.png");
    icon->setPosition(size.width * (owned ? 0.36f : 0.25f), 0.2f * size.height);
    if (!owned) icon->setScale(0.6f);
    button->addChild(icon, 6, kTagItemPrice);
    engine::Label* number = digitLabel("game/game_text_blocknum_1.webp");
    number->setAnchorPoint({0.5f, 0.5f});
    number->setScale(1.2f);
    number->setString(std::to_string(owned ? count : price));
    number->setPosition(size.width * (owned ? 0.64f : 0.72f), 0.2f * size.height);
    button->addChild(number, 6, kTagItemPrice);
}

}  // namespace

// Builds the button without attaching it; the caller adds the picture and puts it into a menu. The
// two plates are separate nodes because only the pressed one is tinted.
engine::MenuItemSprite* GameUI::itemBackground(int userData) {
    const std::string file = skinned("game/game_btn_itembg_%d.png");
    const engine::Size size{110, 110};
    engine::Node* plain = plate(file, size);
    engine::Node* pressed = plate(file, size);
    pressed->setColor(kPressedGrey);
    engine::MenuItemSprite* button =
        engine::MenuItemSprite::create(plain, pressed, [this](engine::Ref* sender) { MenuCallback(sender); });
    // Grey doubles as the lock flag, so the tint must reach the decorations.
    button->setCascadeColorEnabled(true);
    // The item code travels with the button; destroyNodeImg reads it to decide whether to enable
    // the button again.
    button->setUserData(userData);
    return button;
}

engine::MenuItem* GameUI::itemButton(int type) const {
    // The array starts at eItem_Shake, hence the subtraction. Types outside the item range give
    // null, which callers test.
    return isItemType(type) ? m_pItemBtn[static_cast<std::size_t>(type - eItem_Shake)] : nullptr;
}

void GameUI::makeSkillButton() {
    const float W = contentSize().width;
    hGameControl* control = hGameControl::getInstance();
    m_pJoystickBtn = tintedButton(skinned("game/skill/game_btn_yaogan_%d.png"), eItem_Joystick);
    std::vector<engine::MenuItem*> row{m_pJoystickBtn};
    for (int type = eItem_Shake; type <= eItem_Iron; ++type) {
        // Position 0 in the row is the joystick button, so items count from 1 and the picture and
        // button arrays are read one lower.
        const int position = type - eItem_Shake + 1;
        engine::MenuItemSprite* button = itemBackground(type);
        // Needed before refreshItemByType below, which places the decorations by this size.
        m_szItemBtn = button->contentSize();
        char name[64];
        std::snprintf(name, sizeof name, "game/skill/%s%d.png", kItemPicture[position - 1], control->m_nSkin);
        engine::Sprite* picture = engine::Sprite::create(name);
        picture->setPosition(0.5f * m_szItemBtn.width, 0.65f * m_szItemBtn.height);
        button->addChild(picture, 6, kTagItemPicture);
        // Stored before the refresh, because refreshItemByType finds the button through this array
        // and does nothing while the entry is null.
        m_pItemBtn[static_cast<std::size_t>(position - 1)] = button;
        row.push_back(button);
        refreshItemByType(type);
    }
    engine::Menu* menu = engine::Menu::createWithArray(row);
    menu->setPosition(0.5f * W, m_fControlY);
    menu->alignItemsHorizontallyWithPadding(10);
    addChild(menu, 100);
    m_pItemMenu = menu;

    // The back button has a menu of its own, so it can be shown while the item menu is hidden.
    m_pJoystickBackBtn = tintedButton(skinned("game/skill/game_btn_fanhui_%d.png"), eItem_JoystickBack);
    engine::Menu* back = engine::Menu::createWithItem(m_pJoystickBackBtn);
    back->setPosition(0.15f * W, m_fControlY);
    back->setVisible(false);
    addChild(back, 100);
    m_pJoystickBackMenu = back;
}

void GameUI::refreshItemByType(int type) {
    engine::MenuItem* button = itemButton(type);
    if (!button) return;
    // The old decorations go first, so repeated refreshes do not pile up and the standard kit ends
    // with none.
    removeAllChildrenByTag(button, kTagItemPrice);
    // The standard kit holds none: the bar shows the items out of play
    // rather than counts that a tap would not spend.
    if (m_bStandardKit) {
        greyOut(button);
        return;
    }
    hGameControl* control = hGameControl::getInstance();
    addPriceDecorations(button, m_szItemBtn, control->m_aItemNum[itemNumIndex(type)], control->m_nItemPrice);
}

void GameUI::refreshItemUndo() {
    // Removes the menu around the button and not just the button, since a new menu is made further
    // down.
    if (m_pUndoBtn && m_pUndoBtn->parent()) m_pUndoBtn->parent()->removeFromParent(true);
    // Cleared before the early returns, so modes without undo are left with null and not with a
    // pointer to the removed button.
    m_pUndoBtn = nullptr;
    const int mode = hGameControl::getInstance()->m_nGameMode;
    if (mode != eGameMode_Classic11 && mode != eGameMode_Stage) return;
    if (m_bStandardKit) return;
    hGameControl* control = hGameControl::getInstance();
    engine::MenuItemSprite* button = itemBackground(eItem_Undo);
    m_szItemBtn = button->contentSize();
    engine::Sprite* picture = engine::Sprite::create(skinned("game/skill/game_btn_undoitem_%d.png"));
    picture->setPosition(0.5f * m_szItemBtn.width, 0.65f * m_szItemBtn.height);
    button->addChild(picture, 6, kTagItemPicture);
    // A count of 0 makes the decoration show the price, as an undo is paid for in rubies and not
    // held in stock.
    addPriceDecorations(button, m_szItemBtn, 0, control->m_nUndoPrice);
    // Starts below the screen; setItemUse(false) slides it up beside the recall button.
    m_pUndoBtn = placeInMenu(button, eItem_Undo, {0.9f * contentSize().width, kBelowScreen});
    if (control->m_nRuby < control->m_nUndoPrice) greyOut(m_pUndoBtn);
}

void GameUI::pressItemBar(int code) {
    // Items and the joystick face can be chosen only in the ready state, while the way back from
    // the joystick is open in any state.
    const bool ready = m_nGameOrder == eGameOrder_Ready;
    if (isItemType(code)) {
        if (ready) useItemButton(code);
        return;
    }
    hGameControl* control = hGameControl::getInstance();
    switch (code) {
        case eItem_Joystick:
            if (ready) showJoystickFace(true);
            break;
        case eItem_JoystickBack:
            showJoystickFace(false);
            break;
        case eItem_Undo:
            if (control->m_nRuby >= control->m_nUndoPrice) {
                // A refused undo (no volley in flight) costs nothing and is
                // neither reported nor counted as rubies spent.
                if (!canUndo()) break;
                setUndo();
                _ReportProp(eItem_Undo);
                _ReportVanticUseProp(eItem_Undo, control->m_nUndoPrice);
                // Builds a fresh button below the screen, so the greying after this branch applies
                // to the new button and not to the one just removed.
                refreshItemUndo();
            } else if (screens().openShop) {
                screens().openShop(*this, 0);
            }
            // One undo, or one trip to the shop, per volley.
            greyOut(m_pRecallBtn);
            // Reached after an undo and after a trip to the shop; a refused undo has already left
            // the switch, so both buttons stay usable.
            greyOut(m_pUndoBtn);
            break;
        default:
            break;
    }
}

void GameUI::useItemButton(int type) {
    // The standard kit holds no items and no rubies to buy one with.
    if (m_bStandardKit) return;
    engine::MenuItem* button = itemButton(type);
    // A tap is ignored while the cool-down overlay lies on the button or the button is grey, the
    // two ways in which setItems_CooltimeByType blocks it.
    if (!button || button->getChildByTag(hudtag::kCooldown) || button->color() == kPressedGrey) return;
    hGameControl* control = hGameControl::getInstance();
    // A reference, so the subtraction below changes the stored count itself.
    int& owned = control->m_aItemNum[itemNumIndex(type)];
    // The charge is stored before the item acts, so that nothing the item
    // does can hand it back.
    if (owned > 0) {
        // An item from stock is reported with 0 rubies. With two owned, one is left, and the new
        // count is saved under the item's type.
        _ReportProp(type);
        _ReportVanticUseProp(type, 0);
        owned -= 1;
        control->gameData_Save(type, owned, 0);
        control->_cacheUseProp(type);
    } else if (control->m_nRuby >= control->m_nItemPrice) {
        _ReportProp(type);
        _ReportVanticUseProp(type, control->m_nItemPrice);
        // Nothing is added to the stock: the rubies pay for this one use. At a price of 100, 250
        // rubies become 150.
        control->m_nRuby -= control->m_nItemPrice;
        control->gameData_Save(eSaveKind_Ruby, control->m_nRuby, 0);
        control->_cacheUseProp(type);
    } else {
        if (screens().openShop) screens().openShop(*this, 0);
        // Without stock or rubies the method ends here, so the item does not act and no cool-down
        // starts.
        return;
    }
    useItemByType(type);
    // Redrawn after the charge, so the last owned item turns the count into a price.
    refreshItemByType(type);
    setItems_CooltimeByType(type);
}

void GameUI::setItems_CooltimeByType(int type) {
    engine::MenuItem* button = itemButton(type);
    if (!button) return;
    // Shake and Clear come back after one second. The other items turn grey and wait until
    // btnMoveCallback enables the row when the items face returns.
    if (type == eItem_Shake || type == eItem_Clear) {
        engine::ProgressTimer* bar =
            engine::ProgressTimer::create(engine::Sprite::create("game/game_btn_itemzhezhaobg_0.png"));
        bar->setType(engine::ProgressTimer::Type::Bar);
        // Fixed at the left edge and changing in width only, so the cover shrinks from right to
        // left as the percentage falls.
        bar->setMidpoint({0, 0});
        bar->setBarChangeRate({1, 0});
        bar->setReverseDirection(false);
        bar->setPercentage(100);
        bar->setPosition(button->contentSize().width / 2, button->contentSize().height / 2);
        // Depth 5 keeps the cover under the picture and the price, which are at 6. The tag is what
        // useItemButton checks.
        button->addChild(bar, 5, hudtag::kCooldown);
        bar->runAction(engine::Sequence::create(
            {engine::ProgressTo::create(1.0f, 0),
             engine::CallFunc::create([this, bar, button] { destroyNodeImg(bar, button); })}));
    } else {
        greyOut(button);
    }
}

void GameUI::destroyNodeImg(engine::Node* child, engine::Node* button) {
    if (!button) return;
    const auto code = button->userData();
    // Only item buttons and the skin switch, with codes 21 and 22, are enabled again; another
    // button just loses its overlay.
    if (isItemType(static_cast<int>(code)) || code == 21 || code == 22)
        liven(dynamic_cast<engine::MenuItem*>(button));
    if (child) button->removeChild(child, true);
}

void GameUI::showJoystickFace(bool joystick) {
    if (m_pItemMenu) m_pItemMenu->setVisible(!joystick);
    for (int tag : {hudtag::kJoystickBase, hudtag::kJoystickBar})
        if (engine::Node* part = getChildByTag(tag)) part->setVisible(joystick);
    if (m_pJoystickBackMenu) m_pJoystickBackMenu->setVisible(joystick);
    if (joystick) {
        // viewTutorial creates this hint invisible. When there is none, the lookup gives null and
        // nothing happens.
        if (engine::Node* hand = getChildByTag(hudtag::kTutorialHand2)) hand->setVisible(true);
    }
}

void GameUI::setItemUse(bool itemsFace, bool) {
    hGameControl* control = hGameControl::getInstance();
    // The menus slide and not the buttons in them, so the parents are fetched here.
    engine::Node* recallMenu = m_pRecallBtn ? m_pRecallBtn->parent() : nullptr;
    engine::Node* undoMenu = m_pUndoBtn ? m_pUndoBtn->parent() : nullptr;
    if (itemsFace) {
        // Set before the slides start, because btnMoveCallback compares it with the face it was
        // started for.
        m_bItemUse = true;
        if (m_pItemMenu) {
            m_pItemMenu->setVisible(true);
            slideTo(m_pItemMenu, m_fControlY);
        }
        if (m_pJoystickBackMenu) m_pJoystickBackMenu->setVisible(false);
        slideTo(recallMenu, kBelowScreen, [this, recallMenu] { btnMoveCallback(recallMenu, true); });
        // Greyed at once and not at the end of the slide, so the row that leaves looks out of use
        // while it moves.
        greyOut(m_pRecallBtn);
        slideTo(undoMenu, kBelowScreen);
        greyOut(m_pUndoBtn);
        return;
    }
    m_bItemUse = false;
    // Brings the recall label up to date before its menu comes into view.
    if (control->m_nGameMode == eGameMode_Versus) refreshReturnBtn();
    if (m_pItemMenu && m_pItemMenu->isVisible()) {
        slideTo(m_pItemMenu, kBelowScreen);
    } else {
        // The joystick face was showing. This call hides its parts but makes the item menu visible
        // again, so the menu is hidden right after.
        showJoystickFace(false);
        if (m_pItemMenu) m_pItemMenu->setVisible(false);
    }
    slideTo(recallMenu, m_fControlY, [this, recallMenu] { btnMoveCallback(recallMenu, false); });
    slideTo(undoMenu, m_fControlY);
    // Undo is enabled already during the slide if it can be paid for; the callback checks the
    // rubies again when the slide ends.
    if (m_pUndoBtn && control->m_nRuby >= control->m_nUndoPrice) liven(m_pUndoBtn);
}

void GameUI::btnMoveCallback(engine::Node*, bool itemsFace) {
    // The face may have turned again during the slide. A callback for the items face that arrives
    // while m_bItemUse is false would otherwise enable the wrong row.
    if (itemsFace != m_bItemUse) return;
    if (itemsFace) {
        // With the standard kit the items stay grey, as refreshItemByType left them.
        if (!m_bStandardKit)
            for (engine::MenuItem* button : m_pItemBtn) liven(button);
        // A hidden item menu means the player is on the joystick face, so the joystick's parts
        // follow from it.
        const bool joystick = m_pItemMenu && !m_pItemMenu->isVisible();
        for (int tag : {hudtag::kJoystickBase, hudtag::kJoystickBar})
            if (engine::Node* part = getChildByTag(tag)) part->setVisible(joystick);
        return;
    }
    if (m_pUndoBtn && hGameControl::getInstance()->m_nRuby >= hGameControl::getInstance()->m_nUndoPrice)
        liven(m_pUndoBtn);
    // The recall button is enabled once its slide is over, whatever the rubies.
    liven(m_pRecallBtn);
}

// The label depends on the free recalls left and, without any, on whether the rubies reach
// kRecallPrice. The normal image's user data remembers the label last drawn: the free count, 0 for
// paid, -1 for paid but out of reach.
void GameUI::refreshReturnBtn() {
    auto* recall = dynamic_cast<engine::MenuItemSprite*>(m_pRecallBtn);
    if (!recall) return;
    engine::Node* images[] = {recall->normalImage(), recall->selectedImage()};
    if (!images[0]) return;
    auto redraw = [&](int remembered, int tag, const std::string& file, bool grey) {
        images[0]->setUserData(remembered);
        for (engine::Node* image : images) {
            if (!image) continue;
            // Both tags are cleared, since the label being replaced may be of the other kind.
            removeAllChildrenByTag(image, kTagFreeRecall);
            removeAllChildrenByTag(image, kTagPaidRecall);
            engine::Sprite* label = engine::Sprite::create(file);
            label->setPosition(0.5f * image->contentSize().width, 0.2f * image->contentSize().height);
            // The pressed image gets a grey label in each case, the normal one only when recall is
            // out of reach.
            if (grey || image != images[0]) label->setColor(kPressedGrey);
            image->addChild(label, 1, tag);
        }
    };
    const int ruby = hGameControl::getInstance()->m_nRuby;
    if (m_nFreeRecall > 0) {
        // Redrawn only when the number changed, for instance from 3 to 2; enabling the button
        // happens on each call.
        if (images[0]->userData() != m_nFreeRecall) {
            char file[64];
            std::snprintf(file, sizeof file, "game/game_text_free%d.webp", m_nFreeRecall);
            redraw(m_nFreeRecall, kTagFreeRecall, file, false);
        }
        liven(recall);
    } else if (!m_bStandardKit && ruby >= kRecallPrice) {
        if (images[0]->userData() != 0) redraw(0, kTagPaidRecall, "game/game_text_free0.webp", false);
        liven(recall);
    } else {
        // The same picture as the affordable case, only grey, so the value -1 is needed to tell
        // the two apart.
        if (images[0]->userData() != -1) redraw(-1, kTagPaidRecall, "game/game_text_free0.webp", true);
        greyOut(recall);
    }
}

// --- item use bookkeeping, the counters of the end-of-game reports ---

namespace {

// Report names of item types eItem_Shake..eItem_Relive, for the counter
// event and the kit.
struct PropNames {
    // Sent as the counter event by _ReportProp.
    const char* event;
    // The item's name for ReportUseProp; it can differ from the other two, as "Undo" beside
    // "UseProp_Back" shows.
    const char* report;
    // The key under which _ReportUseEachPropInEachStage sends the item's count.
    const char* field;
};
// Indexed by type minus eItem_Shake, like m_nPropCount, so the rows must keep the order of the
// item types and there must be one for each counter.
constexpr PropNames kPropNames[] = {
    {"UseProp_Shake", "Shake", "Prop_Shake"},
    {"UseProp_AddBall", "AddBall", "Prop_AddBall"},
    {"UseProp_Clear", "Clear", "Prop_Clear"},
    {"UseProp_Ray", "Ray", "Prop_Ray"},
    {"UseProp_IronBrick", "IronBrick", "Prop_IronBrick"},
    {"UseProp_Back", "Undo", "Prop_Back"},
    {"UseProp_Relive", "Relive", "Prop_Relive"},
};

std::string stageName() {
    return "Stage_" + std::to_string(hGameControl::getInstance()->m_nNowStage);
}

}  // namespace

void GameUI::_ReportProp(int type) {
    // Keeps the index within the table and the counters; other types are neither reported nor
    // counted.
    if (type < eItem_Shake || type > eItem_Relive) return;
    const PropNames& names = kPropNames[type - eItem_Shake];
    ReportUtil::ReportCounterEvent(names.event, nullptr);
    ReportUtil::ReportUseProp(names.report, 1, 0);
    ++m_nPropCount[static_cast<std::size_t>(type - eItem_Shake)];
}

void GameUI::_ReportVanticUseProp(int type, int rubies) {
    hGameControl* control = hGameControl::getInstance();
    // A type outside the range is sent as 0, so itemNumIndex is not asked about it.
    const int prop = type >= eItem_Shake && type <= eItem_Relive ? static_cast<int>(itemNumIndex(type)) : 0;
    const int mode = control->m_nGameMode;
    // The second argument tells the modes apart: 1 for stages, 2 for Classic11, 3 for 100Ball. The
    // stage number is sent only in the stage mode.
    if (mode == eGameMode_Stage) {
        ReportUtil::ReportVanticUseProp(0, 1, control->m_nNowStage, prop, 0, rubies);
    } else if (mode == eGameMode_Classic11 || mode == eGameMode_100Ball) {
        ReportUtil::ReportVanticUseProp(0, mode == eGameMode_Classic11 ? 2 : 3, 0, prop, 0, rubies);
    }
    // Outside the branches, so rubies are added up even in a mode that sends no report.
    m_nPropRuby += rubies;
}

void GameUI::_ReportVanticUsePropSumCount(int outcome) {
    hGameControl* control = hGameControl::getInstance();
    if (control->m_nGameMode != eGameMode_Stage) return;
    int sum = 0;
    for (int count : m_nPropCount) sum += count;
    // A closing report for the whole stage: the item is 0, and the total uses and rubies take the
    // places that single uses fill with 0 and their own price.
    ReportUtil::ReportVanticUseProp(outcome, 1, control->m_nNowStage, 0, sum, m_nPropRuby);
}

void GameUI::_ReportUsePropSumCount(bool finished) {
    int sum = 0;
    for (int count : m_nPropCount) sum += count;
    ReportUtil::ReportComputeEvent(
        "UsePropCountInEachStage",
        {{"Stage", stageName()}, {"Sum", std::to_string(sum)}, {"Finish", finished ? "True" : "False"}});
}

void GameUI::_ReportUseEachPropInEachStage(bool finished) {
    std::map<std::string, std::string> fields{{"Stage", stageName()},
                                              {"Finish", finished ? "True" : "False"}};
    // Items that were not used are sent too, with "0", so each report has the same set of fields.
    for (std::size_t i = 0; i < m_nPropCount.size(); ++i)
        fields[kPropNames[i].field] = std::to_string(m_nPropCount[i]);
    ReportUtil::ReportComputeEvent("UseEachPropInEachStage", fields);
}

void GameUI::_ClearPropCounter() {
    // The end-of-game reports read these counters, so they have to be sent before this call.
    m_nPropCount.fill(0);
}
