// The daily challenge's result: the ResultLayer's panel for a daily, taller
// than a classic game's so that the day's board fits on it. From the top:
// the title and the date, the score counted up, a line saying where the
// submission stands (the rank once the server ranked it), the top 10 with
// the player's own line marked, that line again under them when the player
// is not among them, then the bonus gauge and the retry button as in
// classic.
#include <algorithm>
#include <string>

#include "base/Numbers.h"
#include "engine/Label.h"
#include "engine/Scale9Sprite.h"
#include "engine/Scheduler.h"
#include "engine/Sprite.h"
#include "hud/ResultLayer.h"
#include "hud/detail/DigitLabel.h"
#include "i18n/CLanguageManager.h"

namespace {

constexpr engine::Color3B kTitleColor{255, 218, 177};
constexpr engine::Color3B kTextColor{117, 78, 61};
constexpr engine::Color3B kQuietColor{160, 128, 108};
// The player's own line: dark text on a warm band.
constexpr engine::Color4B kOwnBand{250, 196, 96, 255};
constexpr engine::Color3B kOwnText{92, 46, 20};

// Heights on the panel, from its top.
constexpr float kDateBelowTop = 112;
constexpr float kScoreBelowTop = 178;
constexpr float kStatusBelowTop = 246;
constexpr float kFirstRowBelowTop = 282;
constexpr float kRowHeight = 26;
// The player's own line under the top 10, when it is not among them.
constexpr float kGapBelowLast = 15, kOwnBelowLast = 38;
// Columns: the place ends at the first, the name starts at the second, the
// score ends at the third.
constexpr float kPlaceRight = 118, kNameLeft = 134, kScoreRight = 478;
constexpr float kBandLeft = 36, kBandWidth = 458;
constexpr float kRowFont = 20;
// The bonus gauge's height on the panel, as a fraction of it: under the
// board, clear of the retry button.
constexpr float kGaugeAt = 0.227f;

const std::string& text(const char* key) {
    return CLanguageManager::GetInstance()->getLanguageTextByKey(key);
}

// A label in the current language's font (the key's style) with `shown` as
// its text.
engine::Label* textLabel(const char* key, const std::string& shown, float fontSize, engine::Color3B color) {
    engine::Label* label = CLanguageManager::createLabel(key);
    label->setString(shown);
    label->setFontSize(fontSize);
    label->setColor(color);
    return label;
}

// Shrinks a label's font until its text is at most `width` wide.
void fitWidth(engine::Label* label, float width) {
    for (int i = 0; i < 4 && label->contentSize().width > width && label->fontSize() > 1; ++i)
        label->setFontSize(std::max(1.0f, label->fontSize() * width / label->contentSize().width));
}

std::string withNumber(std::string line, std::int64_t n) {
    const auto at = line.find("%d");
    if (at != std::string::npos) line.replace(at, 2, std::to_string(n));
    return line;
}

// What the status line says for a board's state.
std::string statusText(const DailyBoard& board) {
    if (board.state == "ranked") return withNumber(text("daily_board_rank"), board.rank);
    if (board.state == "waiting") return text("daily_board_waiting");
    if (board.state == "refused") return text("daily_board_refused");
    if (board.state == "offline") return text("daily_board_offline");
    if (board.state == "signin") return text("daily_board_signin");
    if (board.state == "practice") return text("daily_board_practice");
    return {};
}

}  // namespace

bool ResultLayer::initWithDailyMode(const std::string& date) {
    setCommonUI(kDailyPanelSize);
    m_pPanel->setTag(resulttag::kFinalPanel);
    const engine::Size panel = m_pPanel->contentSize();
    // Clear of the close cross in the header's corner, in every language.
    if (auto* title = dynamic_cast<engine::Label*>(addTitle(
            "daily_result_title", {0.5f, (panel.height - 43) / panel.height}, resulttag::kDailyTitle)))
        fitWidth(title, panel.width - 2 * 72);
    // The rubies' display sits above the taller panel.
    if (engine::Node* rubies = getChildByTag(resulttag::kRubyDisplay))
        rubies->setPositionY(m_pPanel->positionY() + panel.height / 2 + 12 +
                             rubies->contentSize().height / 2);

    engine::Label* day = textLabel("daily_result_title", date, 24, kQuietColor);
    day->setAnchorPoint({0.5f, 0.5f});
    day->setPosition(panel.width / 2, panel.height - kDateBelowTop);
    m_pPanel->addChild(day, 2, resulttag::kDailyDate);

    engine::Label* shown = hud::detail::digitLabel("game/game_text_nownumber.webp");
    shown->setAnchorPoint({0.5f, 0.5f});
    shown->setScale(1.2f);
    shown->setColor(kTextColor);
    shown->setPosition(panel.width / 2, panel.height - kScoreBelowTop);
    shown->setString(std::to_string(m_nShownScore));
    m_pPanel->addChild(shown, 2, resulttag::kScore);

    addFinalButtons(8, "game/result/result_btn_retry.png");
    addBonusGauge(kGaugeAt);
    setGetItem();
    showDailyBoard({});
    schedule([this](float dt) { updateScore(dt); }, 0, engine::Scheduler::kRepeatForever, 0.3f,
             "updateScore");
    return true;
}

void ResultLayer::showDailyBoard(const DailyBoard& board) {
    if (!m_pPanel) return;
    m_pPanel->removeChildByTag(resulttag::kDailyBoard);
    const engine::Size panel = m_pPanel->contentSize();
    engine::Node* plate = engine::Node::create();
    plate->setContentSize(panel);
    m_pPanel->addChild(plate, 2, resulttag::kDailyBoard);

    engine::Label* status = textLabel("daily_board_rank", statusText(board), 24,
                                      board.state == "ranked" ? kTextColor : kQuietColor);
    status->setAnchorPoint({0.5f, 0.5f});
    status->setPosition(panel.width / 2, panel.height - kStatusBelowTop);
    fitWidth(status, kBandWidth);
    plate->addChild(status);

    const bool meInTop = board.meInTop();
    auto addRow = [&](float y, const std::string& place, std::int64_t user, std::int64_t score) {
        const bool mine = !board.me.empty() && std::to_string(user) == board.me;
        const engine::Color3B color = mine ? kOwnText : kTextColor;
        if (mine) {
            engine::LayerColor* band = engine::LayerColor::create(kOwnBand, kBandWidth, kRowHeight - 2);
            band->setTag(resulttag::kDailyOwnLine);
            band->setPosition(kBandLeft, y - (kRowHeight - 2) / 2);
            plate->addChild(band);
        }
        engine::Label* at = textLabel("daily_board_you", place, kRowFont, color);
        at->setAnchorPoint({1, 0.5f});
        at->setPosition(kPlaceRight, y);
        plate->addChild(at);
        const std::string name =
            "#" + std::to_string(user) + (mine ? "  (" + text("daily_board_you") + ")" : "");
        engine::Label* who = textLabel("daily_board_you", name, kRowFont, color);
        who->setAnchorPoint({0, 0.5f});
        who->setPosition(kNameLeft, y);
        fitWidth(who, kScoreRight - kNameLeft - 90);
        plate->addChild(who);
        engine::Label* points = textLabel("daily_board_you", std::to_string(score), kRowFont, color);
        points->setAnchorPoint({1, 0.5f});
        points->setPosition(kScoreRight, y);
        plate->addChild(points);
    };
    const float first = panel.height - kFirstRowBelowTop;
    const float last = first - kRowHeight * static_cast<float>(DailyBoard::kTop - 1);
    std::size_t place = 0;
    for (const DailyBoard::Entry& e : board.top) {
        if (place == DailyBoard::kTop) break;
        addRow(first - kRowHeight * static_cast<float>(place), std::to_string(place + 1) + ".", e.user,
               e.score);
        ++place;
    }
    // Ranked below the top 10: a gap, then the player's own line.
    if (board.state == "ranked" && !meInTop && board.rank > 0 && !board.me.empty()) {
        engine::Label* gap = textLabel("daily_board_you", "···", kRowFont, kQuietColor);
        gap->setAnchorPoint({1, 0.5f});
        gap->setPosition(kPlaceRight, last - kGapBelowLast);
        plate->addChild(gap);
        std::int64_t user = 0;
        base::parseNumber(board.me, user);
        addRow(last - kOwnBelowLast, std::to_string(board.rank) + ".", user, m_nFinalScore);
    }
}
