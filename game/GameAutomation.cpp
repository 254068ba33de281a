/*
 * Lets a script put blocks on the board, start a game and read its state as JSON. A start sets the
 * mode in hGameControl, because createScene takes no arguments, then replaces the game instance
 * and gives the new scene to the director; the daily mode leaves these steps to daily::startDaily.
 * Wrong words are refused with a message before the mode or the current game is changed. The dump
 * is built from the current game's fields, and is null under "game" when there is none.
 */
#include "game/GameAutomation.h"

#include <algorithm>

#include "base/Numbers.h"
#include "engine/Director.h"
#include "engine/PhysicsSprite.h"
#include "game/Daily.h"
#include "game/VortalinGame.h"
#include "progress/hGameControl.h"

namespace {

// Digits only, at least 1, no overflow.
bool parseStageNumber(const std::string& text, int& stage) {
    // Six digits at most, so the largest value, 999999, fits an int. A sign or a space is refused
    // here; an empty text passes this test and is left to parseNumber.
    if (text.size() > 6 || text.find_first_not_of("0123456789") != std::string::npos) return false;
    return base::parseNumber(text, stage) && stage >= 1;
}

}  // namespace

// Returns how many blocks landed, not how many were asked for: three cells, one of them with an
// unknown kind, give at most 2. A cell that fails is skipped and the rest still go in.
int placeBlocks(VortalinGame* game, const std::vector<BoardCell>& cells) {
    if (!game) return 0;
    int placed = 0;
    for (const BoardCell& cell : cells) {
        Block* block = Block::createwithBlockState(cell.kind, cell.durability, 1);
        if (block && game->placeBlock(cell.col, cell.row, block)) ++placed;
    }
    // Runs once after the loop, so the colours are worked out with all the new blocks in place.
    game->resetAllblockColor();
    return placed;
}

bool startGameFromScript(const std::vector<std::string>& words, std::string& error) {
    // Must come first, since words[0] is read just below.
    if (words.empty()) {
        error = "start takes MODE [STAGE]";
        return false;
    }
    hGameControl* control = hGameControl::getInstance();
    const std::string& mode = words[0];
    if (mode == "classic" || mode == "hundred") {
        if (words.size() > 1) {
            error = "start " + mode + " takes no stage";
            return false;
        }
        // Set only after the word count has passed, so a refused command leaves the mode as it
        // was.
        control->m_nGameMode = mode == "classic" ? eGameMode_Classic11 : eGameMode_100Ball;
    } else if (mode == "stage") {
        int stage = 0;
        // The count is tested first, so words[1] exists when it is parsed. Only the form of the
        // number is checked, not whether there is such a stage.
        if (words.size() != 2 || !parseStageNumber(words[1], stage)) {
            error = "start stage takes one stage number from 1";
            return false;
        }
        control->m_nGameMode = eGameMode_Stage;
        control->m_nNowStage = stage;
    } else if (mode == "versus") {
        if (words.size() > 1) {
            error = "start versus takes no stage";
            return false;
        }
        control->m_nGameMode = eGameMode_Versus;
    } else if (mode == "daily") {
        if (words.size() > 2) {
            error = "start daily takes at most a date";
            return false;
        }
        // Returns at once because startDaily has already created and shown the scene; going on
        // would destroy that game and build a second.
        return daily::startDaily(words.size() == 2 ? words[1] : daily::today(), error);
    } else {
        error = "start " + mode + ": the modes are classic, stage N, hundred, versus and daily [DATE]";
        return false;
    }
    // The old game goes first, so that isInstance below speaks for the new one; a game left over
    // would hide a failed start.
    VortalinGame::destroyInstance();
    engine::Scene* scene = VortalinGame::createScene();
    if (!VortalinGame::isInstance()) {
        control->m_nGameMode = eGameMode_None;
        error = "start " + mode + (words.size() > 1 ? " " + words[1] : "") + ": the game could not start";
        return false;
    }
    engine::Director& director = engine::Director::instance();
    // replaceScene needs a scene to replace, so the first one of the program goes through
    // runWithScene.
    if (director.runningScene()) {
        director.replaceScene(scene);
    } else {
        director.runWithScene(scene);
    }
    return true;
}

void addGameToDump(rapidjson::Value& dump, rapidjson::Document::AllocatorType& alloc) {
    // Stays null unless a game exists, so a reader of the dump can tell "no game" from an empty
    // board.
    rapidjson::Value game(rapidjson::kNullType);
    if (VortalinGame::isInstance()) {
        VortalinGame* scene = VortalinGame::getInstance();
        game.SetObject();
        game.AddMember("mode", scene->m_nGameMode, alloc);
        game.AddMember("order", scene->m_nGameOrder, alloc);
        game.AddMember("turn", scene->m_nTurnCount, alloc);
        game.AddMember("score", scene->m_nScore, alloc);
        game.AddMember("combo", scene->m_nComboPoint, alloc);
        game.AddMember("balls", static_cast<int>(scene->m_aBall.size()), alloc);
        rapidjson::Value launch(rapidjson::kArrayType);
        // rapidjson moves a value when it is added and leaves the source null, so each array here
        // is filled before it goes into its parent.
        launch.PushBack(scene->m_vLaunchPos.x, alloc).PushBack(scene->m_vLaunchPos.y, alloc);
        game.AddMember("launch", launch, alloc);
        game.AddMember("progress", scene->m_nProgressCount, alloc);
        game.AddMember("target", scene->m_nTargetCount, alloc);
        game.AddMember("speed", scene->m_fSpeed, alloc);
        game.AddMember("flying", scene->flyingBallCount(), alloc);
        rapidjson::Value board(rapidjson::kArrayType);
        // Indexed by row, then column. An empty cell is null and a block is a pair of kind and
        // durability: a normal block with 12 left is [1, 12].
        for (int row = 0; row < VortalinGame::kMaxRows; ++row) {
            rapidjson::Value cells(rapidjson::kArrayType);
            for (int col = 0; col < VortalinGame::kMaxCols; ++col) {
                rapidjson::Value cell(rapidjson::kNullType);
                if (const Block* block = scene->blockAt(col, row)) {
                    cell.SetArray();
                    cell.PushBack(static_cast<int>(block->m_eKind), alloc)
                        .PushBack(block->m_nDurability, alloc);
                }
                cells.PushBack(cell, alloc);
            }
            board.PushBack(cells, alloc);
        }
        game.AddMember("board", board, alloc);
        rapidjson::Value stocks(rapidjson::kArrayType);
        // One count per column stock. Entries of kind eBlock_None are included, since they too
        // wait their turn and leave a cell empty.
        for (const auto& stock : scene->m_aBlockStock)
            stocks.PushBack(static_cast<int>(stock->size()), alloc);
        game.AddMember("stocks", stocks, alloc);
        rapidjson::Value day(rapidjson::kNullType);
        // Null for any other game. The score here comes from the turn count, not m_nScore: turn 8
        // gives 7, and turn 1 or 0 gives 0.
        if (scene->isDaily()) {
            day.SetObject();
            // Copied through the allocator, so the dump does not depend on the scene's string
            // staying alive. The kit's words are literals and need no copy.
            day.AddMember("date", rapidjson::Value(scene->m_sDailyDate.c_str(), alloc), alloc);
            day.AddMember("scored", scene->m_bDailyScored, alloc);
            // The score the result shows: the volleys survived.
            day.AddMember("score", std::max(scene->m_nTurnCount - 1, 0), alloc);
            // What the attempt plays with: the standard kit, or the player's own.
            day.AddMember("kit", rapidjson::StringRef(scene->m_bStandardKit ? "standard" : "own"), alloc);
            // Only once the player has ended the scored attempt early.
            if (scene->m_bDailyLeft) day.AddMember("left", true, alloc);
        }
        game.AddMember("daily", day, alloc);
    }
    // AddMember does not look for an existing name, so adding again would leave two "game"
    // members; an earlier one is overwritten instead.
    if (dump.HasMember("game")) {
        dump["game"] = game;
    } else {
        dump.AddMember("game", game, alloc);
    }
}
