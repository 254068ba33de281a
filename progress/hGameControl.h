// hGameControl: the player's progress and the state of the current run that
// lives outside the game scene: mode and stage, stage results, balls, items,
// rubies, best scores, the review and returning-player counters, check-in and
// video state, and the account identity. Every screen reads and writes the
// public fields directly; a caller that changes a saved field saves it itself.
//
// One object for the whole process, created by the first getInstance() and
// owned by nobody. It is a scene-graph node that is never added to a scene;
// init() marks it running so that its timers and actions work anyway. Main
// thread only.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/Geometry.h"
#include "engine/Node.h"
#include "engine/Value.h"
#include "progress/AccountNetwork.h"
#include "progress/BallKinds.h"
#include "progress/MapCell.h"
#include "progress/RecordStore.h"

enum _gameMode {
    eGameMode_None = 0,
    eGameMode_Classic7 = 1,
    eGameMode_Classic11 = 2,
    eGameMode_100Ball = 3,
    eGameMode_Stage = 4,
    eGameMode_Versus = 5,
};

enum eLoginState {
    eLoginState_None = 0,
    eLoginState_Logging = 1,
    eLoginState_Success = 2,
    eLoginState_Fail = 3,
};

enum eTodayBonusState {
    eTodayBonus_Unknown = 0,
    eTodayBonus_Available = 1,
    eTodayBonus_Taken = 3,
};

class hGameControl : public engine::Node {
  public:
    // Seconds since the epoch.
    using Clock = std::function<std::int64_t()>;

    // Constructs the object on the first call; init() is run separately, once,
    // by the start-up code.
    static hGameControl* getInstance();
    // The end of the player's record in this process: the application ends
    // (the quit dialog's Yes, the program's or the JVM's teardown) or a test
    // starts afresh. Every saved field was written through when it changed,
    // so nothing is lost; the next getInstance() builds a new object, whose
    // init() reads the record of the writable directory then set. Nothing
    // happens when there is no object.
    static void destroyInstance();

    // Marks the node running, records the writable directory, clears every
    // field and starts the account. A second call changes nothing, so a stray call loses no progress.
    bool init() override;
    void _clear();
    // Starts the account, run once by init(): a known guest account loads
    // its record and is logged in without a request; otherwise the device's
    // record is loaded and a guest account is asked for.
    void _initAccount();

    // The clock of the returning-player bonus; an empty clock restores the
    // system clock.
    void setClock(Clock clock);
    // Seconds since 1970 by that clock.
    std::int64_t nowSeconds() const;

    // --- stage progress (stage numbers are 1-based) ---
    // -1 locked (also for a stage beyond the known list), 0 open, 1..3 stars.
    int getStageState(int stage) const;
    // Stars of m_nNowStage, 0 when it is beyond the known list.
    int getNowStageStar() const;
    int getTotalStar() const;
    // The first open stage not yet cleared; the last known stage when all are.
    int getNowPlayStage() const;

    // --- balls ---
    // 2 the kind in use, 1 owned, 0 not owned.
    int getHaveGotBallState(int ballKind) const;
    int getNowBallSize() const;
    // 0 for a kind outside 0..35.
    int getBallSize(int ballKind) const;
    int getBallPrice(int ballKind) const;
    // The best score of the daily challenge of `date` on this device (0 for
    // none), kept apart from the classic best; a better one replaces it.
    int getDailyBest(const std::string& date) const;
    void setDailyBest(const std::string& date, int score);
    // Image of one animation frame of the kind; "" for a kind outside 0..35.
    std::string getBallName(int ballKind, int frame) const;

    // --- review counter and break points ---
    // True when the result screen should offer the review prompt.
    bool isReviewLayer() const;
    // True when a break point is due at the end of the current game.
    bool isFullAd() const;
    // Records a break point that was taken.
    void viewFullAd();
    // Counts one more game started.
    void checkFullAdCount_Add();

    // Starts, keeps or ends the returning-player bonus from the key-value
    // store's "exit_time" and "buffer_time", then records this launch.
    void checkAddBallBuff();

    // Adds rubies won, held at the int limits: a record may hold any count
    // (it is shown as it is), and the sum must never overflow.
    void addRuby(int rubies);

    // Number of stage maps in the package, counted once and cached in
    // m_nMaxStage.
    int getMaxStage();

    // --- record files (uid is a user id, "" for data saved before accounts
    // existed) ---
    // m_sWritablePath + base [+ "_" + uid] + ".txt". A uid that is not all
    // decimal digits is refused: "" and one log line, and every operation
    // given such a name reads and writes nothing.
    std::string _getRecordFilename(const std::string& base, const std::string& uid) const;

    // Writes the field of one save kind through to its file at once; kinds
    // no file owns change nothing. The float is not used.
    void gameData_Save(int kind, int value, float unused = 0.0f);
    // The game-file kinds; a successful write is handed to the host's game
    // slot.
    void savedGameData_Save(int kind, int value, float unused = 0.0f);
    // The settings-file kinds.
    void etcGameData_Save(int kind, int value, float unused = 0.0f);

    // Records a stage result (never lowering one) and opens the next stage,
    // then rewrites the stage file and hands it to the host's stage slot.
    void saveStageClearInfo(int stage, int stars);
    void saveStageClearInfo_Now(int stars);
    // Writes the played flag of the current stage; m_bNowStagePlayed itself
    // is not changed.
    void saveNowStagePlayed(bool played);

    // Loads never reset a field: a missing or unreadable file leaves memory as
    // it is. A missing game file carries an older settings file forward.
    void loadStageClearInfo(const std::string& uid);
    void savedGameData_Load(const std::string& uid);
    void reSavedGameData();
    void etcGameData_Load(const std::string& uid);
    void gameData_Load(const std::string& uid);
    void _loadAllGameData(const std::string& uid);

    // Every key of one file of the current account, from memory.
    void _saveAllStages();
    void _saveAllSavedGameData();
    void _saveAllEtcGameData();

    void _delRecord(const std::string& uid);
    // Whether progress saved before accounts existed is on this device.
    bool _hasLocalRecord() const;
    void _delAccount();

    void savedGame_Save(bool saved);
    void savedGame_Load();

    // Posted once a run, at the first record file that cannot be written (a
    // read-only or full folder), so the shell can tell the player that this
    // play's progress stays on this run only; each failure is logged.
    static constexpr const char* kRecordSaveFailed = "onRecordSaveFailed";

    // "3,2,0": the lists as the server record carries them.
    std::string _stageInfos2String() const;
    std::string _ballList2String() const;
    // Always all six entries, index 0 first.
    std::string _itemNums2String() const;

    // The host's saved-game slots (the host hub installs itself); nullptr
    // tells nobody. The host is not owned and must outlive its use.
    void setSavedGameHost(SavedGameHost* host);
    SavedGameHost* savedGameHost() const { return savedGameHost_; }

    // --- account: login and record sync ---
    // The network front the account speaks through (start-up installs it);
    // without one no request is sent and a known account plays offline.
    // Not owned; it must outlive its use.
    void setAccountNetwork(AccountNetwork* network) { accountNetwork_ = network; }
    AccountNetwork* accountNetwork() const { return accountNetwork_; }

    // Reads the account file; each text only when its key is present.
    void _accountData_load();
    void accountData_save(const std::string& uid, const std::string& token, const std::string& scene,
                          const std::string& type, bool merged);
    void _accountData_save(bool merged);
    // A random number 0..9999 as decimal text.
    std::string generateLoginScene();
    void _loginGuestAccount();
    void _afterLoginGuestAccount(const AccountAnswer& answer);
    void _pullAccountRecord(const std::string& uid, const std::string& token);
    void _afterPullAccountRecord(const AccountAnswer& answer);
    void _afterPushAccountRecord(const AccountAnswer& answer);
    // Adopts an account for the record in memory: its texts, the three
    // record files under its user id, and the account file.
    void _saveCurrentRecord2Account(const std::string& uid, const std::string& token,
                                    const std::string& type);
    // The record JSON of the current fields; "" when it cannot be built. The
    // log gets a copy without the token.
    std::string _buildRecord2Json();
    // The record JSON of the current fields without the token, as the
    // server keeps its copy.
    std::string recordWithoutToken() const;
    // Reads a pull answer; code is its "code". With code 0 its record is
    // loaded into the fields. False when the answer cannot be read; then no
    // field has changed.
    bool _parseJson2Record(const std::string& text, int& code);
    // Loads a record JSON into the fields, all or nothing.
    bool __parseJson2Record(const std::string& text);
    void _afterLogin();
    // Stores the state and announces it: "afterLoginSuc" for 2,
    // "afterLoginFail" with the code for 3.
    void setLoginState(eLoginState state, int err);
    // The data-invalid recovery: pulls the record again and posts
    // "onReInitOver" with the outcome.
    void reInit();
    void _afterPullAccountRecordWhenInvalid(const AccountAnswer& answer);
    // The user-id-invalid recovery: forgets the account and logs in anew,
    // keeping the record in memory.
    void reLoginAccount();
    // Starts the account login again after a failed one (the retry tip);
    // nothing while a login runs or has succeeded.
    void restartAccountLogin();

    // --- cached operations: each posts the fields' current values, so a
    // caller changes and saves the field first ---
    // A store purchase's operation carries the store's receipt (empty: none).
    void _cacheRuby(int delta, const std::string& receipt = "");
    void _cacheGetRubyBonus(int rubies);
    void _cacheBonusCount();
    void _cacheClassicBestScore11();
    void _cacheReview();
    void _cacheSkin();
    void _cacheSound();
    void _cacheClearStage(int stars);
    void _cacheBuyBall(int ballKind);
    void _cacheUseBall(int ballKind);
    void _cacheUseProp(int itemType);
    void _cacheGetItemBonus(int itemType, int count);
    void _cacheBuyPackage(int package, const std::string& receipt);
    void _cacheTodayBonus(int day);

    // --- server checks ---
    // Asks the server for the check-in state of today.
    void checkTodayBonus();
    void _afterCheckTodayBonus(const AccountAnswer& answer);
    // Sends the video-count request of that kind (0 ask, 1 shop video
    // watched, 2 check-in video watched).
    void checkVideoNum(int kind);
    void _afterCheckVideoNum(const AccountAnswer& answer);

    static constexpr const char* kAfterLoginSuc = "afterLoginSuc";
    static constexpr const char* kAfterLoginFail = "afterLoginFail";
    static constexpr const char* kOnReInitOver = "onReInitOver";
    static constexpr const char* kUpdateQiaodao = "updateQiaodao";

    // --- login and check-in state ---
    eLoginState getLoginState() const { return m_eLoginState; }
    // The code of the last failed login (1..7), 0 after a success.
    int getLoginErrCode() const { return m_nLoginErrCode; }
    eTodayBonusState getTodayBonusState() const { return m_eTodayBonusState; }
    void setTodayBonusState(eTodayBonusState state) { m_eTodayBonusState = state; }
    const std::string& getUserId() const { return m_sUserId; }
    const std::string& getToken() const { return m_sToken; }
    const std::string& getLoginScene() const { return m_sLoginScene; }
    void setToken(const std::string& token) { m_sToken = token; }

    std::string typeName() const override { return "hGameControl"; }

    // --- fields, in the order the record and the screens know them ---
    bool m_bEditMode = false;
    int m_nSkin = 1;
    // The colour-blind palette of the blocks, the aim line and the ghost ball.
    bool m_bColorBlind = false;
    int m_nGameMode = eGameMode_Stage;
    int m_nNowStage = 1;
    int m_nNowBallKind = kDefaultBallKind;
    std::vector<int> m_aHaveBallList;
    const engine::Vec2 m_vUiScale{1.0f, 1.0f};
    // 1517 show the ruby tab, 1518 refresh the ball cards; the shop takes the
    // front entry.
    std::deque<int> m_aShopEventQueue;
    int m_nRuby = 300;
    int m_nBonusPoint = 0;
    int m_nBonusOrder = 0;
    int m_nClassicBestScore7 = 0;
    int m_nClassicBestScore11 = 0;
    // Count of item type t at entry t - 10; entry 0 belongs to no item.
    std::array<int, 6> m_aItemNum = {2, 2, 2, 2, 2, 2};
    int m_nItemPrice = 100;
    int m_nUndoPrice = 200;
    // 5 while the returning-player bonus runs, else 0.
    int m_nAddBallBuff = 0;
    // Start of the bonus and the previous launch, seconds since the epoch.
    std::int64_t m_nBufferTime = 0;
    std::int64_t m_nExitTime = 0;
    int m_nPlayVideoNum = 0;
    int m_nSignVideoNum = 0;
    float m_fTodayElapsed = 0.0f;
    int m_nTodayRemain = 0;
    bool m_bAfterLogin = false;
    int m_nVideoNumChecked = 0;
    int m_nTodayBonusCount = 1;
    std::optional<std::string> m_pSaveDay;
    std::optional<std::string> m_pUUID;
    // Ends in a path separator.
    std::string m_sWritablePath;
    // The folder record files go to: m_sWritablePath, or the writable
    // directory while that is still unset.
    std::string recordFolder() const;
    bool m_bAgree = false;
    // -1 for a new player, then games counted up to the review prompts at 9
    // and 15 and the break points at 16..18.
    int m_nReviewCount = -1;
    bool m_bSavedGame = false;
    int m_nContinueCount = 0;
    std::vector<MapCell> m_aMapData;
    // Index stage - 1: -1 locked, 0 open, 1..3 stars.
    std::vector<int> m_aStageResultInfo = {0};
    int m_nTotalStar = 0;
    bool m_bNowStagePlayed = false;
    int m_nMaxStage = 0;
    std::vector<bool> m_aAchievement = std::vector<bool>(5, false);
    std::string m_sUserId;
    std::string m_sToken;
    std::string m_sLoginScene;
    std::string m_sAccountType;
    bool m_bMerged = false;
    std::string m_sNewUserId;
    std::string m_sNewToken;
    std::string m_sNewAccountType;
    eLoginState m_eLoginState = eLoginState_None;
    int m_nLoginErrCode = 0;
    eTodayBonusState m_eTodayBonusState = eTodayBonus_Unknown;
    // Server time of the last check-in state check, milliseconds.
    std::int64_t m_llNowTime = 0;
    std::string m_sLastTodayBonusDate;
    // The local player's versus wins as the game file holds them; the versus
    // player record takes its count from here and saves it back through
    // gameData_Save(eSaveKind_MultiWinCount, ...).
    int m_nMultiWinCount = 0;

  protected:
    ~hGameControl() override;

  private:
    hGameControl() = default;

    // Shared by the three dictionary-file saves: the current file of the
    // account (or, when it is unreadable, every key of it from memory), the
    // keys of one kind applied, the file written back.
    enum class RecordFile { Stage, Game, Settings };
    // The file's base name; the account's id is added to it.
    static const char* recordBaseName(RecordFile file);
    bool rewriteRecord(RecordFile file, const std::function<void(engine::ValueMap&)>& apply,
                       std::string* writtenPath = nullptr);
    void putAllRecordKeys(RecordFile file, engine::ValueMap& keys) const;
    // Writes the file from memory alone, dropping keys memory no longer has.
    bool writeWholeRecord(RecordFile file);
    void notifySavedGame(int kind, const std::string& path);
    bool writeRecordFile(const engine::ValueMap& keys, const std::string& path);
    // The save-failure tip, once a run.
    void announceSaveFailure();
    bool saveFailureReported_ = false;

    Clock clock_;
    SavedGameHost* savedGameHost_ = nullptr;
    AccountNetwork* accountNetwork_ = nullptr;
    bool initialised_ = false;

    // The end of every successful login: headers, the cache's account, the
    // cache connected and made sendable, the state announced.
    void completeLogin();
    // Sends the whole record ("1001") in place of the operations waiting.
    void pushWholeRecord();
    // What the server's copy of the account will be once every operation
    // stored in the cache is delivered: set when a record is pulled or
    // pushed whole, and each stored operation's "Result" laid over it in
    // the same step as the operation is stored. "" while unknown.
    std::string syncedRecord_;
    void setSyncedRecord(const std::string& record);
    // Operations the kit could not store (a full or failing disk), oldest
    // first, each with its synced record; stored before any later one.
    struct UnstoredOperation {
        std::string path, body, synced;
    };
    std::deque<UnstoredOperation> unstored_;
    void storeWaitingOperations();
    // A launch that finds the record files telling another story than the
    // synced record (a kill fell between a change's files and its
    // operation) makes the record, and its files, the synced one.
    void followSyncedRecord();
    // Posts one cached operation; `build` writes the members of its object.
    template <typename Build>
    void postCachedOperation(const char* name, int reportId, const char* path, Build build);
};
