// A tip with one button, for network, store and login failures. Its dark
// veil takes every touch on the window. It is named "TIPS", which the main
// menu's back key respects, and lives until its button or its owner removes
// it.
//
// Types: 0 no network at login (retry the login, or close the tip and play
// on the device's record; the main menu removes the tip), 1 the record could not be synced (re-initialise and
// restart from the intro), 2 the store's prices are unavailable, 3 no connection in the shop and 4 progress
// could not be saved on this device (the last three only close).
#pragma once

#include "engine/Node.h"

class TipsLayer : public engine::Layer {
  public:
    // Builds the tip and adds it to the running scene at z kZOrder; nullptr
    // for a type outside 0..4.
    static TipsLayer* createWithType(int type);
    bool initWithType(int type);
    void ButtonCallback(engine::Ref* sender);

    int type() const { return m_nType; }
    std::string typeName() const override { return "TipsLayer"; }

    static constexpr int kZOrder = 10000;
    // The user data of the close cross of the login tip (type 0); its retry
    // button carries 0.
    static constexpr int kClose = 1;
    static constexpr const char* kShowLoginDialog = "showLoginDialog";
    static constexpr int kSaveFailed = 4;

  private:
    int m_nType = 0;
};
