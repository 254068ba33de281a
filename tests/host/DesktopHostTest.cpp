/*
 * Runs the desktop host against a temporary record folder and checks what the game gets back from
 * it: return values, posted notifications, labels in the running scene and files under "host/".
 * Requests go in through NativeUtil or the message hub, and the fixture records the notifications
 * that come back as text. Answers to purchases, price lists and videos arrive only as frames are
 * run, so those tests check both that nothing came early and that the answer came in time. A host
 * has to be installed before the first request, and installing another over the same folder acts
 * like a new launch.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/Label.h"
#include "engine/NotificationCenter.h"
#include "engine/Value.h"
#include "host/desktop/DesktopHost.h"
#include "native/NativeUtil.h"
#include "native/hNetworkMessage.h"
#include "progress/hGameControl.h"
#include "tests/native/RecordFixture.h"

namespace {

// Reads the bytes unchanged; a missing file gives an empty string.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The desktop host installed over a fresh record in a temporary writable
// folder, a running scene, and the package's English texts.
class DesktopHostTest : public nativetest::RecordFixture {
  protected:
    // The scene has to be running before a host shows anything, since toasts and the video
    // countdown are looked for among its labels. Each observed notification is stored as its name,
    // a space and its described value, for example "videocallback 2".
    void SetUp() override {
        RecordFixture::SetUp();
        loadEnglish();
        director().runWithScene(engine::Scene::create());
        runFrames(1);
        for (const char* name : {"afterPurchase", "afterPullInAppInfo", "videocallback"}) {
            engine::NotificationCenter::instance().addObserver(this, name, [this, name](engine::Ref* data) {
                posted.push_back(std::string(name) + " " + engine::unbox(data).describe());
            });
        }
    }
    // The host is unhooked first because the fixture still owns it and destroys it only after this
    // method. The observers capture this fixture, so they must go before it does.
    void TearDown() override {
        NativeUtil::setHost(nullptr);
        engine::NotificationCenter::instance().removeAllObservers(this);
        RecordFixture::TearDown();
    }

    // Replaces and destroys the previous host, so a reference from an earlier call is no longer
    // valid. The writable folder is left as it was, which lets a second call show what survives a
    // relaunch.
    DesktopHost& install(DesktopHost::Settings settings = {}) {
        host_ = std::make_unique<DesktopHost>(std::move(settings));
        NativeUtil::setHost(host_.get());
        return *host_;
    }
    // Collects label texts depth first, a node's own text before those of its children.
    static std::vector<std::string> labels(const engine::Node* node) {
        std::vector<std::string> out;
        if (auto* label = dynamic_cast<const engine::Label*>(node)) out.push_back(label->string());
        for (const engine::Node* child : node->children()) {
            for (const std::string& text : labels(child)) out.push_back(text);
        }
        return out;
    }
    // Matches a label's whole text, not a part of it, anywhere in the running scene.
    static bool shows(const std::string& text) {
        for (const std::string& label : labels(director().runningScene())) {
            if (label == text) return true;
        }
        return false;
    }

    // Notifications in the order they arrived; tests that install a second host clear it in
    // between.
    std::vector<std::string> posted;

  private:
    // Owns the host that NativeUtil points to.
    std::unique_ptr<DesktopHost> host_;
};

TEST_F(DesktopHostTest, TheDeviceIdIsMadeOnceAndKept) {
    const std::string first = install().getAndroidID();
    EXPECT_EQ(first.size(), 16u);
    EXPECT_EQ(readFile(temp.file("host/device_id.txt")), first + "\n");
    EXPECT_EQ(install().getAndroidID(), first);
    // The stream closes at the end of this statement, so the next host reads the spoiled text,
    // rejects it and makes a new id.
    std::ofstream(temp.file("host/device_id.txt")) << "not an id!\n";
    const std::string replaced = install().getAndroidID();
    EXPECT_NE(replaced, first);
    EXPECT_EQ(replaced.size(), 16u);
}

TEST_F(DesktopHostTest, DeviceAnswersComeFromTheBuildAndTheMachine) {
    DesktopHost& host = install({DesktopHost::Store::Test, true, "ko", "", {}});
    EXPECT_EQ(NativeUtil::getPackageName(), "com.quenlo.marrowpin");
    EXPECT_FALSE(NativeUtil::getVersionName().empty());
    EXPECT_GT(NativeUtil::getVersionCode(), 0);
    EXPECT_EQ(NativeUtil::getFilesDir(), temp.dir());
    EXPECT_EQ(NativeUtil::getDeviceLanguage(), "ko");
    EXPECT_NE(NativeUtil::getNetwork(), 4);
    EXPECT_TRUE(host.getWrite());
}

// The player's nation reaches the game with its first message to the host,
// before any match: the one given, else the locale's country.
TEST_F(DesktopHostTest, TheNationIsToldBeforeAnyMatch) {
    struct Case {
        const char* locale;
        const char* nation;
    };
    // The country is the two letters after the underscore, in lower case, with any encoding or
    // modifier dropped: "sr_RS@latin" gives "rs". Without exactly two letters there the answer is
    // "zz", as for "en_USA".
    for (const Case& c : {Case{"de_DE.UTF-8", "de"}, Case{"pt_BR", "br"}, Case{"sr_RS@latin", "rs"},
                          Case{"C.UTF-8", "zz"}, Case{"POSIX", "zz"}, Case{"", "zz"}, Case{"en_USA", "zz"}})
        EXPECT_EQ(DesktopHost::nationOfLocale(c.locale), c.nation) << c.locale;

    DesktopHost::Settings settings;
    settings.nation = "fr";
    install(settings);
    hNetworkMessage* hub = hNetworkMessage::getInstance();
    // A different nation is set first, so "fr" afterwards can only have come from the host's
    // answer.
    hub->setMeNation("kr");
    hub->JniMessage(115, 0);
    EXPECT_EQ(hub->m_pMeInfo->m_pNation, "fr");
}

TEST_F(DesktopHostTest, StorePurchasesCompleteAfterASecondOrFailAsAsked) {
    struct Case {
        DesktopHost::Store store;
        int ruby;
        const char* posted;
    };
    const Case cases[] = {
        {DesktopHost::Store::Test, 300, R"(afterPurchase {"cancelled": false, "kind": 3, "result": true})"},
        {DesktopHost::Store::Fail, 0, R"(afterPurchase {"cancelled": false, "kind": 3, "result": false})"},
    };
    // The balance carries over from one case to the next, so each compares with the rubies held
    // just before its purchase. At 60 frames a second, 50 frames end short of the one-second delay
    // and 15 more pass it. A failed purchase is still posted, with a false result and no rubies.
    for (const Case& c : cases) {
        install({c.store, true, "", "", {}});
        posted.clear();
        const int ruby = control->m_nRuby;
        hNetworkMessage::getInstance()->JniMessage(51, 3);
        runFrames(50);
        EXPECT_TRUE(posted.empty());
        runFrames(15);
        EXPECT_EQ(control->m_nRuby, ruby + c.ruby);
        EXPECT_EQ(posted, std::vector<std::string>{c.posted});
    }
}

TEST_F(DesktopHostTest, PriceListAnswersLaterWithElevenPricesOrNone) {
    install();
    NativeUtil::pullInAppInfo();
    EXPECT_TRUE(posted.empty());
    runFrames(20);
    EXPECT_EQ(posted, std::vector<std::string>{"afterPullInAppInfo 1"});
    // Index 10 is the last of the eleven prices.
    EXPECT_EQ(hNetworkMessage::getInstance()->m_sProductPrice[10], "US$0.99");
    install({DesktopHost::Store::None, true, "", "", {}});
    posted.clear();
    NativeUtil::pullInAppInfo();
    runFrames(20);
    EXPECT_EQ(posted, std::vector<std::string>{"afterPullInAppInfo -1"});
}

TEST_F(DesktopHostTest, AVideoCountsDownThreeSecondsThenReportsItWasWatched) {
    install();
    ASSERT_TRUE(NativeUtil::isVideoOK());
    NativeUtil::showVideo();
    runFrames(1);
    EXPECT_TRUE(shows("3"));
    runFrames(60);
    EXPECT_TRUE(shows("2"));
    EXPECT_TRUE(posted.empty());
    // With the 61 frames before, this makes 186, just past the 180 of three seconds; the report is
    // posted and the countdown's title is gone.
    runFrames(125);
    EXPECT_EQ(posted, std::vector<std::string>{"videocallback 2"});
    EXPECT_FALSE(shows("Reward video"));

    install({DesktopHost::Store::Test, false, "", "", {}});
    EXPECT_FALSE(NativeUtil::isVideoOK());
}

TEST_F(DesktopHostTest, ToastsShowInTheWindowAndAreListedUntilTaken) {
    DesktopHost& host = install();
    hNetworkMessage::getInstance()->setToastMsg("Purchase complete!");
    EXPECT_TRUE(shows("Purchase complete!"));
    // False only looks at the list, while true also empties it. Taking a toast from the list does
    // not depend on its label, which leaves the window by time.
    EXPECT_EQ(host.toasts(false), std::vector<std::string>{"Purchase complete!"});
    EXPECT_EQ(host.toasts(true), std::vector<std::string>{"Purchase complete!"});
    EXPECT_TRUE(host.toasts(true).empty());
    runFrames(60 * 3);
    EXPECT_FALSE(shows("Purchase complete!"));
}

TEST_F(DesktopHostTest, LinksAPhoneWouldOpenAreShownAsToasts) {
    DesktopHost& host = install();
    hNetworkMessage* hub = hNetworkMessage::getInstance();
    for (int code : {90, 92, 102}) hub->JniMessage(code, 0);
    hub->openEmail();
    hub->sendStringMessage(53, "17");
    hub->JniMessage(30, 0);  // the back key: nothing to show
    const std::vector<std::string> shown = host.toasts(true);
    // Five toasts for six requests: three codes, the mail and the string message, in that order,
    // with nothing for the back key.
    ASSERT_EQ(shown.size(), 5u);
    EXPECT_NE(shown[0].find("Community"), std::string::npos);
    EXPECT_NE(shown[1].find("Share"), std::string::npos);
    EXPECT_NE(shown[2].find("Rate"), std::string::npos);
    EXPECT_NE(shown[3].find("Mail"), std::string::npos);
    EXPECT_NE(shown[4].find("17"), std::string::npos);
    EXPECT_TRUE(shows(shown[4])) << "the newest in front";
}

TEST_F(DesktopHostTest, RemindersAndGameServicesAreKeptInTheWritableFolder) {
    install();
    hNetworkMessage* hub = hNetworkMessage::getInstance();
    hub->cancelNotification();
    hub->setNotify();
    std::string reminders = readFile(temp.file("host/reminders.txt"));
    EXPECT_EQ(std::count(reminders.begin(), reminders.end(), '\n'), 10);
    EXPECT_EQ(reminders.rfind("10000\t", 0), 0u);
    // Cancelling one id removes just its line, so ten reminders become nine.
    NativeUtil::cancelNotification(10000);
    reminders = readFile(temp.file("host/reminders.txt"));
    EXPECT_EQ(std::count(reminders.begin(), reminders.end(), '\n'), 9);
    hub->setLeaderBoardRecode(1, 42);
    hub->JniMessage(78, 2);
    const std::string services = readFile(temp.file("host/game_services.txt"));
    EXPECT_NE(services.find("leaderboard 1 42\n"), std::string::npos) << services;
    EXPECT_NE(services.find("achievement 2\n"), std::string::npos) << services;
}

// A launch withdraws every reminder and sets them again, one call each: the
// file is written once for all of them, and not at all when unchanged.
TEST_F(DesktopHostTest, RemindersSetTogetherAreWrittenOnceAndUnchangedOnesNotAgain) {
    install();
    hNetworkMessage* hub = hNetworkMessage::getInstance();
    const std::string path = temp.file("host/reminders.txt");
    // The inode number tells a rewrite from an untouched file even when the contents are equal,
    // because a written list replaces the file with a new one. Zero stands for a missing file.
    auto inode = [&] {
        struct stat info {};
        return ::stat(path.c_str(), &info) == 0 ? info.st_ino : ino_t{0};
    };
    NativeUtil::host().beginNotifications();
    NativeUtil::setNotify(7, "t", "a", 1000, 0);
    NativeUtil::setNotify(8, "t", "b", 2000, 0);
    EXPECT_FALSE(std::filesystem::exists(path)) << "written before the end of the batch";
    NativeUtil::host().endNotifications();
    const std::string both = readFile(path);
    EXPECT_EQ(std::count(both.begin(), both.end(), '\n'), 2) << both;
    const ino_t written = inode();
    ASSERT_NE(written, ino_t{0});
    hub->cancelNotification();  // none of the game's own ids is set
    EXPECT_EQ(inode(), written) << "an unchanged list was written again";
    // Outside a batch a single cancel is written at once, leaving only the line of reminder 8.
    NativeUtil::cancelNotification(7);
    EXPECT_NE(inode(), written);
    EXPECT_EQ(readFile(path).rfind("8\t", 0), 0u);
}

TEST_F(DesktopHostTest, SavedGameSlotsCopyTheRecordAndBringItBack) {
    install();
    hNetworkMessage* hub = hNetworkMessage::getInstance();
    // The flag is set before the record is saved, because that save is what fills the slot.
    hub->m_bSavedGameOn = true;
    control->gameData_Save(eSaveKind_Ruby, 777);
    const std::string slot = temp.file("host/savedgames/SavedGame_GameInfo");
    // Two missing files would both read as empty and compare equal, so the slot's existence is
    // asserted first.
    ASSERT_TRUE(std::filesystem::exists(slot));
    EXPECT_EQ(readFile(slot), readFile(temp.file("savedGameData.txt")));
    // The slot is loaded into a path without ".txt", beside the record, so the comparison is with
    // a fresh copy.
    hub->savedGame_LoadInfo(1, "SavedGame_GameInfo", temp.file("savedGameData"));
    EXPECT_EQ(readFile(temp.file("savedGameData")), readFile(slot));
    // A slot name cannot lead out of the slot folder.
    hub->savedGame_SaveInfo(1, "../../escaped", temp.file("savedGameData.txt"));
    // Two steps up from "host/savedgames" is the temporary folder itself, so this is where the
    // name would have led.
    EXPECT_FALSE(std::filesystem::exists(temp.file("escaped")));
}

}  // namespace
