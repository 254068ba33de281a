// The two recovery popups the overlay opens when the game server refuses the
// local data. Both pause the engine from their opening until they are
// destroyed (the overlay's tick keeps running), cover the window with a veil
// that takes every touch, and end with their scene: their success paths
// replace the running scene with the intro.
#pragma once

#include "engine/Node.h"

namespace engine {
class Label;
class MenuItemSprite;
}  // namespace engine

// The local record is inconsistent with the server's. The button pulls the
// record again; a failed pull turns it into a retry button, a successful one
// clears the out-of-sync state and restarts from the intro.
class DataInvalidLayer : public engine::Layer {
  public:
    static DataInvalidLayer* create();
    bool init() override;
    void ButtonCallback(engine::Ref* sender);
    // The answer of the re-initialising pull: a boxed boolean.
    void _onReInitOver(engine::Ref* object);

    std::string typeName() const override { return "DataInvalidLayer"; }

    static constexpr int kTag = 90000;
    static constexpr const char* kReInitOver = "onReInitOver";

    engine::MenuItemSprite* m_pButton = nullptr;
    engine::Label* m_pButtonLabel = nullptr;
    engine::Label* m_pPressedButtonLabel = nullptr;

  protected:
    ~DataInvalidLayer() override;

  private:
    void setButtonText(const std::string& text);
};

// The server no longer knows the user id. The button logs in again from
// scratch and restarts from the intro.
class UserIdInvalidLayer : public engine::Layer {
  public:
    static UserIdInvalidLayer* create();
    bool init() override;
    void ButtonCallback(engine::Ref* sender);

    std::string typeName() const override { return "UserIdInvalidLayer"; }

    static constexpr int kTag = 90001;

    engine::MenuItemSprite* m_pButton = nullptr;

  protected:
    ~UserIdInvalidLayer() override;
};
