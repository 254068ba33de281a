/*
 * Drives a horizontal progress bar and three star sprites from a stage score. init builds the bar;
 * initData has to follow before there are stars, because rebuildStars creates them and records the
 * target. setCount stores the score and passes the bar's goal to moveGauge, which runs checkStar
 * during the move and settleStars at its end. checkStar goes by where the bar is, settleStars by
 * the whole-number rule in starsForScore, so the resting state depends on the score and not on
 * frame timing.
 */
#include "hud/StarGauge.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "engine/Action.h"
#include "engine/Log.h"
#include "engine/ProgressTimer.h"
#include "engine/Sprite.h"

namespace {

constexpr const char* kBackgroundImage = "game/game_img_stagegaugebg.webp";
constexpr const char* kBarImage = "game/game_img_stagegauge.webp";
constexpr const char* kSlotImage = "game/game_img_stardi0.png";
constexpr const char* kStarImage = "game/game_img_starenable.png";
constexpr const char* kCheckTimer = "checkStar";

// An unlit star is transparent and five times its size, so lighting it shrinks it into its slot
// while it fades in.
constexpr float kUnlitScale = 5;
constexpr float kStarChangeTime = 0.5f;
// A star in its change counts above this opacity: once more than half visible.
constexpr int kCountedOpacity = 125;
constexpr float kNewGameDrainTime = 0.3f;
constexpr float kScoreMoveTime = 0.2f;
constexpr float kRestartDrainTime = 1.0f;

}  // namespace

StageTimePannelLayer* StageTimePannelLayer::create() {
    return engine::createObject<StageTimePannelLayer>();
}

StageTimePannelLayer::~StageTimePannelLayer() = default;

bool StageTimePannelLayer::init() {
    if (!Layer::init()) return false;
    engine::Sprite* background = engine::Sprite::create(kBackgroundImage);
    if (!background) return false;
    addChild(background);

    m_pStarGauge = engine::ProgressTimer::create(engine::Sprite::create(kBarImage));
    if (!m_pStarGauge) return false;
    // Midpoint x 0 with a change rate of 1 in x and 0 in y makes the bar grow from its left end at
    // full height.
    m_pStarGauge->setType(engine::ProgressTimer::Type::Bar);
    m_pStarGauge->setMidpoint({0, 1});
    m_pStarGauge->setBarChangeRate({1, 0});
    m_pStarGauge->setPercentage(0);
    addChild(m_pStarGauge);
    // The stars stand on the bar's own ends and at 70 % of it, where the fill
    // is when they light; the frame around the bar is wide enough to hold
    // the end stars.
    m_fGaugeWidth = m_pStarGauge->contentSize().width;
    return true;
}

// The products are taken in 64 bits because score * 10 could overflow an int. With a target of 50,
// a score of 35 gives 350 >= 350 and two stars, 34 gives 340 and one, 50 gives three.
int StageTimePannelLayer::starsForScore(int score, int targetScore) {
    if (targetScore <= 0) return 1;
    // Whole numbers, so that exactly 70 % of any target reaches the second star.
    const std::int64_t s = score, t = targetScore;
    if (s >= t) return 3;
    if (s * 10 >= t * 7) return 2;
    return 1;
}

// The old move and its timer go before the stars are rebuilt; otherwise its end callback could cut
// in on the new game, or checkStar could light new stars from a bar that is still high. This drain
// runs without checkStar, since rebuildStars has already set the stars for a score of 0.
void StageTimePannelLayer::initData(int targetScore) {
    m_pStarGauge->stopAllActions();
    removeCheckTimer();
    if (targetScore <= 0)
        engine::logf("[kyx] star gauge: target score %d, only the first star can be earned", targetScore);
    rebuildStars(targetScore);
    const float from = std::trunc(m_pStarGauge->percentage());
    m_pStarGauge->runAction(engine::ProgressFromTo::create(kNewGameDrainTime, from, 0));
}

// The score is stored before the move starts because settleStars reads it at the end. With a
// target of 50, a score of 35 moves the bar to 70 and 60 is held at 100; a target of 0 or less
// keeps the bar at 0 without dividing.
void StageTimePannelLayer::setCount(int score) {
    m_nScore = score;
    float percent = 0;
    if (m_nMaxScore > 0)
        percent = std::clamp(static_cast<float>(score) / static_cast<float>(m_nMaxScore) * 100, 0.0f, 100.0f);
    moveGauge(percent, kScoreMoveTime);
}

// Tested from the third star down, so the highest visible one decides. Opacity 126 counts and 125
// does not; a star that does not exist reads as 0, which makes 1 the lowest answer.
int StageTimePannelLayer::getEnableStar() {
    // What the player sees: a star counts once it is more than half visible.
    auto opacityOf = [this](int tag) {
        const engine::Node* star = getChildByTag(tag);
        return star ? static_cast<int>(star->opacity()) : 0;
    };
    if (opacityOf(startag::kThirdStar) > kCountedOpacity) return 3;
    if (opacityOf(startag::kSecondStar) > kCountedOpacity) return 2;
    return 1;
}

// Keeps the current target, but rebuildStars sets the score to 0, so the settling at the end of
// this drain leaves one star.
void StageTimePannelLayer::resetStar_Zero() {
    m_pStarGauge->stopAllActions();
    rebuildStars(m_nMaxScore);
    moveGauge(0, kRestartDrainTime);
}

float StageTimePannelLayer::gaugePercentage() const {
    return m_pStarGauge->percentage();
}

void StageTimePannelLayer::rebuildStars(int targetScore) {
    // The three slots share one tag, so each tag is removed until none is found; a single removal
    // would leave two old slots behind.
    for (int tag : {startag::kSlot, startag::kFirstStar, startag::kSecondStar, startag::kThirdStar})
        while (engine::Node* child = getChildByTag(tag)) removeChild(child, true);

    m_nMaxScore = targetScore;
    m_nScore = 0;
    m_fStarRate2 = 0.7f;
    m_fStarRate3 = 1.0f;
    const float w = m_fGaugeWidth;
    // Centres the span on the origin: for a bar 200 wide the stars stand at -100, 0.7 * 200 - 100
    // = 40 and 100.
    m_vStarPos = {engine::Vec2{-w / 2, 0}, engine::Vec2{m_fStarRate2 * w - w / 2, 0},
                  engine::Vec2{m_fStarRate3 * w - w / 2, 0}};

    for (int k = 0; k < 3; ++k) {
        engine::Sprite* slot = engine::Sprite::create(kSlotImage);
        slot->setPosition(m_vStarPos[k]);
        addChild(slot, 0, startag::kSlot);
        engine::Sprite* star = engine::Sprite::create(kStarImage);
        star->setPosition(m_vStarPos[k]);
        star->setOpacity(0);
        star->setScale(kUnlitScale);
        // The first star lights over its neighbours' slots.
        addChild(star, k == 0 ? 1 : 0, startag::kFirstStar + k);
        m_bStarLit[k] = false;
    }
    setStar(startag::kFirstStar, true);
}

void StageTimePannelLayer::moveGauge(float toPercent, float duration) {
    // Also drops the end callback of an earlier move, so that only the newest move settles the
    // stars.
    m_pStarGauge->stopAllActions();
    const float from = std::trunc(m_pStarGauge->percentage());
    m_pStarGauge->runAction(engine::Sequence::create(
        {engine::ProgressFromTo::create(duration, from, toPercent), engine::CallFunc::create([this] {
             settleStars();
             removeCheckTimer();
         })}));
    schedule([this](float dt) { checkStar(dt); }, 0, kCheckTimer);
}

// `tag` must be one of the three star tags, since its distance from the first indexes m_bStarLit.
void StageTimePannelLayer::setStar(int tag, bool lit) {
    // Recorded first, so the end of a move compares with where each star is
    // going, also while its change is still running.
    m_bStarLit[tag - startag::kFirstStar] = lit;
    engine::Node* star = getChildByTag(tag);
    if (!star) return;
    engine::FiniteTimeAction* fade =
        lit ? static_cast<engine::FiniteTimeAction*>(engine::FadeIn::create(kStarChangeTime))
            : engine::FadeOut::create(kStarChangeTime);
    star->runAction(
        engine::Spawn::create({engine::ScaleTo::create(kStarChangeTime, lit ? 1.0f : kUnlitScale), fade}));
}

void StageTimePannelLayer::checkStar(float) {
    const float p = m_pStarGauge->percentage() / 100;
    // A star whose change is still running is left alone; otherwise every check would start
    // another fade on top of it. The opacity tests below then pass over a star that has already
    // reached its goal.
    auto idle = [](engine::Node* star) { return star && star->numberOfRunningActions() == 0; };
    engine::Node* second = getChildByTag(startag::kSecondStar);
    engine::Node* third = getChildByTag(startag::kThirdStar);
    if (p >= m_fStarRate2 && idle(second) && second->opacity() <= 253) setStar(startag::kSecondStar, true);
    if (p >= m_fStarRate3 && idle(third) && third->opacity() <= 253) setStar(startag::kThirdStar, true);
    if (p < m_fStarRate2 && idle(second) && second->opacity() > 0) setStar(startag::kSecondStar, false);
    if (p < m_fStarRate3 && idle(third) && third->opacity() > 0) setStar(startag::kThirdStar, false);
}

void StageTimePannelLayer::settleStars() {
    const int earned = starsForScore(m_nScore, m_nMaxScore);
    for (int tag : {startag::kSecondStar, startag::kThirdStar}) {
        // Tag 702 gives 2 and 703 gives 3: the number of stars that must be earned for this one to
        // be lit.
        const bool wanted = earned >= tag - startag::kFirstStar + 1;
        if (isStarLit(tag) == wanted) continue;
        // A change the other way may still be running, and both would then write the star's scale
        // and opacity.
        if (engine::Node* star = getChildByTag(tag)) star->stopAllActions();
        setStar(tag, wanted);
    }
}

void StageTimePannelLayer::removeCheckTimer() {
    unschedule(kCheckTimer);
}
