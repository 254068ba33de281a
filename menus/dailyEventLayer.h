// The seven-day check-in popup of the main menu. Once per server day the
// player collects the reward of the current day of the cycle; afterwards one
// reward video may pay a ruby bonus. Whether today's reward is open, the
// seconds to the next server day and the videos left come from the game
// server through hGameControl; the popup asks for them when it does not know
// them and rebuilds its buttons on "updateQiaodao". The main menu adds it at
// z 8, tag 15, named "DailyBouns"; it removes itself when closed.
#pragma once

#include <string>

#include "base/Economy.h"
#include "engine/Label.h"
#include "engine/Node.h"

class dailyEventLayer : public engine::Layer {
  public:
    static dailyEventLayer* create();
    bool init() override;
    // 0 close, 1 collect, 2 the hint bubble, 3 the video, 4 dismiss the
    // reward effect.
    void ButtonCallback(engine::Ref* sender);
    // Grants the shown day's reward, moves the cycle on and saves both.
    void doReward();
    void showEffect();
    void buildOkBtn();
    void buildVideoBtn(bool received);
    void updateDay();
    void freshTime(float dt);
    // The video bonus of the shown day.
    int getRubyReward() const { return videoBonus(m_nShowDay); }
    void onExit() override;

    int shownDay() const { return m_nShowDay; }
    std::string typeName() const override { return "dailyEventLayer"; }

    // The day the popup shows for a today-bonus state and a day counter.
    static int shownDayFor(int state, int counter);
    // The countdown's text of s seconds: "hh:mm:ss".
    static std::string countdownText(int seconds);
    static int videoBonus(int day);

    static constexpr int kZOrder = 8;
    static constexpr int kTag = 15;
    static constexpr const char* kName = "DailyBouns";
    static constexpr int kDays = economy::kCheckInDays;

  protected:
    ~dailyEventLayer() override;

  private:
    void _grantDay(int day);
    // Greys the days before the shown one, and the shown one once taken,
    // and marks them.
    void _drawDays();
    void _videocallback(engine::Ref* data);
    void _afterUpdate(engine::Ref* data);
    // Marks that no answer came and rebuilds the buttons, while the state is unknown.
    void _showNoAnswer();
    void _stopObserving();

    int m_nShowDay = 1;
    engine::Label* m_pTimeLabel = nullptr;
    engine::Node* m_pBoard = nullptr;
    bool m_bVideoObserved = false;
    // No server answered the check-in's state: the buttons say so, rather
    // than wait or read as taken.
    bool m_bNoAnswer = false;
};
