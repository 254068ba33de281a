/*
 * Relays messages between the game and its host through one hub created on first use. Outgoing
 * calls go to the installed NativeHost, with texts cut and over-long paths refused first. Incoming
 * versus messages, whether they arrive as a letter, integers or text, mostly end in
 * ReceiveMessageHandler, which runs the opening handshake or queues entries in m_aMessageStack for
 * the game scene. Purchase results change the rubies and items in hGameControl before listeners
 * are notified. The hub reaches the game scene through the Hooks callbacks, which are tested
 * before use because they may be unset.
 */
#include "native/hNetworkMessage.h"

#include <charconv>
#include <cstdint>
#include <utility>

#include "base/Economy.h"
#include "base/Numbers.h"
#include "engine/Director.h"
#include "engine/Log.h"
#include "engine/NotificationCenter.h"
#include "engine/Random.h"
#include "engine/Value.h"
#include "i18n/CLanguageManager.h"
#include "i18n/NationWord.h"
#include "native/NativeHost.h"
#include "native/NativeUtil.h"
#include "progress/hGameControl.h"

namespace {

// Null until getInstance is first called, and null again from the start of destroyInstance.
hNetworkMessage* s_instance = nullptr;

// Host message codes sent by the hub itself.
constexpr int kSendEnemyNameSeen = 21;
constexpr int kSendMeInfo = 22;
constexpr int kSendStageSelect = 23;
constexpr int kSendAchievement = 78;
// Indexed by the list number: list 0 sends code 73, list 1 sends 74 and list 2 sends 75.
constexpr int kLeaderboardCodes[] = {73, 74, 75};

// The pairs take ids 10000 to 10009: even ids carry the provocation texts, odd ids the "five"
// texts. setNotify and cancelNotification both rely on this layout.
constexpr int kFirstReminderId = 10000;
constexpr int kReminderPairs = 5;
constexpr std::int64_t kReminderStepMillis = 259200000;  // three days
constexpr std::int64_t kReminderDayMillis = 86400000;

// The position in this table is both the number sent with code 78 and the index into
// m_aAchievement, so reordering or inserting values changes what the host and the flags refer to.
constexpr int kAchievementThresholds[] = {10, 100, 500, 1000, 1500};

// Timers are found by these keys; message 201 needs the same handshake key to stop the repeats
// that message 200 started.
const char* kHandshakeKey = "tempSendMessage";
const char* kInviteKey = "invitePopupCallback";

// Returns at least one piece, so callers may use back() on the result. Empty pieces are kept:
// "a||b" gives "a", "" and "b", a trailing separator gives an empty last piece, and empty text
// gives one empty piece.
std::vector<std::string> splitAt(const std::string& text, char separator) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find(separator, start);
        pieces.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) return pieces;
        start = end + 1;
    }
}

const std::string& text(const char* key) {
    return CLanguageManager::GetInstance()->getLanguageTextByKey(key);
}

// Notifications carry an engine::Ref pointer, so plain values are wrapped before they are posted.
engine::Ref* boxed(engine::Value value) {
    return engine::BoxedValue::create(std::move(value));
}

}  // namespace

// The pointer is stored before init runs, so code called from init that asks for the hub gets this
// object instead of creating a second one.
hNetworkMessage* hNetworkMessage::getInstance() {
    if (!s_instance) {
        s_instance = new hNetworkMessage();
        s_instance->init();
    }
    return s_instance;
}

// Withdraws the hub as saved-game host only if it is still the one registered, so a host set later
// stays in place. Timers are removed before the release because their callbacks capture the hub's
// pointer.
void hNetworkMessage::destroyInstance() {
    if (!s_instance) return;
    hNetworkMessage* hub = s_instance;
    s_instance = nullptr;
    if (hGameControl::getInstance()->savedGameHost() == hub)
        hGameControl::getInstance()->setSavedGameHost(nullptr);
    hub->unscheduleAllCallbacks();
    hub->onExit();
    hub->release();
}

// Kept apart from the hub object, so the callbacks can be set before the hub exists and survive
// destroyInstance.
hNetworkMessage::Hooks& hNetworkMessage::hooks() {
    static Hooks hooks;
    return hooks;
}

hNetworkMessage::~hNetworkMessage() = default;

bool hNetworkMessage::init() {
    if (!Node::init()) return false;
    // Never added to a scene, yet its timers must run.
    onEnter();
    m_nCountryCode = 0;
    m_nLanguageCode = 0;
    m_bSavedGameOn = false;
    m_bMultiReady = false;
    m_aMessageStack.clear();
    m_aEnemyBlockPos.clear();
    // Row 1 is the reward video, rows 2 … 9 the ruby packs, 10 and 11 the
    // packages' rubies.
    m_pRubyTable[1] = economy::kShopVideoRubies;
    // Product n is stored in row n + 1, because row 1 belongs to the video: product 1 goes to row
    // 2. purchaseResult reads the table with the same shift.
    for (int product = 1; product < economy::kFirstPackageProduct; ++product)
        m_pRubyTable[static_cast<std::size_t>(product + 1)] = economy::rubyPackRubies(product);
    for (std::size_t i = 0; i < m_pPackageTable.size(); ++i) {
        const economy::Package& package = economy::kPackages[i];
        m_pPackageTable[i] = PackageContents{package.rubies, package.item1, package.item2};
        m_pRubyTable[10 + i] = package.rubies;
    }
    // Until a price list arrives, each slot shows the localized buy text in place of a price.
    for (std::string& price : m_sProductPrice) price = text("text_buy");
    m_pMeInfo = MultiPlayerInfo::create();
    m_pMeInfo->m_pName = "Me";
    m_pMeInfo->m_pNation = "kr";
    // Copied once here; the handshake sends this copy, so a later change of m_nMultiWinCount must
    // be written to m_pMeInfo as well.
    m_pMeInfo->m_nWinCount = hGameControl::getInstance()->m_nMultiWinCount;
    m_pEnemyInfo = MultiPlayerInfo::create();
    m_pEnemyInfo->m_pName = "Player0000";
    m_pEnemyInfo->m_pNation = "kr";
    hGameControl::getInstance()->setSavedGameHost(this);
    return true;
}

// The limit counts bytes, not characters. With a limit of 4, "abcé" has 5 bytes and the byte at
// index 4 is the second half of "é", so the cut moves back to 3 and "abc" is returned.
std::string hNetworkMessage::cutUtf8(const std::string& text, std::size_t maxBytes) {
    if (text.size() <= maxBytes) return text;
    std::size_t cut = maxBytes;
    // Back off over continuation bytes so that no character is split.
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    return text.substr(0, cut);
}

// ---- outgoing ----

void hNetworkMessage::JniMessage(int code, int a, int b) {
    NativeUtil::host().doJniMessage(code, a, b);
}

void hNetworkMessage::sendStringMessage(int code, const std::string& text) {
    NativeUtil::host().doStringMessage(code, text);
}

void hNetworkMessage::setToastMsg(const std::string& text) {
    NativeUtil::host().doMsgToast(cutUtf8(text, kToastBytes));
}

// A path is never cut: a cut one names another file, which the host would
// overwrite or read in place of the record. Such a call is dropped instead.
bool hNetworkMessage::slotPathFits(const std::string& path) const {
    if (path.size() <= static_cast<std::size_t>(kSlotTextBytes)) return true;
    engine::logf("[kyx] saved-game path longer than %d bytes not handed to the host: %s", kSlotTextBytes,
                 path.c_str());
    return false;
}

void hNetworkMessage::savedGame_SaveInfo(int kind, const std::string& name, const std::string& path) {
    // Dropped silently until the host has switched saved games on with letter 'p'. The name may be
    // shortened, the path may not.
    if (!m_bSavedGameOn || !slotPathFits(path)) return;
    NativeUtil::host().doSaveGame_SaveInfo(kind, cutUtf8(name, kSlotTextBytes), path);
}

void hNetworkMessage::savedGame_LoadInfo(int kind, const std::string& name, const std::string& path) {
    if (!m_bSavedGameOn || !slotPathFits(path)) return;
    NativeUtil::host().doSaveGame_LoadInfo(kind, cutUtf8(name, kSlotTextBytes), path);
}

void hNetworkMessage::openEmail() {
    NativeUtil::host().doEmail();
}

void hNetworkMessage::cancelNotification() {
    NativeUtil::host().beginNotifications();
    // Covers both ids of each pair, 10000 to 10009, whether or not they were scheduled.
    for (int id = kFirstReminderId; id < kFirstReminderId + 2 * kReminderPairs; ++id) {
        NativeUtil::cancelNotification(id);
    }
    NativeUtil::host().endNotifications();
}

void hNetworkMessage::setNotify() {
    // The reminder texts come from their own stream, seeded from the game's,
    // so that scheduling them at launch leaves the game's draws untouched.
    engine::Random pick(engine::Random::instance().seedValue() ^ 0x5eed'0000'0001ULL);
    CLanguageManager* language = CLanguageManager::GetInstance();
    const std::string title = language->getLanguageTextByKey("game_name");
    NativeUtil::host().beginNotifications();
    for (int k = 0; k < kReminderPairs; ++k) {
        // Pair k falls due after 3 * (k + 1) days, and its provocation text one day later. For k =
        // 0 id 10001 comes after 3 days and id 10000 after 4; for k = 4 they come after 15 and 16
        // days.
        const std::int64_t delay = kReminderStepMillis * (k + 1);
        const std::string provocation = "text_push_provocation" + std::to_string(pick.range(1, 3));
        NativeUtil::setNotify(kFirstReminderId + 2 * k, title, language->getLanguageTextByKey(provocation),
                              delay + kReminderDayMillis, 0);
        const std::string five = "text_push_five" + std::to_string(pick.range(1, 3));
        NativeUtil::setNotify(kFirstReminderId + 1 + 2 * k, title, language->getLanguageTextByKey(five),
                              delay, 0);
    }
    NativeUtil::host().endNotifications();
}

void hNetworkMessage::setAchievementRecode(int type, int value) {
    // Only type 0 has achievements, and 10 is the lowest threshold, so smaller values can reach no
    // step.
    if (type != 0 || value < 10) return;
    std::vector<bool>& done = hGameControl::getInstance()->m_aAchievement;
    for (int step = 0; step < static_cast<int>(std::size(kAchievementThresholds)); ++step) {
        if (value < kAchievementThresholds[step]) break;
        // Skips steps already reported and steps for which no flag exists. With a value of 120 and
        // no flags set yet, steps 0 and 1 are sent and the loop stops at 500.
        if (step >= static_cast<int>(done.size()) || done[step]) continue;
        JniMessage(kSendAchievement, step);
        done[step] = true;
    }
}

void hNetworkMessage::setLeaderBoardRecode(int list, int score) {
    if (list < 0 || list >= static_cast<int>(std::size(kLeaderboardCodes))) return;
    JniMessage(kLeaderboardCodes[list], score);
}

void hNetworkMessage::sendStageSelect() {
    // The number is kept as well as sent, so that it can be set beside the opponent's, which
    // message 68 stores in m_nEnemyStageSelect.
    m_nStageSelect = engine::Random::instance().range(10, 100);
    JniMessage(kSendStageSelect, m_nStageSelect);
}

// ---- incoming ----

void hNetworkMessage::RiceiveGooglePlayMsg(char letter, int argument) {
    hGameControl* control = hGameControl::getInstance();
    const bool versus = control->m_nGameMode == eGameMode_Versus;
    switch (letter) {
        case 'e':
            ReceiveMessageHandler(204);
            break;
        case 'g':
            ReceiveMessageHandler(207);
            break;
        case 'h':
            ReceiveMessageHandler(208);
            break;
        case 'i':
            ReceiveMessageHandler(210);
            break;
        case 'j':
        case 'k':
            // The queue is emptied in any game mode, but only a versus game is told that the
            // opponent left.
            m_aMessageStack.clear();
            if (versus) ReceiveMessageHandler(209);
            break;
        case 'n':
            // Invitations are ignored during a versus game. Otherwise the notice is put off by 0.1
            // seconds, and invitePopupCallback checks the scene again when it runs.
            if (!versus) {
                onEnter();
                scheduleOnce([this](float dt) { invitePopupCallback(dt); }, 0.1f, kInviteKey);
            }
            break;
        case 'o':
            control->gameData_Save(eSaveKind_Agree, 1);
            break;
        case 'p':
            // Must be set before the load below, since savedGame_LoadInfo does nothing while it is
            // false. The load is asked for only outside a game and while m_bSavedGame is not set.
            m_bSavedGameOn = argument != 0;
            if (m_bSavedGameOn && control->m_nGameMode == eGameMode_None && !control->m_bSavedGame) {
                savedGame_LoadInfo(eSavedGame_GameInfo, "SavedGame_GameInfo",
                                   control->m_sWritablePath + "savedGameData");
            }
            break;
        case 'r':
            if ((argument == 1 || argument == 4) && !control->m_bSavedGame) {
                savedGame_LoadInfo(eSavedGame_StageInfo, "SavedGame_StageInfo",
                                   control->m_sWritablePath + "mapcleardata");
            }
            // Runs for any argument; only the stage record's load above depends on it.
            control->savedGame_Save(true);
            break;
        case 't':
            if (engine::Scene* scene = engine::Director::instance().runningScene()) {
                if (scene->getChildByTag(kInviteNoticeTag)) scene->removeChildByTag(kInviteNoticeTag);
            }
            break;
        case 'u':
            if (versus) {
                m_aMessageStack.clear();
                // The versus screen tells a server that never answered and
                // an opponent who never came apart from one who went.
                queueMessage(211, argument == kNoServer || argument == kNoOpponent ? argument : 0);
            }
            break;
        case 'y':
            m_bMultiReady = true;
            break;
        default:
            break;
    }
}

void hNetworkMessage::ReceiveIntMessage(int code, int a, int b) {
    // Only the low byte of the code counts: 323 is handled as 67.
    switch (static_cast<unsigned char>(code)) {
        case 67:
            // The opponent's figures are stored first; message 202 then answers with this player's
            // stage number.
            m_pEnemyInfo->m_nWinCount = a;
            m_pEnemyInfo->m_nExtraInfo = b;
            ReceiveMessageHandler(202);
            break;
        case 68:
            m_nEnemyStageSelect = a;
            ReceiveMessageHandler(203);
            break;
        case 70:
            ReceiveMessageHandler(206, a);
            break;
        case 118: {
            // A purchase's result: the receipt the store handed over before
            // it is its proof for the server, which grants no purchase
            // without one.
            const std::string receipt = std::exchange(m_sPurchaseReceipt, {});
            // Here a is the number of rubies itself, not a product index, and -1 reports failure.
            // The receipt has already been taken by then, so a failed purchase cannot leave it for
            // the next one.
            if (a == -1) {
                setToastMsg("FAIL");
            } else {
                setToastMsg("SUCCESS");
                addRubies(a, receipt);
            }
            break;
        }
        case 119:
            addRubies(20);
            break;
        case 122:
            // Here a is the product index; b is 0 on success, and kPurchaseCancelled is told apart
            // from other failures.
            purchaseResult(a, b == 0, b == kPurchaseCancelled);
            break;
        default:
            break;
    }
}

// The new total is saved, while _cacheRuby receives only the amount added, together with the
// receipt.
void hNetworkMessage::addRubies(int amount, const std::string& receipt) {
    hGameControl* control = hGameControl::getInstance();
    control->m_nRuby += amount;
    control->gameData_Save(eSaveKind_Ruby, control->m_nRuby);
    control->_cacheRuby(amount, receipt);
}

void hNetworkMessage::ReceivePurchaseReceipt(const std::string& receipt) {
    m_sPurchaseReceipt = receipt;
}

void hNetworkMessage::purchaseResult(int type, bool success, bool cancelled) {
    hGameControl* control = hGameControl::getInstance();
    // A receipt belongs to the one result that follows it.
    const std::string receipt = std::move(m_sPurchaseReceipt);
    // A moved-from string has an unspecified value, so it is cleared explicitly to keep an old
    // receipt from reaching the next purchase.
    m_sPurchaseReceipt.clear();
    const Hooks& hook = hooks();
    const bool inGame = hook.gameSceneExists && hook.gameSceneExists();
    if (success && type >= 1 && type <= 8) {
        // Product 3 reads row 4, matching the shift used when init filled the table.
        const int amount = m_pRubyTable[type + 1];
        control->m_nRuby += amount;
        control->gameData_Save(eSaveKind_Ruby, control->m_nRuby);
        control->_cacheRuby(amount, receipt);
        setToastMsg(text("text_buy_success"));
        if (inGame && hook.resetShopRuby) hook.resetShopRuby();
    } else if (success && (type == 9 || type == 10)) {
        // Products 9 and 10 use package entries 0 and 1, while _cacheBuyPackage below is given 1
        // and 2.
        const PackageContents& package = m_pPackageTable[type - 9];
        control->m_nRuby += package.ruby;
        control->m_aItemNum[1] += package.item1;
        control->m_aItemNum[2] += package.item2;
        control->gameData_Save(eSaveKind_ItemAll, 0);
        control->_cacheBuyPackage(type - 8, receipt);
        setToastMsg(text("text_buy_success"));
        if (inGame) {
            if (hook.refreshItemByType) {
                hook.refreshItemByType(11);
                hook.refreshItemByType(12);
            }
            if (hook.resetShopRuby) hook.resetShopRuby();
        }
    }
    // Posted for failures and unknown products too, so a waiting listener gets its answer. It
    // comes after the grant, so listeners read the new balance.
    engine::ValueMap result;
    result["result"] = success;
    result["kind"] = type;
    result["cancelled"] = cancelled;
    engine::NotificationCenter::instance().postNotification("afterPurchase", boxed(std::move(result)));
}

// Only passes the outcome on; no rubies are granted here.
void hNetworkMessage::ReceiveVideoMsg(int result) {
    engine::logDebug("!!!!!!!!!--   %d-", result);
    engine::NotificationCenter::instance().postNotification("videocallback", boxed(result));
}

void hNetworkMessage::RiceiveInappList(const std::string& list) {
    // A failed request leaves the earlier prices as they were and is reported to listeners as -1.
    if (list == "-1") {
        engine::NotificationCenter::instance().postNotification("afterPullInAppInfo", boxed(-1));
        return;
    }
    const std::vector<std::string> pieces = splitAt(list, '|');
    // Prices are matched by position. A shorter list leaves the remaining slots unchanged, while
    // an empty piece overwrites its slot with empty text.
    for (std::size_t i = 0; i < pieces.size() && i < m_sProductPrice.size(); ++i)
        m_sProductPrice[i] = pieces[i];
    if (pieces.size() > m_sProductPrice.size()) {
        engine::logf("[kyx] price list of %zu pieces: the first %zu kept", pieces.size(),
                     m_sProductPrice.size());
    }
    // The last piece alone decides: "a|b" reports 1 and "a|b|" reports 0, though the pieces are
    // stored in both cases.
    m_bInappListOk = !pieces.back().empty();
    engine::NotificationCenter::instance().postNotification("afterPullInAppInfo",
                                                            boxed(m_bInappListOk ? 1 : 0));
}

void hNetworkMessage::RiceiveAchievementList(const std::string& list) {
    if (list.empty()) return;
    std::vector<bool>& done = hGameControl::getInstance()->m_aAchievement;
    done.clear();
    // A piece of 0 means already achieved, so "0|1|0" becomes true, false, true. The number of
    // pieces also limits which steps setAchievementRecode can send.
    for (const std::string& piece : splitAt(list, '|')) done.push_back(engine::Value(piece).asInt() == 0);
}

void hNetworkMessage::RiceiveEnemyName(const std::string& name) {
    m_pEnemyInfo->m_pName = name;
    ReceiveMessageHandler(200);
}

void hNetworkMessage::setEnemyNation(const std::string& nation) {
    m_pEnemyInfo->m_pNation = nation;
    ReceiveMessageHandler(201);
}

void hNetworkMessage::setMeNation(const std::string& nation) {
    m_pMeInfo->m_pNation = nation;
}

void hNetworkMessage::RiceiveEnemyBlockPos(const std::string& list) {
    std::vector<int> positions;
    int refused = 0;
    // A bad piece is left out without stopping the rest: "3,x,7" keeps 3 and 7. An empty list
    // still yields one empty piece, which is why the log below excludes that case.
    for (const std::string& piece : splitAt(list, ',')) {
        int value = 0;
        if (!base::parseNumber(piece, value)) {
            ++refused;
            continue;
        }
        positions.push_back(value);
    }
    if (refused > 0 && !list.empty()) {
        engine::logf("[kyx] opponent block list: %d pieces that are not integers left out", refused);
    }
    // Replaced before 205 is queued, so the positions are in place when the game scene takes that
    // message.
    m_aEnemyBlockPos = std::move(positions);
    ReceiveMessageHandler(205);
}

void hNetworkMessage::queueMessage(int kind, int value) {
    m_aMessageStack.emplace_back(MessageStack::createWithStack(kind, value));
}

void hNetworkMessage::toastNationWord(int word) {
    if (const char* message = getNationWordText(word, m_nLanguageCode)) setToastMsg(message);
}

void hNetworkMessage::ReceiveMessageHandler(int message, int value) {
    const Hooks& hook = hooks();
    // An unset hook counts as not playing.
    const bool playing = hook.isPlayGame && hook.isPlayGame();
    switch (message) {
        case 200:
            // A new opponent name restarts the handshake. Code 21 goes out at once and is then
            // repeated every 2 seconds, for a limited number of times, until 201 stops it.
            m_bEnemyInfoDone = false;
            JniMessage(kSendEnemyNameSeen, 0);
            onEnter();
            schedule([this](float dt) { tempSendMessage(dt); }, 2.0f, 10, 2.0f, kHandshakeKey);
            break;
        case 201:
            // The flag lets this player's info go out once per handshake; a repeated 201 sends
            // nothing.
            if (!m_bEnemyInfoDone) {
                m_bEnemyInfoDone = true;
                unschedule(kHandshakeKey);
                JniMessage(kSendMeInfo, m_pMeInfo->m_nWinCount, m_pMeInfo->m_nExtraInfo);
            }
            break;
        case 202:
            sendStageSelect();
            break;
        case 203: {
            if (m_aMessageStack.empty()) {
                queueMessage(203);
                break;
            }
            // Places 203 directly before the first 204, so the scene takes it first: 206, 204
            // becomes 206, 203, 204. The loop ends right after the insertion because that may
            // invalidate the iterator.
            for (auto it = m_aMessageStack.begin(); it != m_aMessageStack.end(); ++it) {
                if ((*it)->m_nMsgKind == 204) {
                    m_aMessageStack.emplace(it, MessageStack::createWithStack(203, 0));
                    break;
                }
            }
            break;
        }
        case 204:
        case 205:
            queueMessage(message);
            break;
        case 206:
            queueMessage(206, value);
            break;
        case 207:
            // A finish counts only in a running versus game. A queue of 203, 206, 205 becomes 206,
            // 207.
            if (hGameControl::getInstance()->m_nGameMode == eGameMode_Versus && playing) {
                // The finisher sends its last count just before the finish:
                // the result needs it, so the scores stay queued before 207.
                std::erase_if(m_aMessageStack,
                              [](const auto& entry) { return !entry || entry->m_nMsgKind != 206; });
                queueMessage(207);
            }
            break;
        case 209:
            m_aMessageStack.clear();
            // The scene gets 209 if the opponent left during play and 211 otherwise; the toast is
            // shown in both cases.
            queueMessage(playing ? 209 : 211);
            toastNationWord(nationWord_enemyExitVersus);
            break;
        case 210:
            if (hook.gameOrder && hook.gameSceneExists && hook.gameSceneExists() && hook.gameOrder() == 12) {
                toastNationWord(nationWord_rematch);
            }
            break;
        default:
            break;
    }
}

void hNetworkMessage::tempSendMessage(float) {
    JniMessage(kSendEnemyNameSeen, 0);
}

void hNetworkMessage::invitePopupCallback(float) {
    const Hooks& hook = hooks();
    // The scene may have changed since the invitation was scheduled, so everything is checked
    // again here.
    if (!hook.gameSceneExists || !hook.gameSceneExists() || !hook.createInviteNotice) return;
    engine::Scene* scene = engine::Director::instance().runningScene();
    if (!scene) return;
    engine::Node* notice = hook.createInviteNotice();
    // Checked before the pause, so a notice that could not be created does not leave the game
    // paused.
    if (!notice) return;
    if (hook.isPlayGame && hook.isPlayGame() && hook.pauseGame) hook.pauseGame();
    // Removing an earlier notice first keeps a second invitation from stacking on it; letter 't'
    // removes the notice by the same tag.
    scene->removeChildByTag(kInviteNoticeTag);
    scene->addChild(notice, 1000, kInviteNoticeTag);
}
