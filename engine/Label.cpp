/*
 * Keeps a label's text and style, works out its size on demand and draws it either as font text or
 * as cells cut from a strip texture. Setters that can change the size only mark it stale. Reading
 * contentSize() then leads to computeContentSize(), which for font text also copies the string and
 * final box into the stored TextDraw. Drawing therefore reads the size before it uses that record.
 * The `charMap_` flag, set by the texture form of init(), picks the path in both sizing and
 * drawing.
 */
#include "engine/Label.h"

#include <algorithm>

#include "engine/Texture.h"
#include "engine/detail/Tint.h"

namespace engine {

Label* Label::createWithTTF(const std::string& text, const std::string& fontFile, float fontSize,
                            Size dimensions, TextAlignH alignH, TextAlignV alignV) {
    return createObject<Label>(text, fontFile, fontSize, dimensions, alignH, alignV);
}

Label* Label::createWithSystemFont(const std::string& text, const std::string& fontName, float fontSize,
                                   Size dimensions, TextAlignH alignH, TextAlignV alignV) {
    // The backend tells font files from system names itself (TextDraw::font).
    return createObject<Label>(text, fontName, fontSize, dimensions, alignH, alignV);
}

Label* Label::createWithCharMap(const std::string& imageFile, int itemWidth, int itemHeight, int startChar) {
    return createWithCharMap(TextureCache::instance().addImage(imageFile), itemWidth, itemHeight, startChar);
}

Label* Label::createWithCharMap(Texture* texture, int itemWidth, int itemHeight, int startChar) {
    return createObject<Label>(texture, itemWidth, itemHeight, startChar);
}

bool Label::init() {
    return init("", "Arial", 24, {}, TextAlignH::Left, TextAlignV::Top);
}

bool Label::init(const std::string& text, const std::string& font, float fontSize, Size dimensions,
                 TextAlignH alignH, TextAlignV alignV) {
    if (!Node::init()) return false;
    anchor_ = {0.5f, 0.5f};
    draw_.font = font;
    draw_.fontSize = fontSize;
    draw_.alignH = alignH;
    draw_.alignV = alignV;
    dimensions_ = dimensions;
    text_ = text;
    relayout();
    return true;
}

bool Label::init(Texture* texture, int itemWidth, int itemHeight, int startChar) {
    if (!Node::init()) return false;
    anchor_ = {0.5f, 0.5f};
    charMap_ = true;
    // The label holds its own reference until the destructor releases it. A null texture is
    // accepted: the label still has a size, but draws nothing.
    if (texture) texture->retain();
    glyphs_ = texture;
    // Negative cell sizes become 0, which keeps the content size from going negative.
    itemWidth_ = std::max(itemWidth, 0);
    itemHeight_ = std::max(itemHeight, 0);
    startChar_ = startChar;
    relayout();
    return true;
}

Label::~Label() {
    if (glyphs_) glyphs_->release();
}

void Label::setString(const std::string& text) {
    // Setting the same string again keeps the current layout, so repeating it every frame costs
    // one comparison.
    if (text == text_) return;
    text_ = text;
    relayout();
}

void Label::setFontSize(float size) {
    draw_.fontSize = size;
    relayout();
}

void Label::setDimensions(Size dimensions) {
    dimensions_ = dimensions;
    relayout();
}

// The size is not marked stale here; the next draw picks the alignment up from `draw_`.
void Label::setAlignment(TextAlignH alignH, TextAlignV alignV) {
    draw_.alignH = alignH;
    draw_.alignV = alignV;
}

void Label::enableWrap(bool wrap) {
    wrap_ = wrap;
    relayout();
}

void Label::enableOutline(Color4B color, float width) {
    draw_.outline = true;
    draw_.outlineColor = color;
    draw_.outlineWidth = width;
}

void Label::enableShadow(Color4B color, Vec2 offset) {
    draw_.shadow = true;
    draw_.shadowColor = color;
    draw_.shadowOffset = offset;
}

void Label::enableBold() {
    draw_.bold = true;
    // Bold glyphs can be wider, so the text has to be measured again.
    relayout();
}

// Only the switches are cleared; the stored colours, outline width and shadow offset stay. The new
// layout is for text that was bold.
void Label::disableEffects() {
    draw_.outline = draw_.shadow = draw_.bold = false;
    relayout();
}

void Label::computeContentSize() {
    if (charMap_) {
        // One cell per byte of the string, in a single row: "125" with 20 by 30 cells measures 60
        // by 30.
        setContentSize({static_cast<float>(itemWidth_) * static_cast<float>(text_.size()),
                        text_.empty() ? 0.0f : static_cast<float>(itemHeight_)});
        return;
    }
    draw_.text = text_;
    // Without a positive width there is nothing to wrap to, whatever the wrap setting.
    draw_.wrap = wrap_ && dimensions_.width > 0;
    draw_.box = Rect{{0, 0}, dimensions_};
    Size measured = textMeasurer().measure(draw_);
    // Each dimension given wins over the measured one, and a 0 is filled in from the text:
    // dimensions (200, 0) with a measured 180 by 48 give 200 by 48. The box is then set again so
    // drawing aligns within this final size.
    Size size{dimensions_.width > 0 ? dimensions_.width : measured.width,
              dimensions_.height > 0 ? dimensions_.height : measured.height};
    draw_.box = Rect{{0, 0}, size};
    setContentSize(size);
}

void Label::draw(Canvas& canvas, const AffineTransform& transform) {
    if (text_.empty()) return;
    contentSize();  // lays out a pending text
    const Color4B tint = detail::displayedTint(*this);
    if (!charMap_) {
        // Works on a copy, since tinting `draw_` itself would multiply the colours again on every
        // frame.
        TextDraw text = draw_;
        text.color = detail::modulate(draw_.color, tint);
        // Outline and shadow keep their own colour and take only the tint's alpha: 128 under a
        // tint alpha of 128 gives 128 * 128 / 255 = 64.
        text.outlineColor.a = static_cast<std::uint8_t>(text.outlineColor.a * tint.a / 255);
        text.shadowColor.a = static_cast<std::uint8_t>(text.shadowColor.a * tint.a / 255);
        canvas.drawText(transform, text);
        return;
    }
    // Also keeps the two divisions below from dividing by zero.
    if (!glyphs_ || itemWidth_ <= 0 || itemHeight_ <= 0) return;
    // Whole cells only; a leftover strip at the edge is ignored. An image narrower than one cell
    // gives 0 columns and so 0 cells, and the range check in the loop then skips every character
    // before `cell % columns` is reached.
    const int columns = glyphs_->pixelsWide() / itemWidth_;
    const int cells = columns * (glyphs_->pixelsHigh() / itemHeight_);
    const float w = static_cast<float>(itemWidth_), h = static_cast<float>(itemHeight_);
    for (std::size_t i = 0; i < text_.size(); ++i) {
        // Characters the strip lacks keep their place, blank.
        int cell = static_cast<unsigned char>(text_[i]) - startChar_;
        if (cell < 0 || cell >= cells) continue;
        // With startChar '0' and 5 columns, '7' is cell 7: column 2, row 1.
        Rect source{static_cast<float>(cell % columns) * w, static_cast<float>(cell / columns) * h, w, h};
        Rect dest{static_cast<float>(i) * w, 0, w, h};
        canvas.drawTexture(transform, *glyphs_, source, false, dest, tint, false, false);
    }
}

}  // namespace engine
