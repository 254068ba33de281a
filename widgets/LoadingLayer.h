// The modal loading cover: a dark veil over the whole window that takes every
// touch, the spinner and, for type 0, the text of "loading_syn". It stays
// until the notification "removeLoading" is posted. It is named "TIPS", so
// the main menu's back key sees that a modal cover is up.
#pragma once

#include "engine/Node.h"

class LoadingLayer : public engine::Layer {
  public:
    // Builds the cover and adds it to the running scene at z 10002 (left
    // unattached when no scene runs).
    static LoadingLayer* createWithType(int type);
    bool initWithType(int type);
    // Removes the cover from its parent; run by "removeLoading".
    void removeLayer(engine::Ref* object);

    int type() const { return m_nType; }
    std::string typeName() const override { return "LoadingLayer"; }

    static constexpr int kZOrder = 10002;
    static constexpr const char* kRemoveNotification = "removeLoading";

  protected:
    ~LoadingLayer() override;

  private:
    int m_nType = 0;
};
