// A question or notice with one or two buttons over a dark veil that takes
// every touch. The notice type picks the buttons (0 "yes"; 1 a close button
// and "yes"; 2 "no" and "yes"), the word picks the message and what the
// buttons do: 7 the versus opponent has left, 11 an invitation from the
// host's game services, 15 leave and 16 restart the game (asked by the
// pause panel, which holds the notice as its child), 22 buy a ball (the
// shop), 23 leave a running versus match (the versus screen), 25 no game
// server answered a request for a match and 26 nobody came to play within
// the wait (both lead back as 7 does); any other word only closes. The
// caller adds the notice where it belongs.
#pragma once

#include <map>
#include <string>

#include "engine/Label.h"
#include "engine/Node.h"

// What a panel that opens a notice as its own child offers it: its button
// handler, called with a node whose user data is the panel's own button
// data. The pause panel is one.
class NoticeParent {
  public:
    virtual ~NoticeParent() = default;
    virtual void ButtonCallback(engine::Ref* sender) = 0;
};

class NoticeLayer : public engine::Layer {
  public:
    // nullptr for a notice type outside 0..2.
    static NoticeLayer* createWithNotice(int noticeType, int nationWord);
    bool initWithNotice(int noticeType, int nationWord);
    void ButtonCallback(engine::Ref* sender);
    // Run one frame after the press of the lost-opponent notice.
    void delayEventAction(engine::Node* sender, int data);

    // The label key of the word's message; empty for a word without one.
    std::string messageKey(int nationWord) const;

    std::string typeName() const override { return "NoticeLayer"; }

    // Button data.
    static constexpr int kYes = 0;
    static constexpr int kClose = 1;
    static constexpr int kConfirmYes = 2;
    static constexpr int kConfirmNo = 3;
    // Words that act.
    static constexpr int kWordEnemyExit = 7;
    static constexpr int kWordInvited = 11;
    static constexpr int kWordLeaveGame = 15;
    static constexpr int kWordRestartGame = 16;
    // Buy a ball from the shop, asked before its rubies are spent.
    static constexpr int kWordBuyBall = 22;
    // Leave a versus match that is still running (asked by the versus screen,
    // which holds the notice as its child).
    static constexpr int kWordLeaveMatch = 23;
    // Leave the day's scored challenge: its score so far is submitted and
    // the attempt ends (the pause panel answers it as its leave).
    static constexpr int kWordLeaveDaily = 24;
    // A versus match asked for while no game server answered: like the lost
    // opponent, its button goes back to the main menu.
    static constexpr int kWordNoServer = 25;
    // Nobody was paired with the player within the wait; leads back the same way.
    static constexpr int kWordNoOpponent = 26;
    // The pause panel's own leave and restart data.
    static constexpr int kPauseLeave = 5;
    static constexpr int kPauseRestart = 4;
    // The shop's data for a ball purchase the player confirmed.
    static constexpr int kBuyBallConfirmed = 104;
    // The versus screen's data for a leave the player confirmed.
    static constexpr int kLeaveMatchConfirmed = 105;

    // Puts `value` in place of the message's "%d" (the price a question names).
    void setMessageValue(int value);

    int m_nNationWord = 0;
    std::map<int, std::string> m_aMessageKeys;

  private:
    // Hands `data` to the parent panel's button handler; with `leaveFirst`
    // the notice comes off the parent before, for an answer that destroys it.
    void askParent(int data, bool leaveFirst = false);
    engine::Label* m_pMessage = nullptr;
};
