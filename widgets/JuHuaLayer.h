// The modal waiting spinner shown while the host or the server works (login,
// store): a dark cover and a spinning wheel that take every touch, so nothing
// under them can be pressed. It has no timeout; the owner chooses where it
// goes (z order, tag) and removes it.
#pragma once

#include "engine/Event.h"
#include "engine/Node.h"

class JuHuaLayer : public engine::Layer {
  public:
    static JuHuaLayer* create();
    bool init() override;
    void onEnter() override;
    std::string typeName() const override { return "JuHuaLayer"; }

  private:
    engine::Ptr<engine::EventListenerTouchOneByOne> m_pTouchListener;
};
