#include "bot/Autoplay.h"

#include <rapidjson/document.h>

#include <algorithm>
#include <memory>

#include "bot/AimPolicy.h"
#include "engine/Director.h"
#include "engine/Event.h"
#include "game/GameAutomation.h"
#include "game/VortalinGame.h"
#include "native/hNetworkMessage.h"
#include "progress/hGameControl.h"
#include "util/JsonText.h"

namespace bot {
namespace {

constexpr float kFrame = 1.0f / 60.0f;
// Ready must hold for a moment: the scene hands it back on a delayed call
// and may still be settling the board on the same frame.
constexpr int kSettleFrames = 2;
// Longest stretch without Ready (start banner, a volley and its row
// advance) before the game is taken to be stuck: ten minutes of game time.
constexpr long kMaxWaitFrames = 60L * 600;
// After a versus result the bot keeps watching this long, so that the last
// scores of both sides have crossed before it reports them.
constexpr int kVersusLingerFrames = 60 * 3;
// The tag of the opponent-lost notice on the game scene.
constexpr int kOpponentLostTag = 106;

bool opponentLostShown(const VortalinGame& game) {
    if (game.getChildByTag(kOpponentLostTag)) return true;
    engine::Scene* scene = engine::Director::instance().runningScene();
    return scene && scene->getChildByTag(kOpponentLostTag);
}

std::string joined(const std::vector<std::string>& words) {
    std::string text;
    for (const std::string& w : words) text += (text.empty() ? "" : " ") + w;
    return text;
}

bool touchAt(engine::Vec2 p) {
    auto& dispatcher = engine::Director::instance().eventDispatcher();
    dispatcher.dispatchTouch(engine::TouchPhase::Began, 0, p);
    dispatcher.dispatchTouch(engine::TouchPhase::Moved, 0, p);
    dispatcher.dispatchTouch(engine::TouchPhase::Ended, 0, p);
    return VortalinGame::isInstance() && VortalinGame::getInstance()->m_nGameOrder == eGameOrder_Shoot;
}

// The versus result once the match is over: the verdict when the result
// screen appears, the counts a few seconds later.
std::optional<AutoplayResult> versusOutcome(AutoplayResult result, std::string& error) {
    engine::Director& director = engine::Director::instance();
    hNetworkMessage* hub = hNetworkMessage::getInstance();
    bool judged = false;
    for (int frame = 0; frame < 60 * 5 && !judged; ++frame) {
        if (!VortalinGame::isInstance()) break;
        if (VortalinGame::getInstance()->resultLayer()) {
            judged = true;
            result.won = hub->m_pMeInfo->m_nMatchScore >= hub->m_pEnemyInfo->m_nMatchScore;
            break;
        }
        director.drawFrame(kFrame);
    }
    if (!judged) {
        error = "the versus match ended without its result screen";
        return std::nullopt;
    }
    for (int frame = 0; frame < kVersusLingerFrames && VortalinGame::isInstance(); ++frame) {
        if (opponentLostShown(*VortalinGame::getInstance())) result.opponentLeft = true;
        director.drawFrame(kFrame);
    }
    result.stage = hGameControl::getInstance()->m_nNowStage;
    result.me = hub->m_pMeInfo->m_nMatchScore;
    result.enemy = hub->m_pEnemyInfo->m_nMatchScore;
    return result;
}

}  // namespace

std::optional<AutoplayResult> autoplay(const AutoplayOptions& options, std::string& error) {
    std::unique_ptr<AimPolicy> policy = makeAimPolicy(options.policy, options.seed);
    if (!policy) {
        error = "unknown policy \"" + options.policy + "\" (known: " + joined(aimPolicyNames()) + ")";
        return std::nullopt;
    }
    if (options.start.empty()) {
        error = "nothing to start: give the words of `start`, e.g. \"stage 12\"";
        return std::nullopt;
    }
    if (!startGameFromScript(options.start, error)) return std::nullopt;

    AutoplayResult result;
    result.mode = options.start[0];
    engine::Director& director = engine::Director::instance();
    long waited = 0;
    int readyFrames = 0;
    VortalinGame* game = nullptr;
    for (;;) {
        director.drawFrame(kFrame);
        if (!VortalinGame::isInstance()) {
            error = "the game scene ended before the game did";
            return std::nullopt;
        }
        game = VortalinGame::getInstance();
        if (game->m_nGameOrder == eGameOrder_GameOver) {
            result.ended = true;
            break;
        }
        if (game->m_nGameMode == eGameMode_Versus && opponentLostShown(*game)) {
            error = "the opponent was lost before the match had a result (notice 106)";
            return std::nullopt;
        }
        if (game->m_nGameOrder != eGameOrder_Ready || ++readyFrames < kSettleFrames) {
            if (game->m_nGameOrder != eGameOrder_Ready) readyFrames = 0;
            if (++waited > kMaxWaitFrames) {
                error = "the game did not come back to its ready state after volley " +
                        std::to_string(result.turns);
                return std::nullopt;
            }
            continue;
        }
        if (result.turns >= options.maxVolleys) {
            result.stopped = "turn limit";
            break;
        }
        const engine::Vec2 touch = policy->chooseTouch(*game);
        if (!touchAt(touch)) {
            error = "the game did not take the shot at (" + std::to_string(touch.x) + ", " +
                    std::to_string(touch.y) + ")";
            return std::nullopt;
        }
        ++result.turns;
        waited = 0;
        readyFrames = 0;
    }

    if (game->m_nGameMode == eGameMode_Versus) return versusOutcome(result, error);

    // Classic scores count the turns survived, as its HUD and result show.
    const bool classic = game->m_nGameMode == eGameMode_Classic7 || game->m_nGameMode == eGameMode_Classic11;
    result.score = classic ? std::max(game->m_nTurnCount - 1, 0) : game->m_nScore;
    result.stars = game->getNowStarNum();
    if (game->m_nGameMode == eGameMode_Stage) {
        result.stage = hGameControl::getInstance()->m_nNowStage;
        result.cleared =
            result.ended && game->m_nTargetCount > 0 && game->m_nProgressCount >= game->m_nTargetCount;
    } else if (game->m_nGameMode == eGameMode_100Ball) {
        result.stage = hGameControl::getInstance()->m_nNowStage;
        // The hundred-ball game is one volley; playing it through is its clear.
        result.cleared = result.ended;
    }
    return result;
}

std::string toJsonLine(const AutoplayResult& result) {
    rapidjson::Document json(rapidjson::kObjectType);
    auto& alloc = json.GetAllocator();
    json.AddMember("mode", rapidjson::Value(result.mode.c_str(), alloc), alloc);
    rapidjson::Value stage;
    if (result.stage > 0) stage.SetInt(result.stage);
    json.AddMember("stage", stage, alloc);
    json.AddMember("turns", result.turns, alloc);
    if (result.mode == "versus") {
        json.AddMember("result", rapidjson::StringRef(result.won ? "win" : "lose"), alloc);
        json.AddMember("me", result.me, alloc);
        json.AddMember("enemy", result.enemy, alloc);
        if (result.opponentLeft) json.AddMember("opponentLeft", true, alloc);
        return util::jsonText(json);
    }
    json.AddMember("cleared", result.cleared, alloc);
    json.AddMember("score", result.score, alloc);
    json.AddMember("stars", result.stars, alloc);
    if (!result.stopped.empty())
        json.AddMember("stopped", rapidjson::Value(result.stopped.c_str(), alloc), alloc);
    return util::jsonText(json);
}

}  // namespace bot
