/*
 * Builds menus whose presses are filtered by where a touch begins and how far it travels. The
 * static creators that take items funnel into createWithArray, while the plain create goes through
 * init; both paths run initWithArray. onTouchBegan records the start point, which onTouchEnded
 * needs to tell a tap from a drag.
 */
#include "widgets/ScrollMenu.h"

ScrollMenu* ScrollMenu::create(std::initializer_list<engine::MenuItem*> items) {
    return createWithArray(std::vector<engine::MenuItem*>(items));
}

ScrollMenu* ScrollMenu::createWithItem(engine::MenuItem* item) {
    return createWithArray(item ? std::vector<engine::MenuItem*>{item} : std::vector<engine::MenuItem*>{});
}

ScrollMenu* ScrollMenu::createWithItems(engine::MenuItem* item, const std::vector<engine::MenuItem*>& more) {
    std::vector<engine::MenuItem*> items;
    if (item) items.push_back(item);
    items.insert(items.end(), more.begin(), more.end());
    return createWithArray(items);
}

ScrollMenu* ScrollMenu::createWithArray(const std::vector<engine::MenuItem*>& items) {
    return engine::createObjectWith<ScrollMenu>(&ScrollMenu::initWithArray, items);
}

ScrollMenu* ScrollMenu::create() {
    return engine::createObject<ScrollMenu>();
}

bool ScrollMenu::init() {
    // initWithArray zeroes the band, so the default band has to be written after it succeeds.
    if (!initWithArray({})) return false;
    m_fTouchBottom = 150;
    m_fTouchTop = 1020;
    return true;
}

bool ScrollMenu::initWithArray(const std::vector<engine::MenuItem*>& items) {
    if (!Menu::initWithArray(items)) return false;
    m_fTouchBottom = 0;
    m_fTouchTop = 0;
    setSwallowTouches(false);
    return true;
}

bool ScrollMenu::initTouchArea(float bottom, float top) {
    m_fTouchBottom = bottom;
    m_fTouchTop = top;
    return true;
}

bool ScrollMenu::onTouchBegan(engine::Touch* touch, engine::Event* event) {
    m_vTouchStart = touch->location();
    // Both edges count as inside: with the band [150, 1020], y = 150 is taken and y = 149 is
    // refused before Menu sees the touch.
    if (m_vTouchStart.y > m_fTouchTop || m_vTouchStart.y < m_fTouchBottom) return false;
    return Menu::onTouchBegan(touch, event);
}

void ScrollMenu::onTouchEnded(engine::Touch* touch, engine::Event* event) {
    m_vTouchEnd = touch->location();
    const float dx = m_vTouchEnd.x - m_vTouchStart.x;
    const float dy = m_vTouchEnd.y - m_vTouchStart.y;
    // Each axis is tested alone and only the end points count. A move of 25 by 25 is still a tap,
    // as is exactly 30; 31 on either axis cancels.
    if (dx > kDragLimit || dx < -kDragLimit || dy > kDragLimit || dy < -kDragLimit) {
        onTouchCancelled(touch, event);
        return;
    }
    Menu::onTouchEnded(touch, event);
}
