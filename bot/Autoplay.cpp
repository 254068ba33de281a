#include "bot/Autoplay.h"

#include <rapidjson/document.h>

#include <algorithm>
#include <memory>

#include "base/Json.h"
#include "bot/AimPolicy.h"
#include "engine/Director.h"
#include "engine/Event.h"
#include "engine/Menu.h"
#include "game/GameAutomation.h"
#include "game/VortalinGame.h"
#include "native/hNetworkMessage.h"
#include "progress/hGameControl.h"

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
bool versusOutcome(AutoplayResult::VersusMatch& match, std::string& error) {
    engine::Director& director = engine::Director::instance();
    hNetworkMessage* hub = hNetworkMessage::getInstance();
    bool judged = false;
    for (int frame = 0; frame < 60 * 5 && !judged; ++frame) {
        if (!VortalinGame::isInstance()) break;
        if (VortalinGame::getInstance()->resultLayer()) {
            judged = true;
            match.won = hub->m_pMeInfo->m_nMatchScore >= hub->m_pEnemyInfo->m_nMatchScore;
            break;
        }
        director.drawFrame(kFrame);
    }
    if (!judged) {
        error = "the versus match ended without its result screen";
        return false;
    }
    for (int frame = 0; frame < kVersusLingerFrames && VortalinGame::isInstance(); ++frame) {
        if (opponentLostShown(*VortalinGame::getInstance())) match.opponentLeft = true;
        director.drawFrame(kFrame);
    }
    if (!VortalinGame::isInstance()) {
        error = "the game scene ended on the versus result";
        return false;
    }
    match.stage = hGameControl::getInstance()->m_nNowStage;
    match.target = VortalinGame::getInstance()->m_nTargetCount;
    match.me = hub->m_pMeInfo->m_nMatchScore;
    match.enemy = hub->m_pEnemyInfo->m_nMatchScore;
    return true;
}

// The result screen's rematch button, as soon as the screen lets it be
// pressed (its buttons wait for the count-up).
bool pressRematch(std::string& error) {
    constexpr std::intptr_t kRematchButton = 10;
    for (int frame = 0; frame < 60 * 10; ++frame) {
        if (engine::pressMenuItem(kRematchButton)) return true;
        engine::Director::instance().drawFrame(kFrame);
    }
    error = "the versus result offered no rematch";
    return false;
}

}  // namespace

std::optional<AutoplayResult> autoplay(const AutoplayOptions& options, std::string& error) {
    std::unique_ptr<AimPolicy> policy = makeAimPolicy(options.policy, options.seed);
    if (!policy) {
        error = "unknown policy \"" + options.policy + "\" (known: " + joined(aimPolicyNames()) + ")";
        return std::nullopt;
    }
    BotSkill skill;
    if (!options.level.empty()) {
        const std::optional<BotSkill> named = botSkillNamed(options.level);
        if (!named) {
            error = "unknown bot level \"" + options.level + "\" (known: " + joined(botLevelNames()) + ")";
            return std::nullopt;
        }
        skill = *named;
        policy = withSkill(std::move(policy), skill, options.seed);
    }
    // The pause before each versus shot, drawn from the bot's own source so
    // that the game's is not disturbed.
    engine::Random thinking(options.seed ^ 0x7417ULL);
    auto thinkFrames = [&](const VortalinGame& g) {
        if (g.m_nGameMode != eGameMode_Versus || skill.thinkMaxSeconds <= 0) return 0;
        return static_cast<int>(thinking.range(skill.thinkMinSeconds, skill.thinkMaxSeconds) * 60);
    };
    if (options.start.empty()) {
        error = "nothing to start: give the words of `start`, e.g. \"stage 12\"";
        return std::nullopt;
    }
    if (!startGameFromScript(options.start, error)) return std::nullopt;

    AutoplayResult result;
    result.mode = options.start[0];
    engine::Director& director = engine::Director::instance();
    VortalinGame* game = nullptr;
    // Plays until the game (or the match) is over; false and `error` when it
    // cannot be played on.
    auto playToEnd = [&]() -> bool {
        long waited = 0;
        int readyFrames = 0;
        int think = -1;
        for (;;) {
            director.drawFrame(kFrame);
            if (!VortalinGame::isInstance()) {
                error = "the game scene ended before the game did";
                return false;
            }
            game = VortalinGame::getInstance();
            if (game->m_nGameOrder == eGameOrder_GameOver) {
                result.ended = true;
                break;
            }
            if (game->m_nGameMode == eGameMode_Versus && opponentLostShown(*game)) {
                const std::string why = options.matchLostReason ? options.matchLostReason() : std::string();
                error = why.empty() ? "the opponent was lost before the match had a result (notice 106)"
                                    : "no match: " + why + " (notice 106)";
                return false;
            }
            if (game->m_nGameOrder != eGameOrder_Ready || ++readyFrames < kSettleFrames) {
                if (game->m_nGameOrder != eGameOrder_Ready) readyFrames = 0, think = -1;
                if (++waited > kMaxWaitFrames) {
                    error = "the game did not come back to its ready state after volley " +
                            std::to_string(result.turns);
                    return false;
                }
                continue;
            }
            if (result.turns >= options.maxVolleys) {
                result.stopped = "turn limit";
                break;
            }
            if (think < 0) think = thinkFrames(*game);
            if (think > 0) {
                --think;
                continue;
            }
            think = -1;
            const engine::Vec2 touch = policy->chooseTouch(*game);
            if (!touchAt(touch)) {
                error = "the game did not take the shot at (" + std::to_string(touch.x) + ", " +
                        std::to_string(touch.y) + ")";
                return false;
            }
            ++result.turns;
            waited = 0;
            readyFrames = 0;
        }
        return true;
    };
    if (!playToEnd()) return std::nullopt;

    if (game->m_nGameMode == eGameMode_Versus) {
        for (int played = 1;; ++played) {
            AutoplayResult::VersusMatch match;
            match.turns = result.turns;
            if (!versusOutcome(match, error)) return std::nullopt;
            result.matches.push_back(match);
            if (played >= options.matches) return result;
            if (!pressRematch(error)) return std::nullopt;
            result.turns = 0;
            if (!playToEnd()) return std::nullopt;
        }
    }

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
    if (result.mode == "versus") {
        std::string lines;
        for (const AutoplayResult::VersusMatch& match : result.matches) {
            rapidjson::Document line(rapidjson::kObjectType);
            auto& a = line.GetAllocator();
            line.AddMember("mode", "versus", a);
            line.AddMember("stage", match.stage, a);
            line.AddMember("target", match.target, a);
            line.AddMember("turns", match.turns, a);
            line.AddMember("result", rapidjson::StringRef(match.won ? "win" : "lose"), a);
            line.AddMember("me", match.me, a);
            line.AddMember("enemy", match.enemy, a);
            if (match.opponentLeft) line.AddMember("opponentLeft", true, a);
            lines += (lines.empty() ? "" : "\n") + base::jsonText(line);
        }
        return lines;
    }
    rapidjson::Document json(rapidjson::kObjectType);
    auto& alloc = json.GetAllocator();
    json.AddMember("mode", rapidjson::Value(result.mode.c_str(), alloc), alloc);
    rapidjson::Value stage;
    if (result.stage > 0) stage.SetInt(result.stage);
    json.AddMember("stage", stage, alloc);
    json.AddMember("turns", result.turns, alloc);
    json.AddMember("cleared", result.cleared, alloc);
    json.AddMember("score", result.score, alloc);
    json.AddMember("stars", result.stars, alloc);
    if (!result.stopped.empty())
        json.AddMember("stopped", rapidjson::Value(result.stopped.c_str(), alloc), alloc);
    return base::jsonText(json);
}

}  // namespace bot
