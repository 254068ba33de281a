/*
 * Holds the text of an input box, turns touches and typed input into changes of it, and tells a
 * delegate. The boxes share one focus pointer, gFocused: opening one box closes the previous one
 * first. A touch listener is made during init and registered in onEnter; a touch claimed in
 * onTouchBegan and lifted inside the box opens the keyboard. Text that is set or typed passes
 * through fitted(), and draw() works from the resulting state.
 */
#include "engine/EditBox.h"

#include <algorithm>

#include "base/Utf8.h"
#include "engine/Canvas.h"
#include "engine/Director.h"
#include "engine/Sprite.h"
#include "engine/detail/Tint.h"

namespace engine {

namespace {
// Not an owning pointer: closeKeyboard() and the destructor clear it, so it does not outlive the
// box it names.
EditBox* gFocused = nullptr;
constexpr float kTextInset = 4;
}  // namespace

std::size_t utf8Length(const std::string& text) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size(); ++count) base::nextCodePoint(text, i);
    return count;
}

// Stops at whichever comes first, the count or the end of the text. For "aéb" and 2, i moves to 1
// and then 3, so three bytes are kept.
std::string utf8Prefix(const std::string& text, std::size_t characters) {
    std::size_t i = 0;
    for (std::size_t n = 0; n < characters && i < text.size(); ++n) base::nextCodePoint(text, i);
    return text.substr(0, i);
}

EditBox* EditBox::create(Size size, Node* background) {
    return createObjectWith<EditBox>(&EditBox::initWithSize, size, background);
}

EditBox* EditBox::create(Size size, const std::string& backgroundFile) {
    return create(size, Sprite::create(backgroundFile));
}

bool EditBox::init() {
    return initWithSize({200, 50}, nullptr);
}

bool EditBox::initWithSize(Size size, Node* background) {
    // Refused before anything is changed, since a node can have only one parent.
    if (background && background->parent()) return false;
    setAnchorPoint({0.5f, 0.5f});
    // Must come before layoutBackground(), which scales the background from contentSize_.
    setContentSize(size);
    if (background) {
        background_ = background;
        addChild(background_, -1);
        layoutBackground();
    }
    listener_ = EventListenerTouchOneByOne::create();
    listener_->setSwallowTouches(true);
    listener_->onTouchBegan = [this](Touch* t, Event* e) { return onTouchBegan(t, e); };
    listener_->onTouchEnded = [this](Touch* t, Event* e) { onTouchEnded(t, e); };
    return true;
}

EditBox::~EditBox() {
    // Clears the pointer directly instead of calling closeKeyboard(), so the delegate is not
    // handed a box that is being destroyed.
    if (gFocused == this) gFocused = nullptr;
}

EditBox* EditBox::focused() {
    return gFocused;
}

void EditBox::layoutBackground() {
    Size own = background_->contentSize();
    background_->setAnchorPoint({0, 0});
    background_->setPosition(0, 0);
    // A background without an area keeps its scale, which avoids dividing by zero. One of 100x25
    // in a 200x50 box is scaled by 2 both ways.
    if (own.width > 0 && own.height > 0)
        background_->setScale(contentSize_.width / own.width, contentSize_.height / own.height);
}

std::string EditBox::fitted(const std::string& text) const {
    std::string kept = text;
    if (inputMode_ == EditBoxInputMode::SingleLine)
        std::erase_if(kept, [](char c) { return c == '\n' || c == '\r'; });
    // Cut after the line breaks are gone, so they do not use up the limit: "a\nbc" with a maximum
    // of 2 gives "ab".
    if (maxLength_ >= 0) kept = utf8Prefix(kept, static_cast<std::size_t>(maxLength_));
    return kept;
}

void EditBox::setText(const std::string& text) {
    text_ = fitted(text);
}

void EditBox::setFont(const std::string& name, float size) {
    font_ = name;
    fontSize_ = size;
}

void EditBox::setMaxLength(int characters) {
    maxLength_ = characters;
    // What is cut here is lost; raising the limit later does not bring it back.
    text_ = fitted(text_);
}

void EditBox::setInputMode(EditBoxInputMode mode) {
    inputMode_ = mode;
    text_ = fitted(text_);
}

void EditBox::setEnabled(bool enabled) {
    enabled_ = enabled;
    if (!enabled) closeKeyboard();
}

// ---- focus ----

void EditBox::openKeyboard() {
    if (gFocused == this || !enabled_) return;
    if (gFocused) gFocused->closeKeyboard();
    gFocused = this;
    if (delegate_) delegate_->editBoxEditingDidBegin(this);
}

void EditBox::closeKeyboard() {
    if (gFocused != this) return;
    // Cleared before the delegate is called, so hasFocus() is already false there and a nested
    // close returns at once.
    gFocused = nullptr;
    if (delegate_) delegate_->editBoxEditingDidEnd(this);
}

void EditBox::onEnter() {
    Node::onEnter();
    // The dispatcher keeps the listener after the box leaves the scene, so entering again must not
    // add it twice.
    if (!listener_->registered_)
        Director::instance().eventDispatcher().addEventListenerWithSceneGraphPriority(listener_.get(), this);
}

void EditBox::onExit() {
    // A box off screen cannot be typed into.
    closeKeyboard();
    Node::onExit();
}

bool EditBox::onTouchBegan(Touch* touch, Event*) {
    bool shown = isRunning() && enabled_;
    // A hidden ancestor hides the box too, so the walk goes up to the root and stops at the first
    // invisible node.
    for (const Node* n = this; n && shown; n = n->parent()) shown = n->isVisible();
    Vec2 local = convertToNodeSpace(touch->location());
    if (shown && Rect{0, 0, contentSize_.width, contentSize_.height}.containsPoint(local)) return true;
    // A touch anywhere else ends the editing but stays with whoever wants it.
    closeKeyboard();
    return false;
}

void EditBox::onTouchEnded(Touch* touch, Event*) {
    Vec2 local = convertToNodeSpace(touch->location());
    if (Rect{0, 0, contentSize_.width, contentSize_.height}.containsPoint(local)) openKeyboard();
}

// ---- typing ----

void EditBox::insertText(const std::string& utf8) {
    // The joined text is fitted as a whole: "abcd" plus "xyz" with a maximum of 5 gives "abcdx". A
    // full box yields the same text, and the delegate hears nothing.
    std::string next = fitted(text_ + utf8);
    if (next == text_) return;
    text_ = std::move(next);
    // The delegate may release the box while it still holds a reference to text_.
    Ptr<EditBox> keepAlive(this);
    if (delegate_) delegate_->editBoxTextChanged(this, text_);
}

void EditBox::deleteBackward() {
    if (text_.empty()) return;
    std::size_t count = utf8Length(text_);
    // The empty case has returned above, so count - 1 cannot wrap around.
    text_ = utf8Prefix(text_, count - 1);
    Ptr<EditBox> keepAlive(this);
    if (delegate_) delegate_->editBoxTextChanged(this, text_);
}

void EditBox::returnKey() {
    Ptr<EditBox> keepAlive(this);
    if (delegate_) delegate_->editBoxReturn(this);
    closeKeyboard();
}

// ---- drawing ----

void EditBox::draw(Canvas& canvas, const AffineTransform& transform) {
    const Rect whole{0, 0, contentSize_.width, contentSize_.height};
    const bool showPlaceholder = text_.empty();
    TextDraw text;
    if (showPlaceholder)
        text.text = placeholder_;
    else if (inputFlag_ == EditBoxInputFlag::Password)
        text.text.assign(utf8Length(text_), '*');
    else
        text.text = text_;
    text.font = font_;
    text.fontSize = fontSize_;
    text.box = Rect{kTextInset, 0, std::max(0.0f, whole.size.width - 2 * kTextInset), whole.size.height};
    text.alignH = TextAlignH::Left;
    text.alignV = TextAlignV::Center;
    text.color =
        detail::modulate(showPlaceholder ? placeholderColor_ : fontColor_, detail::displayedTint(*this));

    canvas.pushClip(transform, whole);
    if (!text.text.empty()) canvas.drawText(transform, text);
    if (hasFocus()) {
        // Measures the string as drawn, so in a password box the caret follows the asterisks. Over
        // a placeholder it stays at the left inset.
        float x = kTextInset + (showPlaceholder ? 0 : textMeasurer().measure(text).width);
        float half = fontSize_ * 0.6f;
        float mid = whole.size.height / 2;
        canvas.drawLine(transform, {x, mid - half}, {x, mid + half}, 2,
                        detail::modulate(fontColor_, detail::displayedTint(*this)));
    }
    canvas.popClip();
}

}  // namespace engine
