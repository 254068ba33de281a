/*
 * Draws the check-in popup from the state hGameControl holds, and asks the server again when that
 * state is unknown or its day has run out. The answer returns as the kUpdateQiaodao notification,
 * on which _afterUpdate redraws the day marks and both buttons. Collecting marks the day as taken,
 * then grants and saves the reward and animates the check mark, whose end opens the reward effect.
 * A watched video is announced through "videocallback" and pays separately. m_nShowDay ties
 * pictures, grant and bonus together, so updateDay has to run before anything is drawn. File-level
 * counters gather what the destructor reports.
 */
#include "menus/dailyEventLayer.h"

#include <cstdio>

#include "analytics/ReportUtil.h"
#include "base/Economy.h"
#include "engine/Action.h"
#include "engine/Director.h"
#include "engine/Menu.h"
#include "engine/MenuItem.h"
#include "engine/NotificationCenter.h"
#include "engine/ProgressTimer.h"
#include "engine/Random.h"
#include "engine/Scale9Sprite.h"
#include "engine/Sprite.h"
#include "engine/Value.h"
#include "i18n/CLanguageManager.h"
#include "native/NativeUtil.h"
#include "progress/hGameControl.h"
#include "widgets/LoadingLayer.h"
#include "widgets/RewardLayer.h"
#include "widgets/detail/DialogParts.h"

using shell::detail::createPlate;
using shell::detail::kMessageBrown;
using shell::detail::kPressedGrey;
using shell::detail::kTitleSand;
using shell::detail::kWhite;
using shell::detail::menuAtOrigin;

namespace {

// Both the pressable and the greyed form of a button carry the same name, so a rebuild can remove
// the old one without knowing which form it had.
constexpr const char* kOkBtnName = "okBtn";
constexpr const char* kVideoBtnName = "videoBtn";
constexpr const char* kWaitName = "wait";
constexpr const char* kHintName = "TISHI";
constexpr const char* kEffectName = "effect";
// Scheduler keys: unscheduling needs the same key that the timer was started with.
constexpr const char* kFreshTime = "dailyEventLayer::freshTime";
constexpr const char* kLoadingTimeOut = "dailyEventLayer::loadingTimeOut";
constexpr const char* kCheckMark = "mainmenu/todaybonus/todaybonus_img_check.webp";
constexpr const char* kVideoIcon = "mainmenu/todaybonus/todaybonus_img_ad.png";
constexpr const char* kPlateImage = "global/global_btn9_1.png";
// Check marks carry this plus their day.
constexpr int kCheckTag = 100;
// Results carried by "videocallback". Only this one pays; a missing or unboxed payload counts as 0
// and merely rebuilds the video button.
constexpr int kVideoWatched = 2;
constexpr int kVideoNotReady = 5;
// A loading cover whose answer never comes (the request was lost) goes after
// this long, so the main menu cannot stay covered.
constexpr float kLoadingSeconds = 15.0f;

// Where each day's picture sits, as fractions of the board.
constexpr engine::Vec2 kSlot[dailyEventLayer::kDays] = {{0.14f, 0.68f}, {0.38f, 0.68f}, {0.62f, 0.68f},
                                                        {0.86f, 0.68f}, {0.16f, 0.4f},  {0.38f, 0.4f},
                                                        {0.74f, 0.4f}};

// The check-in report's three fields, sent as the popup goes.
int g_nPopUp = 0;
// Starts as 1 when today's reward is open and 3 when it is not, and becomes 2 once the reward is
// collected.
int g_nClickCheck = 0;
// buildVideoBtn sets this to 1 for a button that can be pressed, 4 when videos are left but none
// is ready, and 5 when none can be had.
int g_nClickVideo = 0;

// A sender that is not a node gives -1, which matches no button code, so ButtonCallback does
// nothing but play the click.
int codeOf(engine::Ref* sender) {
    auto* node = dynamic_cast<engine::Node*>(sender);
    return node ? static_cast<int>(node->userData()) : -1;
}

// The anchor is centred, so callers give the middle of the text, for example (110, 57) on a plate
// of 220 by 114.
engine::Label* boldLabel(const std::string& key, engine::Color3B colour) {
    engine::Label* label = CLanguageManager::createLabel(key);
    label->setAnchorPoint({0.5f, 0.5f});
    label->setColor(colour);
    label->enableBold();
    return label;
}

}  // namespace

dailyEventLayer* dailyEventLayer::create() {
    return engine::createObject<dailyEventLayer>();
}

// Stops observing here as well as in onExit, because init registers callbacks that hold a raw
// pointer to this popup even if it never enters a scene. The counters outlive the popup, so they
// are zeroed after the report for the next one to start clean.
dailyEventLayer::~dailyEventLayer() {
    _stopObserving();
    ReportUtil::ReportQiandao(g_nPopUp, g_nClickCheck, g_nClickVideo);
    g_nPopUp = g_nClickCheck = g_nClickVideo = 0;
}

// Collecting moves the counter on, so a taken day lies one behind it: counter 5 shows day 4, and
// counter 1, just wrapped, shows day 7. Before collecting, the counter is itself the day, and a
// value outside 1 to 7 shows day 1.
int dailyEventLayer::shownDayFor(int state, int counter) {
    if (state == eTodayBonus_Taken) return counter <= 1 || counter > kDays + 1 ? kDays : counter - 1;
    return counter < 1 || counter > kDays ? 1 : counter;
}

// For example, 3725 seconds give "01:02:05". Hours are not wrapped at 24.
std::string dailyEventLayer::countdownText(int seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", seconds / 3600, seconds % 3600 / 60, seconds % 60);
    return text;
}

int dailyEventLayer::videoBonus(int day) {
    return economy::checkInVideoRubies(day);
}

bool dailyEventLayer::init() {
    if (!Layer::init()) return false;
    hGameControl* control = hGameControl::getInstance();
    engine::NotificationCenter& notices = engine::NotificationCenter::instance();
    // The flag records that this observer is registered; _videocallback drops it after paying, and
    // _stopObserving then has nothing left to remove for it.
    notices.addObserver(this, "videocallback", [this](engine::Ref* data) { _videocallback(data); });
    m_bVideoObserved = true;

    const engine::Size win = engine::Director::instance().winSize();
    shell::detail::addVeil(this);

    engine::Sprite* board = engine::Sprite::create("mainmenu/game_img_bottombg_0.png");
    // The size is fixed before it is read back below, since slots and buttons are placed as
    // fractions of it: the first slot, {0.14, 0.68}, lands at (95.2, 469.2).
    board->setContentSize({680, 690});
    board->setPosition(win.width / 2, win.height / 2);
    board->setName("BG");
    addChild(board, 1);
    m_pBoard = board;
    const engine::Size size = board->contentSize();
    engine::Scale9Sprite* inner = createPlate("global/global_9_4.png", {680, 610});
    inner->setAnchorPoint({0, 0});
    inner->setPosition(0, 5);
    board->addChild(inner);
    engine::Label* title = boldLabel("daily_tittle", kTitleSand);
    title->setPosition(340, 650);
    board->addChild(title, 1);

    // Comes before the drawing: _drawDays and buildVideoBtn both read m_nShowDay, and this call
    // may also put an overrun counter back to 1.
    updateDay();
    const int state = control->getTodayBonusState();
    for (int day = 1; day <= kDays; ++day) {
        const engine::Vec2 at{kSlot[day - 1].x * size.width, kSlot[day - 1].y * size.height};
        char file[80];
        std::snprintf(file, sizeof file, "mainmenu/todaybonus/todaybonus_img_get%d.png", day);
        engine::Sprite* picture = engine::Sprite::create(file);
        picture->setPosition(at);
        // The day is the picture's tag, by which _drawDays and doReward find it again. Check marks
        // use 101 to 107, so the two sets do not collide.
        board->addChild(picture, 1, day);
        char key[32];
        std::snprintf(key, sizeof key, "daily_text_day%d", day);
        engine::Label* label = boldLabel(key, kMessageBrown);
        // Measured from the picture's centre, so the label's middle sits 0.15 of the picture's
        // height above its top edge.
        label->setPosition(at.x, at.y + 0.65f * picture->contentSize().height);
        board->addChild(label, 1);
        // What the day gives, in the cell's lower right corner.
        const economy::CheckInReward& reward = economy::checkInReward(day);
        // A day without rubies shows "x1" for its item. A day that gives both would show only the
        // ruby amount.
        engine::Label* amount = engine::Label::createWithSystemFont(
            "x" + std::to_string(reward.rubies ? reward.rubies : 1), "Arial", 24);
        amount->enableBold();
        amount->setColor(kMessageBrown);
        amount->setAnchorPoint({1, 0});
        amount->setPosition(at.x + 0.45f * picture->contentSize().width,
                            at.y - 0.45f * picture->contentSize().height);
        board->addChild(amount, 2);
    }
    _drawDays();

    if (state == eTodayBonus_Available) {
        // A reward already taken leaves the counter at 0, while an unknown state gets 3 from
        // buildOkBtn below.
        g_nPopUp = control->m_bAfterLogin ? 1 : 3;
        g_nClickCheck = 1;
    } else {
        g_nClickCheck = 3;
    }
    buildOkBtn();
    buildVideoBtn(false);

    auto press = [this](engine::Ref* sender) { ButtonCallback(sender); };
    auto imageButton = [&](const char* file, int code, engine::Vec2 at) {
        engine::MenuItemSprite* item = shell::detail::createImageButton(file, code, press);
        item->setPosition(at.x * size.width, at.y * size.height);
        board->addChild(menuAtOrigin({item}), 3);
    };
    imageButton("mainmenu/todaybonus/game_btn_tishi.png", 2, {0.1f, 0.95f});
    imageButton("global/global_btn_x.png", 0, {0.95f, 0.95f});

    // The hint opens right under the "?" that shows it.
    engine::Scale9Sprite* hint = createPlate("mainmenu/todaybonus/game_img_timebg1.png", {400, 120});
    // The anchor is the top left corner, so the bubble hangs down from (34, 619.5) on the 680 by
    // 690 board. It is added at z 4 to cover the buttons at z 3.
    hint->setAnchorPoint({0, 1});
    hint->setPosition(0.05f * size.width, 0.95f * size.height - 36);
    hint->setName(kHintName);
    hint->setVisible(false);
    engine::Label* hintText = boldLabel("daily_text_check_info", kWhite);
    hintText->setPosition(200, 60);
    hint->addChild(hintText);
    board->addChild(hint, 4);

    // The stored state belongs to a server day that has since ended: with 600 seconds remaining at
    // the answer and 610 elapsed, the difference is -10. A remainder of 0 does not count as an
    // ended day.
    const bool dayOver = control->m_nTodayRemain > 0 &&
                         static_cast<float>(control->m_nTodayRemain) - control->m_fTodayElapsed < 0;
    if (state == eTodayBonus_Unknown || dayOver) {
        // Without a network front no answer can come, so nothing covers the popup.
        if (control->accountNetwork()) {
            LoadingLayer::createWithType(1);
            // _afterUpdate cancels this timer, so the offline texts appear only if no answer
            // arrives in time. When it does fire, the cover is removed first and then the buttons
            // are rebuilt.
            scheduleOnce(
                [this](float) {
                    engine::NotificationCenter::instance().postNotification(
                        LoadingLayer::kRemoveNotification);
                    _showNoAnswer();
                },
                kLoadingSeconds, kLoadingTimeOut);
        } else {
            _showNoAnswer();
        }
        control->checkVideoNum(0);
        control->checkTodayBonus();
    }
    notices.addObserver(this, hGameControl::kUpdateQiaodao,
                        [this](engine::Ref* data) { _afterUpdate(data); });
    return true;
}

// Can be repeated at will: it adds only missing marks and removes those that no longer apply, as
// when a new cycle starts at day 1 with the popup still open.
void dailyEventLayer::_drawDays() {
    const int state = hGameControl::getInstance()->getTodayBonusState();
    for (int day = 1; day <= kDays; ++day) {
        engine::Node* picture = m_pBoard->getChildByTag(day);
        if (!picture) continue;
        // With day 4 shown and still open, days 1 to 3 are greyed; once it is taken, day 4 joins
        // them.
        const bool taken = day < m_nShowDay || (day == m_nShowDay && state == eTodayBonus_Taken);
        picture->setColor(taken ? kPressedGrey : kWhite);
        engine::Node* check = m_pBoard->getChildByTag(kCheckTag + day);
        if (taken && !check) {
            engine::Sprite* mark = engine::Sprite::create(kCheckMark);
            mark->setPosition(picture->position());
            m_pBoard->addChild(mark, 2, kCheckTag + day);
        } else if (!taken && check) {
            check->removeFromParent();
        }
    }
}

// A counter above 7 is reset only while today's reward is not taken. In the taken state 8 still
// means that day 7 was collected, which shownDayFor needs to see. The reset is not saved here;
// doReward saves the counter when it next moves.
void dailyEventLayer::updateDay() {
    hGameControl* control = hGameControl::getInstance();
    if (control->getTodayBonusState() != eTodayBonus_Taken && control->m_nTodayBonusCount > kDays)
        control->m_nTodayBonusCount = 1;
    m_nShowDay = shownDayFor(control->getTodayBonusState(), control->m_nTodayBonusCount);
}

// Replaces the left button according to the state: a pressable collect button when the reward is
// open, a grey countdown once it is taken, or a grey loading or offline plate while the state is
// unknown.
void dailyEventLayer::buildOkBtn() {
    hGameControl* control = hGameControl::getInstance();
    m_pBoard->removeChildByName(kOkBtnName);
    // The countdown label is a child of the plate just removed, so its timer and the pointer to it
    // go too; otherwise freshTime could write to a label that no longer exists.
    unschedule(kFreshTime);
    m_pTimeLabel = nullptr;
    const engine::Size board = m_pBoard->contentSize();
    const engine::Vec2 at{0.22f * board.width, 0.15f * board.height};
    const engine::Size size{220, 114};
    const int state = control->getTodayBonusState();
    if (state == eTodayBonus_Available) {
        engine::Node* faces[2] = {createPlate(kPlateImage, size), createPlate(kPlateImage, size)};
        for (engine::Node* face : faces) {
            engine::Label* label = boldLabel("daily_text_get", kWhite);
            label->setPosition(110, 57);
            face->addChild(label);
        }
        // Cascading passes the grey on to the label, so the whole face darkens and not just the
        // plate.
        faces[1]->setCascadeColorEnabled(true);
        faces[1]->setColor(kPressedGrey);
        auto* item = engine::MenuItemSprite::create(faces[0], faces[1],
                                                    [this](engine::Ref* sender) { ButtonCallback(sender); });
        item->setUserData(1);
        item->setPosition(at);
        engine::Menu* menu = menuAtOrigin({item});
        menu->setName(kOkBtnName);
        m_pBoard->addChild(menu, 3);
        return;
    }
    engine::Scale9Sprite* plate = createPlate(kPlateImage, size);
    plate->setCascadeColorEnabled(true);
    plate->setColor(kPressedGrey);
    plate->setPosition(at);
    plate->setName(kOkBtnName);
    m_pBoard->addChild(plate, 3);
    if (state == eTodayBonus_Taken) {
        m_pTimeLabel = engine::Label::createWithSystemFont("", "Arial", 30);
        m_pTimeLabel->setColor(kWhite);
        m_pTimeLabel->enableBold();
        m_pTimeLabel->setPosition(110, 57);
        plate->addChild(m_pTimeLabel);
        // The timer first fires after a second, so this call fills in the text that would be blank
        // until then.
        freshTime(0);
        schedule([this](float dt) { freshTime(dt); }, 1.0f, kFreshTime);
    } else {
        engine::Label* label = boldLabel(m_bNoAnswer ? "daily_text_offline" : "daily_text_loading", kWhite);
        label->setPosition(110, 57);
        plate->addChild(label);
        g_nPopUp = 3;
    }
}

void dailyEventLayer::freshTime(float) {
    if (!m_pTimeLabel) return;
    hGameControl* control = hGameControl::getInstance();
    // Counts three seconds more than the server's remainder, so the new day's state is asked for
    // only after the old day should have ended. With 100 remaining and 40.5 elapsed, 62.5 is cut
    // to 62.
    const int s =
        static_cast<int>(static_cast<float>(control->m_nTodayRemain) - control->m_fTodayElapsed + 3);
    // Past the end the last text stays on the button until an answer rebuilds it.
    if (s <= 0) return;
    m_pTimeLabel->setString(countdownText(s));
    if (s == 1) {
        // The server day is ending: ask for the new day's state.
        control->checkVideoNum(0);
        control->checkTodayBonus();
    }
}

// Replaces the right button: a grey plate when no video is left, a pressable face when one is
// ready, or the same face greyed with a waiting text below it. It depends on m_nShowDay for the
// bonus text.
void dailyEventLayer::buildVideoBtn(bool received) {
    hGameControl* control = hGameControl::getInstance();
    m_pBoard->removeChildByName(kVideoBtnName);
    // The waiting text is a separate child of the board, so removing the button alone would leave
    // it behind.
    m_pBoard->removeChildByName(kWaitName);
    const engine::Size board = m_pBoard->contentSize();
    const engine::Vec2 at{0.7f * board.width, 0.15f * board.height};
    const engine::Size size{320, 114};
    if (received || control->m_nSignVideoNum <= 0) {
        engine::Scale9Sprite* plate = createPlate(kPlateImage, size);
        plate->setCascadeColorEnabled(true);
        plate->setColor(kPressedGrey);
        plate->setPosition(at);
        plate->setName(kVideoBtnName);
        // Without an answer, having no videos left does not mean that the bonus was received, so
        // the plate reads offline instead.
        const bool unknown = m_bNoAnswer && control->getTodayBonusState() == eTodayBonus_Unknown;
        engine::Label* label = boldLabel(unknown ? "daily_text_offline" : "video_text_received", kWhite);
        label->setPosition(160, 57);
        plate->addChild(label);
        m_pBoard->addChild(plate, 3);
        g_nClickVideo = 5;
        return;
    }
    // Builds a new plate on each call, because the normal and the pressed face need nodes of their
    // own.
    auto face = [&] {
        engine::Scale9Sprite* plate = createPlate(kPlateImage, size);
        engine::Sprite* icon = engine::Sprite::create(kVideoIcon);
        icon->setPosition(0.21f * size.width, size.height / 2);
        plate->addChild(icon);
        engine::Sprite* ruby = engine::Sprite::create("game/game_img_ruby.webp");
        ruby->setScale(0.8f);
        ruby->setPosition(0.84f * size.width, size.height / 2);
        plate->addChild(ruby);
        // This only chooses the text. The amount paid comes from economy::checkInVideoRubies
        // through getRubyReward, so the days listed here and the "+20" have to be kept in step
        // with that table.
        const bool doubled = m_nShowDay == 3 || m_nShowDay == 5 || m_nShowDay == 7;
        const std::string text =
            doubled ? CLanguageManager::GetInstance()->getLanguageTextByKey("text_double") : "+20";
        engine::Label* bonus = engine::Label::createWithSystemFont(text, "Arial", 30);
        bonus->enableBold();
        bonus->setColor(kWhite);
        bonus->setPosition(0.55f * size.width, 57);
        plate->addChild(bonus);
        plate->setCascadeColorEnabled(true);
        return plate;
    };
    if (NativeUtil::isVideoOK()) {
        engine::Scale9Sprite* pressed = face();
        pressed->setColor(kPressedGrey);
        auto* item = engine::MenuItemSprite::create(face(), pressed,
                                                    [this](engine::Ref* sender) { ButtonCallback(sender); });
        item->setUserData(3);
        item->setPosition(at);
        engine::Menu* menu = menuAtOrigin({item});
        menu->setName(kVideoBtnName);
        m_pBoard->addChild(menu, 3);
        g_nClickVideo = 1;
        return;
    }
    engine::Scale9Sprite* plate = face();
    plate->setColor(kPressedGrey);
    plate->setPosition(at);
    plate->setName(kVideoBtnName);
    m_pBoard->addChild(plate, 3);
    engine::Label* wait = boldLabel("video_text_video_ready", kMessageBrown);
    wait->setPosition(0.7f * board.width, 0.045f * board.height);
    wait->setName(kWaitName);
    m_pBoard->addChild(wait, 3);
    g_nClickVideo = 4;
}

// Also receives the presses of the reward effect, whose full-window button carries code 4.
void dailyEventLayer::ButtonCallback(engine::Ref* sender) {
    hGameControl* control = hGameControl::getInstance();
    switch (codeOf(sender)) {
        case 1:
            // Once per server day: a second press, or one before the server
            // has answered, finds the state other than 1 and does nothing.
            if (control->getTodayBonusState() == eTodayBonus_Available) {
                // Set before the grant, so that the check above turns away a further press from
                // here on, whatever doReward goes on to do.
                control->setTodayBonusState(eTodayBonus_Taken);
                doReward();
                if (auto* item = dynamic_cast<engine::MenuItem*>(sender)) item->setEnabled(false);
                g_nClickCheck = 2;
                // The button is only disabled here. It turns into the countdown when the answer
                // reaches _afterUpdate or when the player dismisses the effect.
                control->checkTodayBonus();
            }
            break;
        case 2:
            if (engine::Node* hint = m_pBoard->getChildByName(kHintName))
                hint->setVisible(!hint->isVisible());
            break;
        case 3:
            // Asked again at the press, since a video that was ready when the button was built may
            // be gone by now.
            if (NativeUtil::isVideoOK()) {
                NativeUtil::showVideo();
                g_nClickVideo = 3;
            }
            break;
        case 4:
            removeChildByName(kEffectName);
            // Replaces the disabled collect button with whatever the state now calls for, normally
            // the countdown.
            buildOkBtn();
            break;
        case 0:
            // The popup may be destroyed by this, so nothing after the switch uses its members.
            removeFromParent();
            break;
        default:
            break;
    }
    shell::detail::playClick();
}

// Adds the reward to the totals in hGameControl and saves each changed total, not the amount
// added. It does not touch the day counter, which doReward moves.
void dailyEventLayer::_grantDay(int day) {
    hGameControl* control = hGameControl::getInstance();
    auto addItem = [control](int stock, int kind) {
        control->m_aItemNum[stock] += 1;
        control->gameData_Save(kind, control->m_aItemNum[stock]);
    };
    auto addRubies = [control](int rubies) {
        control->addRuby(rubies);
        control->gameData_Save(eSaveKind_Ruby, control->m_nRuby);
    };
    const economy::CheckInReward& reward = economy::checkInReward(day);
    if (reward.rubies) addRubies(reward.rubies);
    // A 0 in items means no item; other values are the stock's index in m_aItemNum.
    if (reward.items[0] && reward.items[1]) {
        // Two stocks at once are saved together.
        for (int stock : reward.items) control->m_aItemNum[stock] += 1;
        control->gameData_Save(eSaveKind_ItemAll, 0);
    } else if (reward.items[0]) {
        // Save kinds of single stocks follow one another from eSaveKind_ItemNum1, so stock 1 uses
        // that kind and stock 3 the one two after it.
        addItem(reward.items[0], eSaveKind_ItemNum1 + reward.items[0] - 1);
    }
}

// Expects the caller to have set the taken state already. Grant and saves come before the
// animation, so closing the popup midway costs the player nothing.
void dailyEventLayer::doReward() {
    hGameControl* control = hGameControl::getInstance();
    _grantDay(m_nShowDay);
    const int day = control->m_nTodayBonusCount;
    // Day 3 moves on to 4 and day 7 wraps to 1. m_nShowDay is left alone, because the animation
    // and the effect still need the day just collected.
    control->m_nTodayBonusCount = day + 1 > kDays ? 1 : day + 1;
    control->gameData_Save(eSaveKind_TodayBonusCount, control->m_nTodayBonusCount);
    control->gameData_Save(eSaveKind_LastTodayBonusDate, 0);
    control->_cacheTodayBonus(day);

    engine::Node* picture = m_pBoard->getChildByTag(m_nShowDay);
    // The reward is already saved at this point; without a picture only the animation and the
    // effect are skipped.
    if (!picture) return;
    picture->setColor(kPressedGrey);
    auto* bar = engine::ProgressTimer::create(engine::Sprite::create(kCheckMark));
    bar->setType(engine::ProgressTimer::Type::Bar);
    // With the midpoint at the left edge and change along x only, the mark is uncovered from left
    // to right.
    bar->setMidpoint({0, 0.5f});
    bar->setBarChangeRate({1, 0});
    bar->setPercentage(0);
    bar->setPosition(picture->position());
    m_pBoard->removeChildByTag(kCheckTag + m_nShowDay);
    // The bar takes the tag of an ordinary check mark, so a _drawDays during the animation finds
    // the day marked and does not lay a second mark over it.
    m_pBoard->addChild(bar, 2, kCheckTag + m_nShowDay);
    // The effect opens half a second after the press: 0.2 s of delay and 0.3 s of filling. The
    // action runs on a child of the board, so it goes when the popup does.
    bar->runAction(
        engine::Sequence::create({engine::DelayTime::create(0.2f), engine::ProgressTo::create(0.3f, 100),
                                  engine::CallFunc::create([this] { showEffect(); })}));
}

void dailyEventLayer::showEffect() {
    // Allows one effect at a time; dismissing it removes this child, after which another can open.
    if (getChildByName(kEffectName)) return;
    const engine::Size win = engine::Director::instance().winSize();
    const engine::Vec2 centre{win.width / 2, win.height / 2};
    auto* effect = engine::Node::create();
    effect->setName(kEffectName);
    addChild(effect, 10);

    // The shade is itself the face of the button and fills the window, so a tap anywhere dismisses
    // the effect.
    auto* shade = engine::LayerColor::create({0, 0, 0, 120}, win.width, win.height);
    auto* item = engine::MenuItemSprite::create(shade, nullptr,
                                                [this](engine::Ref* sender) { ButtonCallback(sender); });
    item->setUserData(4);
    item->setPosition(centre);
    effect->addChild(menuAtOrigin({item}));

    RewardLayer::addGlow(effect, centre);
    engine::Random& random = engine::Random::instance();
    for (int i = 0; i < 5; ++i) {
        engine::Sprite* sparkle = engine::Sprite::create(RewardLayer::kSparkleImage);
        sparkle->setPosition(centre.x + random.range(-100.0f, 100.0f),
                             centre.y + random.range(-100.0f, 100.0f));
        sparkle->setScale(random.range(0.5f, 1.0f));
        // The second scaling undoes the first, so a sparkle pulses about its own size: scale 0.8
        // with factor 0.5 shrinks to 0.4 and returns to 0.8. Without the inverse, each round would
        // shrink or enlarge it further.
        const float factor = random.range(0.5f, 1.2f);
        sparkle->runAction(engine::RepeatForever::create(engine::Sequence::create(
            {engine::ScaleBy::create(2.0f, factor), engine::ScaleBy::create(2.0f, 1.0f / factor)})));
        effect->addChild(sparkle);
    }
    char file[80];
    // Not the board's picture: day 3 uses "get03" here and "get3" in init, so both files must
    // exist for each day.
    std::snprintf(file, sizeof file, "mainmenu/todaybonus/todaybonus_img_get0%d.png", m_nShowDay);
    engine::Sprite* picture = engine::Sprite::create(file);
    picture->setPosition(centre);
    effect->addChild(picture);
}

void dailyEventLayer::_videocallback(engine::Ref* data) {
    auto* boxed = dynamic_cast<engine::BoxedValue*>(data);
    const int result = boxed ? boxed->value().asInt() : 0;
    hGameControl* control = hGameControl::getInstance();
    if (result == kVideoWatched) {
        // Paid once: later answers are not listened to.
        engine::NotificationCenter::instance().removeObserver(this, "videocallback");
        m_bVideoObserved = false;
        const int reward = getRubyReward();
        control->addRuby(reward);
        control->gameData_Save(eSaveKind_Ruby, control->m_nRuby);
        control->_cacheRuby(reward);
        // Cleared before the rebuild at the end of this method, so the button comes back as the
        // grey plate and cannot start another video.
        control->m_nSignVideoNum = 0;
        control->checkVideoNum(2);
        g_nClickVideo = 2;
        // Captures only the amount and not the popup, so the callback relies on none of its
        // members.
        scheduleOnce([reward](float) { RewardLayer::createWithRubys(reward); }, 0.2f,
                     "dailyEventLayer::reward");
    } else if (result == kVideoNotReady) {
        g_nClickVideo = control->m_nSignVideoNum > 0 ? 3 : 2;
    }
    buildVideoBtn(false);
}

void dailyEventLayer::_showNoAnswer() {
    // When only the server day had run out, the old state is still known and the buttons keep
    // showing it.
    if (hGameControl::getInstance()->getTodayBonusState() != eTodayBonus_Unknown) return;
    m_bNoAnswer = true;
    buildOkBtn();
    buildVideoBtn(false);
}

void dailyEventLayer::_afterUpdate(engine::Ref*) {
    // Cancelled first, so the timeout cannot fire later and remove a loading cover that something
    // else has put up.
    unschedule(kLoadingTimeOut);
    engine::NotificationCenter::instance().postNotification(LoadingLayer::kRemoveNotification);
    // An answer that failed leaves the state unknown.
    m_bNoAnswer = hGameControl::getInstance()->getTodayBonusState() == eTodayBonus_Unknown;
    // Has to precede the redraw: the answer may have changed the state, and with it the day that
    // the marks and the bonus text are based on.
    updateDay();
    // The server day may have turned while the popup was open.
    _drawDays();
    buildOkBtn();
    buildVideoBtn(false);
}

// Can be called twice, as happens when onExit is followed by the destructor.
void dailyEventLayer::_stopObserving() {
    engine::NotificationCenter& notices = engine::NotificationCenter::instance();
    if (m_bVideoObserved) notices.removeObserver(this, "videocallback");
    m_bVideoObserved = false;
    notices.removeObserver(this, hGameControl::kUpdateQiaodao);
}

// Observers are registered in init only, so a popup that has left the scene no longer reacts to
// server or video answers.
void dailyEventLayer::onExit() {
    _stopObserving();
    Layer::onExit();
}
