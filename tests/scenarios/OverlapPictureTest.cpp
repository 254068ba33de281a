// The overlaps that crept in before, drawn offscreen and looked for pixel by
// pixel: what a piece covers on screen is found by drawing the screen with
// and without it, so the check follows the real pictures whatever their
// size and shape.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/Director.h"
#include "engine/FileUtil.h"
#include "engine/Label.h"
#include "engine/Menu.h"
#include "engine/MenuItem.h"
#include "engine/Scale9Sprite.h"
#include "engine/Sprite.h"
#include "engine/SpriteFrame.h"
#include "engine/TableView.h"
#include "engine/Texture.h"
#include "engine/UserDefault.h"
#include "engine/backend/sdl/SdlBackend.h"
#include "game/VortalinGame.h"
#include "host/desktop/DesktopHost.h"
#include "hud/GameUI.h"
#include "hud/ResultLayer.h"
#include "hud/StarGauge.h"
#include "i18n/CLanguageManager.h"
#include "menus/MainMenuScene.h"
#include "menus/OptionSidebarLayer.h"
#include "menus/shopLayer.h"
#include "native/MultiPlayerInfo.h"
#include "native/hNetworkMessage.h"
#include "progress/hGameControl.h"
#include "sound/hSound.h"
#include "tests/engine/EngineTest.h"
#include "tests/engine/TempDir.h"
#include "widgets/GlobalFun.h"
#include "widgets/NoticeLayer.h"

namespace {

// The pixels a piece changes on screen.
struct Ink {
    // The grid is kept row by row, so pixel (x, y) sits at index y * width + x, and row 0 is the
    // top of the screen, the same order in which shoot() reads the target.
    int width = 0, height = 0;
    std::vector<bool> covered;
    // The distance checks below prove nothing on an empty Ink: near() is then false and within()
    // is true. Callers therefore assert that a piece drew something before they compare it.
    bool empty() const {
        for (bool c : covered)
            if (c) return false;
        return true;
    }
    std::string box() const {
        // The bounds start inside out so that the first covered pixel sets all four. With nothing
        // covered they stay that way, and a 720 by 1280 Ink prints as [720..-1] x [1280..-1].
        int x0 = width, y0 = height, x1 = -1, y1 = -1;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (at(x, y))
                    x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
        return "[" + std::to_string(x0) + ".." + std::to_string(x1) + "] x [" + std::to_string(y0) + ".." +
               std::to_string(y1) + "]";
    }
    // Coordinates outside the picture count as not covered, so the neighbour searches can step
    // over the border without a check of their own. It also means that within() fails for a pixel
    // whose surroundings leave the screen.
    bool at(int x, int y) const {
        return x >= 0 && y >= 0 && x < width && y < height && covered[static_cast<size_t>(y) * width + x];
    }
    // True when every pixel of this has the other's pixels all around it, `gap` pixels wide.
    bool within(const Ink& other, int gap) const {
        // The neighbourhood is a square: with a gap of 1 each covered pixel needs its whole 3 by 3
        // block covered in the other Ink, so text that just touches the edge of its band already
        // fails.
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                if (!at(x, y)) continue;
                for (int dy = -gap; dy <= gap; ++dy)
                    for (int dx = -gap; dx <= gap; ++dx)
                        if (!other.at(x + dx, y + dy)) return false;
            }
        return true;
    }
    // True when some pixel of this lies within `gap` pixels of one of the other's.
    bool near(const Ink& other, int gap) const {
        // The distance is measured along each axis, diagonals included. With a gap of 2, a pixel
        // at x = 10 is near one at x = 12 in the same row but not near one at x = 13, so a false
        // result leaves at least two free pixels between the pieces.
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                if (!at(x, y)) continue;
                for (int dy = -gap; dy <= gap; ++dy)
                    for (int dx = -gap; dx <= gap; ++dx)
                        if (other.at(x + dx, y + dy)) return true;
            }
        return false;
    }
};

// Each test builds a real screen from the package's pictures, then compares pieces of it either as
// drawn pixels (Ink) or as bounding boxes. The fixture swaps process-wide state for its own and
// puts it back afterwards, so tests don't depend on their order.
class OverlapPictureTest : public engine::testing::EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        engine::FileUtil& files = engine::FileUtil::instance();
        // The old paths are saved before anything that can fail. The test framework runs TearDown
        // even after a fatal failure in SetUp, and TearDown restores from these two values.
        previousPaths = files.searchPaths();
        previousWritable = files.writableDir();
        files.setSearchPaths({std::string(VORTALIN_PACKAGE_DIR) + "/"});
        files.setWritableDir(writable.dir());
        // The settings are read again only once the writable directory points to the temporary
        // one, so that they belong to this test's directory.
        engine::UserDefault::instance().reloadFromDisk();
        CLanguageManager::GetInstance()->loadData();
        // The control is a singleton that an earlier test may have left behind, so it is dropped
        // and a new one initialised. Tests then set just the fields they care about.
        hGameControl::destroyInstance();
        ASSERT_TRUE(hGameControl::getInstance()->init());
        // The target is built as a member, before SetUp runs, so this is the first place where its
        // failure can be reported. A fatal failure here keeps the test body from running.
        ASSERT_TRUE(target.ok()) << target.error();
        // Text as the game measures it, so that fitted labels fit here too.
        engine::installSdlTextMeasurer();
    }
    void TearDown() override {
        // The measurer is global, so it is taken out again here. Otherwise later tests that expect
        // none would measure text differently.
        engine::setTextMeasurer(nullptr);
        // The game goes before the engine's own teardown, the sound and control singletons after
        // it. Keep this order when adding another singleton.
        VortalinGame::destroyInstance();
        EngineTest::TearDown();
        hSound::destroyInstance();
        hGameControl::destroyInstance();
        // Both caches outlive a test, so they are emptied before the search paths change back;
        // pictures loaded from the package would otherwise still be held for the next test.
        engine::SpriteFrameCache::instance().removeAll();
        engine::TextureCache::instance().removeAll();
        engine::FileUtil::instance().setSearchPaths(previousPaths);
        engine::FileUtil::instance().setWritableDir(previousWritable);
        // This mirrors SetUp: the directory is restored first and the settings are read again
        // after it.
        engine::UserDefault::instance().reloadFromDisk();
    }

    std::vector<engine::Color4B> shoot() {
        // The target keeps its previous contents, so it is cleared to opaque black first. Without
        // this, a piece hidden for the second shot could still show from the first wherever
        // nothing is drawn over it.
        target.clear({0, 0, 0, 255});
        target.drawDirectorScene();
        std::vector<engine::Color4B> pixels;
        pixels.reserve(static_cast<size_t>(target.width()) * target.height());
        for (int y = 0; y < target.height(); ++y)
            for (int x = 0; x < target.width(); ++x) pixels.push_back(target.pixel(x, y));
        return pixels;
    }

    // What `node` covers: the screen drawn with it against the screen drawn without it.
    Ink inkOf(engine::Node* node) {
        // No frame is run between the two shots, so animations stand still and the node's
        // visibility is the one thing that changes. The node has to be visible on entry: a hidden
        // one gives an empty Ink and is left visible.
        std::vector<engine::Color4B> with = shoot();
        node->setVisible(false);
        std::vector<engine::Color4B> without = shoot();
        node->setVisible(true);
        Ink ink{target.width(), target.height(), std::vector<bool>(with.size())};
        for (size_t i = 0; i < with.size(); ++i) {
            const engine::Color4B a = with[i], b = without[i];
            // The channel differences are summed and must exceed 24, which drops faint edges and
            // shadows: differences of 10, 5 and 5 add up to 20 and don't count, while 10, 10 and 5
            // add up to 25 and do. Parts hidden under other pieces, or of the same colour as what
            // lies behind, don't count either.
            ink.covered[i] = std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b) > 24;
        }
        return ink;
    }

    // The pixels of `node`'s own rectangle, whatever its children draw.
    Ink boxOf(engine::Node* node) {
        // Two opposite corners are enough for a node that is moved, scaled or mirrored. For a
        // rotated one the result is the upright rectangle spanned by these two corners, not its
        // true outline.
        const engine::Vec2 a = node->convertToWorldSpace({0, 0});
        const engine::Vec2 b =
            node->convertToWorldSpace({node->contentSize().width, node->contentSize().height});
        Ink ink{target.width(), target.height(),
                std::vector<bool>(static_cast<size_t>(target.width()) * target.height())};
        for (int y = 0; y < ink.height; ++y)
            for (int x = 0; x < ink.width; ++x) {
                // World coordinates grow upwards while picture rows grow downwards, so the row is
                // flipped: in a picture 1280 high, row 0 is world height 1279 and row 1279 is
                // world height 0. One world unit is taken as one pixel.
                const float worldX = static_cast<float>(x), worldY = static_cast<float>(ink.height - 1 - y);
                // Taking the smaller and larger corner keeps this right when a negative scale
                // swaps them. Both ends are included, so corners at 100 and 200 cover 101 columns.
                ink.covered[static_cast<size_t>(y) * ink.width + x] =
                    worldX >= std::min(a.x, b.x) && worldX <= std::max(a.x, b.x) &&
                    worldY >= std::min(a.y, b.y) && worldY <= std::max(a.y, b.y);
            }
        return ink;
    }

    // The first node below `root`, in drawing order, that `match` accepts.
    template <typename Match>
    static engine::Node* find(engine::Node* root, Match match) {
        // The root itself is tested before its children, and each child's whole subtree before the
        // next child. Hidden nodes are searched too, unlike in forEach, so a caller that needs a
        // visible node must test for that in `match`.
        if (match(root)) return root;
        for (engine::Node* child : root->children())
            if (engine::Node* found = find(child, match)) return found;
        return nullptr;
    }
    // The picture is matched as a part of the texture's path, so the search path in front of it
    // doesn't matter. Sprites without a texture are passed over.
    static engine::Node* spriteOf(engine::Node* root, const std::string& picture) {
        return find(root, [&](engine::Node* n) {
            auto* sprite = dynamic_cast<engine::Sprite*>(n);
            return sprite && sprite->texture() &&
                   sprite->texture()->path().find(picture) != std::string::npos;
        });
    }
    // Buttons are told apart by the number in their user data. The first match wins, so `root`
    // should be chosen so that the number is used once below it.
    static engine::Node* itemWithData(engine::Node* root, int data) {
        return find(root, [&](engine::Node* n) {
            return dynamic_cast<engine::MenuItem*>(n) && n->userData() == static_cast<std::intptr_t>(data);
        });
    }

    // A versus match on screen, its waiting message gone, both score panels
    // showing `score` of the largest count a panel is made for.
    VortalinGame* versusMatch(int score) {
        // The mode is set before the scene is created, so that the scene is built for a versus
        // match rather than switched afterwards.
        hGameControl::getInstance()->m_nGameMode = eGameMode_Versus;
        hNetworkMessage* hub = hNetworkMessage::getInstance();
        hub->m_pMeInfo->m_pName = "Me";
        hub->m_pEnemyInfo->m_pName = "Opponent";
        engine::Scene* scene = VortalinGame::createScene();
        VortalinGame* game = VortalinGame::getInstance();
        // A fatal assertion can't be used in a function that returns a value, so a missing game is
        // handed back as null and each caller asserts on it.
        if (!game) return nullptr;
        engine::Director::instance().runWithScene(scene);
        // The loop that follows repeats until no child carries the dim tag, so it copes with
        // several such nodes. Left in place, they would lie over the pieces and change the pixels
        // that inkOf compares.
        game->multiGameStart();
        while (game->getChildByTag(hudtag::kDim)) game->removeChildByTag(hudtag::kDim);
        // The target is set before the panels are initialised and filled, so that target and score
        // agree: with 999, both sides stand at 999 of 999.
        game->m_nTargetCount = score;
        game->initMultiPannelInfo();
        game->setMultipannelInfo(eWhoIs_Me, score);
        game->setMultipannelInfo(eWhoIs_Enemy, score);
        runFrames(40);  // the gauge has filled
        return game;
    }

    // Every label of a button below `root` lies inside the button's plate,
    // clear of its sides; `where` names the screen in a failure.
    static void expectLabelsInsidePlates(engine::Node* root, const std::string& where) {
        // Items without a picture, a label or any text are skipped below, so the checked ones are
        // counted. The closing check on this count stops a screen with no labelled buttons from
        // passing unnoticed.
        int seen = 0;
        forEach(root, [&](engine::Node* n) {
            auto* item = dynamic_cast<engine::MenuItemSprite*>(n);
            if (!item || !item->normalImage()) return;
            engine::Node* plate = item->normalImage();
            auto* label = plate->getChildByTag<engine::Label>(GlobalFun::kLabelTag);
            if (!label || label->string().empty()) return;
            ++seen;
            // The label is a child of the plate, so its bounding box is already in the plate's
            // coordinates and can be held against the plate's width directly. On a plate 200 wide
            // the text must stay between 4 and 196; its height isn't checked.
            const engine::Rect box = label->boundingBox();
            const float side = 4;
            EXPECT_TRUE(box.minX() >= side && box.maxX() <= plate->contentSize().width - side)
                << where << ": \"" << label->string() << "\" spans " << box.minX() << ".." << box.maxX()
                << " of a plate " << plate->contentSize().width << " wide";
        });
        EXPECT_GT(seen, 0) << where;
    }
    // Visits `root` and what it shows, hidden nodes left out.
    template <typename Visit>
    static void forEach(engine::Node* root, Visit visit) {
        // A hidden node ends the walk for its whole subtree, since its children aren't shown
        // either, even if they are marked visible themselves.
        if (!root->isVisible()) return;
        visit(root);
        for (engine::Node* child : root->children()) forEach(child, visit);
    }

    // This is the size of each shot and so of each Ink, which is why two Inks can be compared
    // pixel by pixel.
    engine::OffscreenTarget target{720, 1280};
    // As a member it lives until after TearDown, so the directory still exists while the settings
    // are switched back to the old one.
    engine::testing::TempDir writable;
    std::vector<std::string> previousPaths;
    std::string previousWritable;
};

TEST_F(OverlapPictureTest, TheNewDotOfTheInformationButtonKeepsOffTheFirstStar) {
    hGameControl* control = hGameControl::getInstance();
    control->m_nGameMode = eGameMode_Stage;
    control->m_nNowStage = 1;
    engine::Scene* scene = VortalinGame::createScene();
    VortalinGame* game = VortalinGame::getInstance();
    ASSERT_NE(game, nullptr);
    engine::Director::instance().runWithScene(scene);
    // The preview goes before the stage starts and the tutorial hand after it. Either could lie
    // over the dot or the star, and inkOf sees only what isn't covered.
    game->removeChildByTag(hudtag::kStagePreview);
    game->startCallback();
    game->removeChildByTag(hudtag::kTutorialHand);
    runFrames(60);  // the first star has grown into place

    // A missing button and a missing dot both end as null here, so the assertion below reports
    // them instead of the test crashing.
    engine::Node* dot = game->m_pInfoBtn ? game->m_pInfoBtn->getChildByTag(hudtag::kNewDot) : nullptr;
    auto* gauge = game->getChildByTag<StageTimePannelLayer>(hudtag::kStarGauge);
    ASSERT_TRUE(dot && gauge);
    engine::Node* star = gauge->getChildByTag(startag::kFirstStar);
    ASSERT_NE(star, nullptr);
    const Ink dotInk = inkOf(dot), starInk = inkOf(star);
    ASSERT_FALSE(dotInk.empty());
    ASSERT_FALSE(starInk.empty());
    EXPECT_FALSE(dotInk.near(starInk, 2))
        << "the dot covers " << dotInk.box() << ", the star " << starInk.box();
}

TEST_F(OverlapPictureTest, TheMenusRubyBalanceKeepsOffItsPlusAndItsGemStaysOnScreen) {
    hGameControl::getInstance()->m_nRuby = 9999;  // the widest balance a player sees often
    engine::Director::instance().runWithScene(MainMenuScene::scene());
    runFrames(2);
    // The menu is taken to be the scene's first child; a node put in front of it would break the
    // searches below.
    engine::Node* menu = engine::Director::instance().runningScene()->children().front();
    engine::Node* panel = menu->getChildByTag(MainMenuScene::kTagRubyPanel);
    ASSERT_NE(panel, nullptr);
    engine::Node* balance = panel->getChildByTag(MainMenuScene::kTagRubyLabel);
    // The plus is found by its number inside the panel rather than in the whole menu, so another
    // button with the same number elsewhere can't be picked up.
    engine::Node* plus = itemWithData(panel, 4);
    ASSERT_TRUE(balance && plus);
    const Ink balanceInk = inkOf(balance), plusInk = inkOf(plus);
    ASSERT_FALSE(balanceInk.empty());
    ASSERT_FALSE(plusInk.empty());
    EXPECT_FALSE(balanceInk.near(plusInk, 2))
        << "the balance covers " << balanceInk.box() << ", the plus " << plusInk.box();
    // The panel's picture, gem included, lies inside the screen.
    const engine::Rect box = panel->boundingBox();
    // The panel's box is in the coordinates of the menu, its parent. The left edge is the one
    // checked, as a wide balance is what could push the panel off that side.
    EXPECT_GE(box.minX(), 0);
}

TEST_F(OverlapPictureTest, TheQuitButtonKeepsOffTheTitlePlate) {
    engine::Director::instance().runWithScene(MainMenuScene::scene());
    runFrames(2);
    engine::Node* menu = engine::Director::instance().runningScene()->children().front();
    // The title is looked up by its picture and the button by its number, so this test depends on
    // both staying as they are.
    engine::Node* title = spriteOf(menu, "mainmenu/mainmenu_img_title.png");
    engine::Node* quit = itemWithData(menu, 14);
    ASSERT_TRUE(title && quit);
    const Ink titleInk = inkOf(title), quitInk = inkOf(quit);
    ASSERT_FALSE(titleInk.empty());
    ASSERT_FALSE(quitInk.empty());
    EXPECT_FALSE(titleInk.near(quitInk, 2))
        << "the title covers " << titleInk.box() << ", the button " << quitInk.box();
}

TEST_F(OverlapPictureTest, TheVersusScorePanelsKeepOffTheTimeGauge) {
    VortalinGame* game = versusMatch(999);
    ASSERT_NE(game, nullptr);
    engine::Node* gauge = game->getChildByTag(hudtag::kVersusGaugeBg);
    ASSERT_NE(gauge, nullptr);
    // The gauge's pixels can be taken once for both panels, because inkOf leaves the scene as it
    // found it.
    const Ink gaugeInk = inkOf(gauge);
    ASSERT_FALSE(gaugeInk.empty());
    for (int tag : {hudtag::kVersusMyPanel, hudtag::kVersusEnemyPanel}) {
        engine::Node* score = game->getChildByTag(tag);
        ASSERT_NE(score, nullptr) << tag;
        const Ink scoreInk = inkOf(score);
        ASSERT_FALSE(scoreInk.empty()) << tag;
        EXPECT_FALSE(scoreInk.near(gaugeInk, 2))
            << "panel " << tag << " covers " << scoreInk.box() << ", the gauge " << gaugeInk.box();
    }
}

TEST_F(OverlapPictureTest, TheVersusResultsWinWordKeepsOffTheWinCountInEveryLanguage) {
    // The language is shared by the whole process, so the current one is remembered here and put
    // back, with its texts, at the end of the test.
    const std::string device = CLanguageManager::deviceLanguage();
    VortalinGame* game = versusMatch(40);
    ASSERT_NE(game, nullptr);
    hNetworkMessage::getInstance()->m_pMeInfo->m_nWinCount = 998;  // the win makes it three digits
    for (const char* language :
         {"en", "es", "fr", "it", "pt", "de", "ru", "id", "ko", "ja", "zh-CN", "zh-TW"}) {
        // The texts are loaded again after the language changes and before the result is created,
        // since the layer's pictures and labels are chosen while it is being built.
        CLanguageManager::setDeviceLanguage(language);
        CLanguageManager::GetInstance()->loadData();
        ResultLayer* result = ResultLayer::createWithMultiMode(5, 3, false);
        ASSERT_NE(result, nullptr);
        game->addChild(result, 201, hudtag::kResult);
        runFrames(2);
        engine::Node* panel = result->getChildByTag(resulttag::kMultiPanel);
        ASSERT_NE(panel, nullptr);
        engine::Node* word = panel->getChildByTag(resulttag::kMultiWinWord);
        engine::Node* count = panel->getChildByTag(resulttag::kMultiWinCount);
        ASSERT_TRUE(word && count) << language;
        const Ink wordInk = inkOf(word), countInk = inkOf(count);
        ASSERT_FALSE(wordInk.empty()) << language;
        ASSERT_FALSE(countInk.empty()) << language;
        EXPECT_FALSE(wordInk.near(countInk, 2))
            << language << ": the word covers " << wordInk.box() << ", the count " << countInk.box();
        // The result is removed before the next language adds its own under the same tag; two at
        // once would be drawn over each other and spoil the pixel comparison.
        game->removeChild(result);
        // The count is set back for each language so that wins can't add up. If each result counts
        // one, the second would otherwise go from 999 to 1000 and the count would be a digit wider
        // than intended.
        hNetworkMessage::getInstance()->m_pMeInfo->m_nWinCount = 998;
    }
    CLanguageManager::setDeviceLanguage(device);
    CLanguageManager::GetInstance()->loadData();
}

// The opponent's rematch request comes as the host's toast while the versus
// result shows: the toast leaves the rematch button free to press.
TEST_F(OverlapPictureTest, TheRematchToastKeepsOffTheVersusResultsRematchButton) {
    VortalinGame* game = versusMatch(40);
    ASSERT_NE(game, nullptr);
    ResultLayer* result = ResultLayer::createWithMultiMode(5, 40, false);
    ASSERT_NE(result, nullptr);
    game->addChild(result, 201, hudtag::kResult);
    runFrames(2);
    DesktopHost host({});
    host.doMsgToast("Challenger is requesting another chance.");
    // The toast may hang on the director's top layer or, where there is none, on the running
    // scene, so it is looked for in the one that applies.
    engine::Node* top = engine::Director::instance().topLayer();
    engine::Node* toast =
        (top ? top : engine::Director::instance().runningScene())->getChildByTag(DesktopHost::kToastTag);
    ASSERT_NE(toast, nullptr);
    engine::Node* rematch = itemWithData(result, 10);
    ASSERT_NE(rematch, nullptr);
    // The button is measured by its rectangle, not by its drawn pixels. A toast lying on the
    // button would hide those pixels from inkOf, and the whole rectangle has to stay free for a
    // press anyway.
    const Ink toastInk = inkOf(toast), rematchInk = boxOf(rematch);
    ASSERT_FALSE(toastInk.empty());
    EXPECT_FALSE(toastInk.near(rematchInk, 8))
        << "the toast covers " << toastInk.box() << ", the rematch button " << rematchInk.box();
}

// The versus notices that no game server answered and that nobody came keep
// their lines on their panel, clear of the edges, in every language.
TEST_F(OverlapPictureTest, TheNoMatchNoticesFitTheirPanelInEveryLanguage) {
    const std::string device = CLanguageManager::deviceLanguage();
    VortalinGame* game = versusMatch(40);
    ASSERT_NE(game, nullptr);
    for (const char* language :
         {"en", "es", "fr", "it", "pt", "de", "ru", "id", "ko", "ja", "zh-CN", "zh-TW"}) {
        CLanguageManager::setDeviceLanguage(language);
        CLanguageManager::GetInstance()->loadData();
        for (int word : {NoticeLayer::kWordNoServer, NoticeLayer::kWordNoOpponent}) {
            NoticeLayer* notice = NoticeLayer::createWithNotice(0, word);
            ASSERT_NE(notice, nullptr);
            game->addChild(notice, 202);
            // The message has no tag to look for, so it is recognised as the first label with a
            // line break. A translation on a single line would therefore fail the assertion below.
            engine::Node* message = find(notice, [](engine::Node* n) {
                auto* label = dynamic_cast<engine::Label*>(n);
                return label && label->string().find('\n') != std::string::npos;
            });
            ASSERT_NE(message, nullptr) << language << " " << word;
            const engine::Rect box = message->boundingBox();
            // The box is in the coordinates of the label's parent, so that parent's width is the
            // measure: on a panel 600 wide the text must lie between 16 and 584.
            const float side = 16, width = message->parent()->contentSize().width;
            EXPECT_TRUE(box.minX() >= side && box.maxX() <= width - side)
                << language << " " << word << ": the message spans " << box.minX() << ".." << box.maxX()
                << " of " << width;
            game->removeChild(notice);
        }
    }
    CLanguageManager::setDeviceLanguage(device);
    CLanguageManager::GetInstance()->loadData();
}

// The daily's result in every language, with the longest board (ten wide
// entries, then the player's own line far below them): the title keeps off
// the close cross, every line of the board stays on the panel and off the
// score, the share button and the gauge, the player's line is marked, and
// the rubies sit above the taller panel.
TEST_F(OverlapPictureTest, TheDailyResultsBoardFitsItsPanelInEveryLanguage) {
    const std::string device = CLanguageManager::deviceLanguage();
    hGameControl::getInstance()->m_nGameMode = eGameMode_Classic11;
    // The daily is chosen before the scene is created, as the mode is, so that the game is built
    // as that day's game.
    VortalinGame::setNextDaily("2026-12-20", true);
    engine::Scene* scene = VortalinGame::createScene();
    VortalinGame* game = VortalinGame::getInstance();
    ASSERT_NE(game, nullptr);
    engine::Director::instance().runWithScene(scene);
    DailyBoard board{"ranked", 12345, {}, "99999"};
    // The entries run from {99901, 99998} to {99910, 99989}. They are as wide as five digits get,
    // yet none contains 99999, so the search for "#99999" further down can only hit the player's
    // own line.
    for (int i = 1; i <= 10; ++i) board.top.push_back({99900 + i, 99999 - i});
    for (const char* language :
         {"en", "es", "fr", "it", "pt", "de", "ru", "id", "ko", "ja", "zh-CN", "zh-TW"}) {
        // The trace adds the language to each failure in this pass, so the messages below needn't
        // name it.
        SCOPED_TRACE(language);
        CLanguageManager::setDeviceLanguage(language);
        CLanguageManager::GetInstance()->loadData();
        ResultLayer* result = ResultLayer::createWithClassic_continue(24);
        ASSERT_NE(result, nullptr);
        game->addChild(result, 201, hudtag::kResult);
        result->nextResultLayer();
        runFrames(240);  // the count-up has ended
        // The board is handed over once the count-up is done, so the panel has come to rest before
        // anything is measured.
        result->showDailyBoard(board);
        runFrames(1);
        engine::Node* panel = result->getChildByTag(resulttag::kFinalPanel);
        engine::Node* rubies = result->getChildByTag(resulttag::kRubyDisplay);
        ASSERT_TRUE(panel && rubies && result->m_pExitBtn && result->m_pShareBtn);
        engine::Node* lines = panel->getChildByTag(resulttag::kDailyBoard);
        engine::Node* score = panel->getChildByTag(resulttag::kScore);
        engine::Node* date = panel->getChildByTag(resulttag::kDailyDate);
        ASSERT_TRUE(lines && score && date && result->m_pGaugeBg);
        // Both nodes are children of the result, so their boxes share one coordinate system.
        // Touching edges are allowed.
        EXPECT_GE(rubies->boundingBox().minY(), panel->boundingBox().maxY());

        const Ink boardInk = inkOf(lines);
        ASSERT_FALSE(boardInk.empty());
        std::vector<engine::Node*> pieces{score, date, result->m_pShareBtn, result->m_pGaugeBg};
        // The reward pieces aren't on each result, so only those found are compared. The pieces
        // listed above them are required and have been asserted already.
        for (int tag : {bonustag::kHalfReward, bonustag::kFullReward, bonustag::kLabel})
            if (engine::Node* reward = panel->getChildByTag(tag)) pieces.push_back(reward);
        for (engine::Node* piece : pieces) {
            const Ink pieceInk = inkOf(piece);
            ASSERT_FALSE(pieceInk.empty());
            EXPECT_FALSE(boardInk.near(pieceInk, 2))
                << "the board covers " << boardInk.box() << ", a piece at " << pieceInk.box();
        }
        int marked = 0;
        for (engine::Node* line : lines->children()) {
            // These boxes are in the board node's coordinates, so holding them against 0 and the
            // panel's width relies on the board node starting at the panel's left edge, unscaled.
            EXPECT_GE(line->boundingBox().minX(), 0);
            EXPECT_LE(line->boundingBox().maxX(), panel->contentSize().width);
            if (auto* label = dynamic_cast<engine::Label*>(line))
                marked += label->string().find("#99999") != std::string::npos;
        }
        EXPECT_EQ(marked, 1) << "the player's own line, once, below the top 10";
        engine::Node* band = lines->getChildByTag(resulttag::kDailyOwnLine);
        ASSERT_NE(band, nullptr);
        for (engine::Node* line : lines->children()) {
            auto* label = dynamic_cast<engine::Label*>(line);
            if (!label || label->string().find("#99999") == std::string::npos) continue;
            const engine::Rect box = label->boundingBox(), under = band->boundingBox();
            // Half a unit can be lost in centring text, so the two middles may differ by 1: 100
            // and 100.5 pass, 100 and 102 don't.
            EXPECT_NEAR(box.midY(), under.midY(), 1) << "the player's line sits on its band";
            EXPECT_LE(box.maxX(), under.maxX());
        }
        // Each place sits on the band too (the longest, "12345.", included).
        for (engine::Node* line : lines->children()) {
            // The band is itself a child of the board but not a label, so the cast leaves it out
            // and just the text lines are compared with its left end.
            if (auto* label = dynamic_cast<engine::Label*>(line)) {
                EXPECT_GE(label->boundingBox().minX(), band->boundingBox().minX()) << label->string();
            }
        }
        auto* title = panel->getChildByTag<engine::Label>(resulttag::kDailyTitle);
        ASSERT_NE(title, nullptr);
        EXPECT_FALSE(inkOf(title).near(inkOf(result->m_pExitBtn), 1)) << title->string();
        game->removeChild(result);
    }
    CLanguageManager::setDeviceLanguage(device);
    CLanguageManager::GetInstance()->loadData();
}

// What a player reads on a button stays on it, in every language: the
// shop's prices and amounts, its corner ribbons, the option sidebar's
// switches in both states.
TEST_F(OverlapPictureTest, EveryButtonLabelAndShopRibbonStaysInsideItsPlateInEveryLanguage) {
    const std::string device = CLanguageManager::deviceLanguage();
    for (const char* language :
         {"en", "es", "fr", "it", "pt", "de", "ru", "id", "ko", "ja", "zh-CN", "zh-TW"}) {
        CLanguageManager::setDeviceLanguage(language);
        CLanguageManager::GetInstance()->loadData();
        // The prices are delivered before the menu and the shop are built, so that the shop's
        // buttons carry real price texts in this pass.
        hNetworkMessage::getInstance()->RiceiveInappList(DesktopHost::kPrices);
        engine::Director::instance().runWithScene(MainMenuScene::scene());
        runFrames(2);
        engine::Node* scene = engine::Director::instance().runningScene();

        OptionSidebarLayer* sidebar = OptionSidebarLayer::create();
        ASSERT_NE(sidebar, nullptr);
        scene->addChild(sidebar, 50);
        sidebar->sidebar_SlideIn();
        // The sidebar slides in over several frames and is checked once it has had time to arrive.
        runFrames(30);
        // The switch's text differs between its two states and either can be the longer one, so
        // the labels are refreshed and checked for both.
        for (bool colorAid : {false, true}) {
            hGameControl::getInstance()->m_bColorBlind = colorAid;
            sidebar->afterColorBlindChanged();
            expectLabelsInsidePlates(sidebar, std::string(language) + " sidebar");
        }
        scene->removeChild(sidebar);

        shopLayer* shop = shopLayer::createWithShop(0);
        ASSERT_NE(shop, nullptr);
        scene->addChild(shop, 50);
        runFrames(2);
        // The shop can hold more than one list, so the match also asks for visibility: find would
        // otherwise return a hidden one that happens to come first.
        auto* table = dynamic_cast<engine::TableView*>(find(shop, [](engine::Node* n) {
            return dynamic_cast<engine::TableView*>(n) != nullptr && n->isVisible();
        }));
        ASSERT_NE(table, nullptr);
        // The ruby rows at one end of the list and then at the other.
        for (bool bottom : {false, true}) {
            // Rows outside the view can't be judged by their pixels. Showing both ends of the list
            // brings the first and the last rows into view in turn.
            table->setContentOffset(bottom ? table->minContainerOffset() : table->maxContainerOffset());
            runFrames(1);
            const std::string where =
                std::string(language) + " ruby rows" + (bottom ? " scrolled to the other end" : "");
            expectLabelsInsidePlates(shop, where);
            // A ribbon's text, drawn, lies on the ribbon's band.
            const engine::Vec2 viewLow = table->parent()->convertToWorldSpace(table->boundingBox().origin);
            const float viewHigh = viewLow.y + table->boundingBox().size.height;
            std::vector<engine::Sprite*> ribbons;
            forEach(table, [&](engine::Node* n) {
                auto* sprite = dynamic_cast<engine::Sprite*>(n);
                if (!sprite || !sprite->texture()) return;
                const std::string& path = sprite->texture()->path();
                if (path.find("shop_btn_free") == std::string::npos &&
                    path.find("shop_btn_bq") == std::string::npos)
                    return;
                const engine::Vec2 low = sprite->convertToWorldSpace({0, 0});
                const engine::Vec2 high =
                    sprite->convertToWorldSpace({sprite->contentSize().width, sprite->contentSize().height});
                // Only ribbons wholly inside the view vertically are kept, as the list cuts off
                // the others. In a view from 200 to 900, a ribbon from 880 to 920 is left out,
                // since its band would look too short for its text.
                if (low.y >= viewLow.y && high.y <= viewHigh) ribbons.push_back(sprite);
            });
            EXPECT_FALSE(ribbons.empty()) << where;
            for (engine::Sprite* ribbon : ribbons) {
                auto* label = dynamic_cast<engine::Label*>(
                    find(ribbon, [](engine::Node* n) { return dynamic_cast<engine::Label*>(n) != nullptr; }));
                ASSERT_NE(label, nullptr) << where;
                // The label is hidden while the ribbon is measured. It is the ribbon's child, so
                // its own pixels would otherwise count as band, and text running over the edge
                // would still seem to lie within it.
                label->setVisible(false);
                const Ink band = inkOf(ribbon);
                label->setVisible(true);
                const Ink text = inkOf(label);
                ASSERT_FALSE(text.empty()) << where << " " << label->string();
                EXPECT_TRUE(text.within(band, 1)) << where << ": \"" << label->string() << "\" covers "
                                                  << text.box() << ", its ribbon " << band.box();
            }
        }
        auto* packagesTab = dynamic_cast<engine::MenuItem*>(itemWithData(shop, 103));
        ASSERT_NE(packagesTab, nullptr);
        // The tab is activated from code as a press would do it, and the packages are then checked
        // by the same rule as the ruby rows.
        packagesTab->activate();
        runFrames(2);
        expectLabelsInsidePlates(shop, std::string(language) + " packages");
        // The shop goes before the next language replaces the scene, so each pass starts with a
        // new menu, sidebar and shop.
        scene->removeChild(shop);
    }
    CLanguageManager::setDeviceLanguage(device);
    CLanguageManager::GetInstance()->loadData();
}

}  // namespace
