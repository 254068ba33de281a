/*
 * Plays the opponent's side of a versus match by answering the game's outgoing messages with hub
 * calls after short delays. Once active, it replies to each handshake code, and 24 starts a chain
 * of one-second ticks that raise and report its score. Matches are told apart by generation_:
 * callbacks of a match carry its number and do nothing once stop() has moved it on.
 */
#include "host/desktop/VersusBot.h"

#include <algorithm>
#include <utility>

#include "engine/Log.h"
#include "engine/Random.h"
#include "native/hNetworkMessage.h"

namespace {

constexpr float kAnswerDelay = 0.2f;
constexpr float kTickSeconds = 1.0f;
constexpr int kMatchTicks = 121;

hNetworkMessage* hub() {
    return hNetworkMessage::getInstance();
}

}  // namespace

VersusBot::VersusBot(Later later) : later_(std::move(later)) {}

void VersusBot::announce() {
    active_ = true;
    later_(kAnswerDelay, [] { hub()->RiceiveGooglePlayMsg('y', 0); });
    later_(1.0f, [this] { startHandshake(); });
}

void VersusBot::startHandshake() {
    active_ = true;
    engine::log(engine::LogLevel::Info, "[host] versus: matched with the bot");
    later_(kAnswerDelay, [] { hub()->RiceiveEnemyName("Bot"); });
}

// Unlike stop(), this also makes the bot deaf to further messages; stop() alone leaves it ready
// for a rematch.
void VersusBot::leave() {
    stop();
    active_ = false;
}

void VersusBot::sendStageValue() {
    // Drawn from the same 10 to 100 that the match set-up accepts.
    const int value = engine::Random::instance().range(10, 100);
    later_(kAnswerDelay, [value] { hub()->ReceiveIntMessage(68, value, 0); });
}

bool VersusBot::onMessage(int code, int /*value*/) {
    // False hands the message back to the host, which then handles it itself.
    if (!active_) return false;
    switch (code) {
        case 21:
            later_(kAnswerDelay, [] { hub()->setEnemyNation("zz"); });
            return true;
        case 22:
            later_(kAnswerDelay, [] { hub()->ReceiveIntMessage(67, 0, 0); });
            return true;
        case 23:
            // The first stage value answers with the bot's own; a rematch's
            // (28 follows it) the same.
            sendStageValue();
            return true;
        case 24: {
            stop();
            // Read after stop() has raised the number. If a second 24 arrives within the delay,
            // the first callback finds an older number and returns, so one chain of ticks runs.
            const int generation = generation_;
            later_(kAnswerDelay, [this, generation] {
                if (generation != generation_) return;
                score_ = 0;
                ticks_ = 0;
                playing_ = true;
                hub()->RiceiveGooglePlayMsg('e', 0);
                later_(kTickSeconds, [this, generation] { tick(generation); });
            });
            return true;
        }
        case 25:
            return true;
        case 26:
            // The player broke the whole map first: the bot's match is over.
            stop();
            return true;
        case 28:
            return true;
        case 31:
        case 66:
            leave();
            return true;
        default:
            return false;
    }
}

void VersusBot::tick(int generation) {
    if (generation != generation_ || !playing_) return;
    // The bot's clock runs out with the player's.
    if (++ticks_ > kMatchTicks) {
        playing_ = false;
        return;
    }
    // Without a target the score is not capped and the bot cannot finish first.
    const int target = target_ ? target_() : 0;
    // About one block a second, in bursts, as a volley breaks them.
    score_ += engine::Random::instance().range(0, 3);
    // With a target of 40, a score of 39 plus 3 is reported as 40, and the win follows.
    if (target > 0) score_ = std::min(score_, target);
    hub()->ReceiveIntMessage(70, score_, 0);
    if (target > 0 && score_ >= target) {
        playing_ = false;
        hub()->RiceiveGooglePlayMsg('g', 0);
        return;
    }
    // Each tick books the next, so returning early is enough to end the chain.
    later_(kTickSeconds, [this, generation] { tick(generation); });
}

void VersusBot::stop() {
    playing_ = false;
    ++generation_;
}
