// EditBox: a one-box text field.
//
// A tap on the box gives it the keyboard focus (one box at a time); a tap
// elsewhere, the return key or closeKeyboard() takes it away. While a box
// has the focus the backend feeds it what the user types through
// EditBox::focused() and insertText / deleteBackward / returnKey; headless
// runs and tests call the same functions or set the text directly.
//
// The maximum length counts characters (UTF-8 code points), not bytes, and
// typed or set text is cut at a character boundary. The box draws its text,
// or the placeholder while the text is empty, left-aligned and vertically
// centred, clipped to the box, over an optional background node stretched to
// the box.
#pragma once

#include <cstddef>
#include <string>

#include "engine/Event.h"
#include "engine/Node.h"

namespace engine {

class EditBox;

class EditBoxDelegate {
  public:
    virtual ~EditBoxDelegate() = default;
    virtual void editBoxEditingDidBegin(EditBox* box) { (void)box; }
    virtual void editBoxEditingDidEnd(EditBox* box) { (void)box; }
    // Typing changed the text (not setText).
    virtual void editBoxTextChanged(EditBox* box, const std::string& text) { (void)box, (void)text; }
    virtual void editBoxReturn(EditBox* box) { (void)box; }
};

enum class EditBoxInputMode {
    Any,
    // Line breaks are dropped from the text.
    SingleLine,
};

enum class EditBoxInputFlag {
    None,
    // Every character is shown as '*'.
    Password,
};

class EditBox : public Node {
  public:
    // `background` (may be null) is stretched to `size`.
    static EditBox* create(Size size, Node* background = nullptr);
    // The background from an image file; a file that cannot be loaded leaves
    // the box without one (and is logged by the sprite).
    static EditBox* create(Size size, const std::string& backgroundFile);
    bool init() override;
    virtual bool initWithSize(Size size, Node* background);

    // The box that has the keyboard focus, or nullptr.
    static EditBox* focused();

    const std::string& text() const { return text_; }
    // Replaces the text without telling the delegate; cut to the maximum length.
    void setText(const std::string& text);
    const std::string& placeholder() const { return placeholder_; }
    void setPlaceholder(const std::string& text) { placeholder_ = text; }

    void setFont(const std::string& name, float size);
    void setFontName(const std::string& name) { font_ = name; }
    void setFontSize(float size) { fontSize_ = size; }
    const std::string& fontName() const { return font_; }
    float fontSize() const { return fontSize_; }
    void setFontColor(Color4B color) { fontColor_ = color; }
    void setFontColor(Color3B color) { fontColor_ = Color4B(color); }
    Color4B fontColor() const { return fontColor_; }
    void setPlaceholderFontColor(Color4B color) { placeholderColor_ = color; }
    void setPlaceholderFontColor(Color3B color) { placeholderColor_ = Color4B(color); }
    Color4B placeholderFontColor() const { return placeholderColor_; }

    // In characters; negative means unlimited. Shortens the present text.
    void setMaxLength(int characters);
    int maxLength() const { return maxLength_; }
    void setInputMode(EditBoxInputMode mode);
    EditBoxInputMode inputMode() const { return inputMode_; }
    void setInputFlag(EditBoxInputFlag flag) { inputFlag_ = flag; }
    EditBoxInputFlag inputFlag() const { return inputFlag_; }

    void setDelegate(EditBoxDelegate* delegate) { delegate_ = delegate; }
    EditBoxDelegate* delegate() const { return delegate_; }
    void setEnabled(bool enabled);
    bool isEnabled() const { return enabled_; }

    // Focus, as a tap on the box or the end of editing would.
    void openKeyboard();
    void closeKeyboard();
    bool hasFocus() const { return focused() == this; }

    // Typing: appends what fits, removes the last character, presses return.
    // Each change of the text reaches the delegate.
    void insertText(const std::string& utf8);
    void deleteBackward();
    void returnKey();

    void onEnter() override;
    void onExit() override;
    void draw(Canvas& canvas, const AffineTransform& transform) override;
    std::string typeName() const override { return "EditBox"; }

  protected:
    ~EditBox() override;

  private:
    std::string fitted(const std::string& text) const;
    void layoutBackground();
    bool onTouchBegan(Touch* touch, Event* event);
    void onTouchEnded(Touch* touch, Event* event);

    std::string text_;
    std::string placeholder_;
    std::string font_ = "Arial";
    float fontSize_ = 20;
    Color4B fontColor_{255, 255, 255, 255};
    Color4B placeholderColor_{128, 128, 128, 255};
    int maxLength_ = -1;
    EditBoxInputMode inputMode_ = EditBoxInputMode::Any;
    EditBoxInputFlag inputFlag_ = EditBoxInputFlag::None;
    EditBoxDelegate* delegate_ = nullptr;
    bool enabled_ = true;
    Node* background_ = nullptr;
    Ptr<EventListenerTouchOneByOne> listener_;
};

// The number of characters (UTF-8 code points) in the text.
std::size_t utf8Length(const std::string& text);
// The first `characters` characters of the text, never splitting one.
std::string utf8Prefix(const std::string& text, std::size_t characters);

}  // namespace engine
