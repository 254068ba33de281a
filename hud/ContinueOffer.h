// ContinueOffer: the first face of the result of a lost classic or stage
// game. It offers to play on for rubies: a title, the help picture and text,
// a 15-second countdown bar, the exit button and the continue button with its
// price tag. Bought, it charges the price of the next continue and counts it;
// declined or run out, its ResultLayer turns into the game's final result.
//
// ResultLayer owns it while the offer shows and builds it into its panel:
// the offer's pictures are children of the panel, its buttons report to the
// layer's buttonCallback (3 exit, 4 continue), and the countdown is the
// layer's m_pGauge. It is dropped when the panel is rebuilt.
#pragma once

class GameUI;
class ResultLayer;

namespace engine {
class ProgressTimer;
}

class ContinueOffer {
  public:
    // Builds the offer into the layer's panel and starts the countdown.
    explicit ContinueOffer(ResultLayer& layer);

    // Charges the next continue's price, stops the countdown, counts the
    // continue and reports it to `scene`'s item-use counters. False, and
    // nothing charged, when the player cannot pay.
    bool buy(GameUI* scene);
    // A shop opened over the offer holds the countdown until it closes.
    void pauseCountdown();
    void resumeCountdown();

  private:
    engine::ProgressTimer* m_pCountdown = nullptr;
};
