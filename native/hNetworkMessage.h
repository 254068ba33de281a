// hNetworkMessage: the hub between the game and its host. Outgoing, it sends
// the generic integer messages, texts, toasts, saved-game slot calls and the
// local reminders to the installed NativeHost (NativeUtil::host()). Incoming,
// it takes what the host reports (purchase results, price lists, videos,
// game-service events, versus messages) and turns it into field changes,
// notifications, toasts and the versus queue that the game scene reads.
//
// One instance for the whole run, built and initialised by the first
// getInstance(). It is a scene-graph node that is never added to a scene;
// its initialisation marks it running so that its timers work, and makes it
// the record files' saved-game host. Main thread
// only: the host must call in on the thread that runs the frames.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "engine/Node.h"
#include "engine/Ref.h"
#include "native/MessageStack.h"
#include "native/MultiPlayerInfo.h"
#include "progress/RecordStore.h"

namespace engine {
class Scene;
}

class hNetworkMessage : public engine::Node, public SavedGameHost {
  public:
    static hNetworkMessage* getInstance();
    // Drops the hub (the quit dialog, tests); the next getInstance() builds a
    // fresh one.
    static void destroyInstance();

    // What the hub needs of the screens above it (the game scene, the
    // invitation notice). The application fills them in at start-up; an
    // empty one stands for "no game scene" and does nothing.
    struct Hooks {
        std::function<bool()> gameSceneExists;
        // GameUI::isPlayGame of the game scene.
        std::function<bool()> isPlayGame;
        // The game scene's order (12 is game over).
        std::function<int()> gameOrder;
        // GameUI::setGamePause of the game scene.
        std::function<void()> pauseGame;
        std::function<void()> resetShopRuby;
        std::function<void(int type)> refreshItemByType;
        // The invitation notice (notice type 1, built-in message 11).
        std::function<engine::Node*()> createInviteNotice;
    };
    static Hooks& hooks();

    bool init() override;
    std::string typeName() const override { return "hNetworkMessage"; }

    // --- outgoing ---
    // The generic integer message (code, a, b); the short form sends b = 0.
    void JniMessage(int code, int a) { JniMessage(code, a, 0); }
    void JniMessage(int code, int a, int b);
    // A text message (code 53 carries the user id).
    void sendStringMessage(int code, const std::string& text);
    // A short toast by the host; cut to 127 bytes on a character boundary.
    void setToastMsg(const std::string& text);
    // Only while the saved-game service is on; the name is cut to 255 bytes,
    // a path longer than that is not sent at all. The host copies the file into its slot, or the slot into
    // the file.
    void savedGame_SaveInfo(int kind, const std::string& name, const std::string& path) override;
    void savedGame_LoadInfo(int kind, const std::string& name, const std::string& path);
    void openEmail();
    // Withdraws the reminders 10000..10009.
    void cancelNotification();
    // Schedules the five pairs of reminders, counted from now.
    void setNotify();
    // Achievement steps reached by `value` (type 0 only), each sent once.
    void setAchievementRecode(int type, int value);
    // Leaderboards 0 total stars, 1 best classic score, 2 versus wins.
    void setLeaderBoardRecode(int list, int score);
    // A new random 10..100 as the own versus stage choice, sent with 23.
    void sendStageSelect();
    // The own block layout is never sent.
    void sendBlockPos() {}

    // --- incoming (the host's native methods land here) ---
    // Byte 0 a letter, byte 1 its argument. 'u' (no match came of the
    // request) takes kNoServer when no game server or relay answered it,
    // kNoOpponent when nobody was paired with the player within the wait.
    void RiceiveGooglePlayMsg(char letter, int argument);
    static constexpr int kNoServer = 1;
    static constexpr int kNoOpponent = 2;
    void ReceiveIntMessage(int code, int a, int b);
    // The store's signed receipt of the purchase whose result (message 122)
    // follows; the purchase's cached operation carries it to the server.
    void ReceivePurchaseReceipt(const std::string& receipt);
    void ReceiveVideoMsg(int result);
    void RiceiveInappList(const std::string& text);
    void RiceiveAchievementList(const std::string& text);
    void RiceiveEnemyName(const std::string& name);
    void setEnemyNation(const std::string& nation);
    void setMeNation(const std::string& nation);
    void RiceiveEnemyBlockPos(const std::string& list);
    // Versus messages 200..211.
    void ReceiveMessageHandler(int message, int value = 0);

    void tempSendMessage(float dt);
    void invitePopupCallback(float dt);

    // Texts cut to at most `maxBytes` without splitting a UTF-8 character.
    static std::string cutUtf8(const std::string& text, std::size_t maxBytes);

    static constexpr int kProductCount = 11;
    // The purchase result (message 122) of a purchase the player cancelled
    // in the store's own dialog; 0 is success, any other value a failure.
    static constexpr int kPurchaseCancelled = 2;
    // The message asking the host for a quick versus match (the main
    // menu's entry); the host's match messages follow once it has one.
    static constexpr int kHostQuickMatch = 65;
    static constexpr int kInviteNoticeTag = 1212;
    static constexpr int kToastBytes = 127;
    static constexpr int kSlotTextBytes = 255;

    // --- fields ---
    std::vector<engine::Ptr<MessageStack>> m_aMessageStack;
    std::vector<int> m_aEnemyBlockPos;
    bool m_bEnemyInfoDone = false;
    int m_nCountryCode = 0;
    int m_nLanguageCode = 0;
    bool m_bSavedGameOn = false;
    // Set when the host announces a started versus match; the main menu
    // clears it when it switches to the match.
    bool m_bMultiReady = false;
    engine::Ptr<MultiPlayerInfo> m_pMeInfo;
    engine::Ptr<MultiPlayerInfo> m_pEnemyInfo;
    int m_nStageSelect = 0;
    int m_nEnemyStageSelect = 0;
    bool m_bInappListOk = false;
    std::array<std::string, kProductCount> m_sProductPrice;
    // Rubies of product type t at index t + 1.
    std::array<int, 12> m_pRubyTable{};
    struct PackageContents {
        int ruby, item1, item2;
    };
    // Item packages 1 and 2.
    std::array<PackageContents, 2> m_pPackageTable{};

    hNetworkMessage() = default;

  protected:
    ~hNetworkMessage() override;

  private:
    bool slotPathFits(const std::string& path) const;
    void queueMessage(int kind, int value = 0);
    // Adds and saves the rubies and caches "/ruby" with the receipt, if any.
    void addRubies(int amount, const std::string& receipt = {});
    void purchaseResult(int type, bool success, bool cancelled);
    std::string m_sPurchaseReceipt;
    void toastNationWord(int word);
};
