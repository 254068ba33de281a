// A menu for buttons inside a scrolling list. It takes touches without
// swallowing them, so the list under it still scrolls with the finger; it
// presses only touches that begin inside a vertical band (the list's
// visible part, not the title or bottom bar over it); and a finger that
// moved more than kDragLimit in x or y between down and up is a drag, which
// presses nothing.
#pragma once

#include <initializer_list>
#include <vector>

#include "engine/Menu.h"

class ScrollMenu : public engine::Menu {
  public:
    // Built from items, the band is empty (0, 0) until initTouchArea.
    static ScrollMenu* create(std::initializer_list<engine::MenuItem*> items);
    static ScrollMenu* createWithItem(engine::MenuItem* item);
    static ScrollMenu* createWithItems(engine::MenuItem* item, const std::vector<engine::MenuItem*>& more);
    static ScrollMenu* createWithArray(const std::vector<engine::MenuItem*>& items);
    // Without items the band is [150, 1020].
    static ScrollMenu* create();
    bool init() override;
    bool initWithArray(const std::vector<engine::MenuItem*>& items) override;

    // The band in world y; touches beginning below `bottom` or above `top`
    // are refused.
    bool initTouchArea(float bottom, float top);

    std::string typeName() const override { return "ScrollMenu"; }

    static constexpr float kDragLimit = 30;

    float m_fTouchBottom = 0;
    float m_fTouchTop = 0;
    engine::Vec2 m_vTouchStart;
    engine::Vec2 m_vTouchEnd;

  protected:
    bool onTouchBegan(engine::Touch* touch, engine::Event* event) override;
    void onTouchEnded(engine::Touch* touch, engine::Event* event) override;
};
