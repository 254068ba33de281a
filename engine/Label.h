// Label: a line or block of text. Two kinds:
//  - font labels (a TTF file of the package or a system font name such as
//    "Arial"), drawn by the backend through Canvas::drawText and sized
//    through textMeasurer();
//  - character-map labels, drawn glyph by glyph from a strip image whose
//    cells are itemWidth × itemHeight pixels, left to right then top to
//    bottom, the first cell holding `startChar` (the game's digit strips hold
//    '0' … '9' side by side).
// The content size is the laid-out text (or the dimensions, where given).
// The text is laid out when its size is first read or it is drawn, not when
// it changes: a changed string costs nothing until then, so a number set
// every frame is measured only as often as it is shown, and a headless
// frame, which draws nothing, measures only what the game reads. Anchor
// (0.5, 0.5) by default.
#pragma once

#include <string>

#include "engine/Canvas.h"
#include "engine/Node.h"

namespace engine {

class Texture;

class Label : public Node {
  public:
    // `dimensions` of 0 × 0 size the label to its text; a width wraps the
    // text to that width; a height fixes the box the text is aligned in.
    static Label* createWithTTF(const std::string& text, const std::string& fontFile, float fontSize,
                                Size dimensions = {}, TextAlignH alignH = TextAlignH::Left,
                                TextAlignV alignV = TextAlignV::Top);
    static Label* createWithSystemFont(const std::string& text, const std::string& fontName, float fontSize,
                                       Size dimensions = {}, TextAlignH alignH = TextAlignH::Left,
                                       TextAlignV alignV = TextAlignV::Top);
    // A missing image gives an empty label (logged by the texture cache).
    static Label* createWithCharMap(const std::string& imageFile, int itemWidth, int itemHeight,
                                    int startChar);
    static Label* createWithCharMap(Texture* texture, int itemWidth, int itemHeight, int startChar);

    bool init() override;
    bool init(const std::string& text, const std::string& font, float fontSize, Size dimensions,
              TextAlignH alignH, TextAlignV alignV);
    bool init(Texture* texture, int itemWidth, int itemHeight, int startChar);

    std::string typeName() const override { return "Label"; }

    const std::string& string() const { return text_; }
    void setString(const std::string& text);

    bool isCharMap() const { return charMap_; }
    const std::string& fontName() const { return draw_.font; }
    float fontSize() const { return draw_.fontSize; }
    void setFontSize(float size);

    Size dimensions() const { return dimensions_; }
    void setDimensions(Size dimensions);
    void setDimensions(float width, float height) { setDimensions(Size{width, height}); }
    TextAlignH horizontalAlignment() const { return draw_.alignH; }
    TextAlignV verticalAlignment() const { return draw_.alignV; }
    void setAlignment(TextAlignH alignH) { draw_.alignH = alignH; }
    void setAlignment(TextAlignH alignH, TextAlignV alignV);
    void setHorizontalAlignment(TextAlignH alignH) { draw_.alignH = alignH; }
    void setVerticalAlignment(TextAlignV alignV) { draw_.alignV = alignV; }
    // Wrapping to the dimensions' width; on by default.
    void enableWrap(bool wrap);
    bool isWrapEnabled() const { return wrap_; }

    // Multiplied by the displayed colour and opacity when drawn.
    Color4B textColor() const { return draw_.color; }
    void setTextColor(Color4B color) { draw_.color = color; }
    void enableOutline(Color4B color, float width = 1);
    void enableShadow(Color4B color = {0, 0, 0, 128}, Vec2 offset = {2, -2});
    void enableBold();
    void disableEffects();
    const TextDraw& textDraw() const {
        contentSize();  // lays out a pending text
        return draw_;
    }

    void draw(Canvas& canvas, const AffineTransform& transform) override;

  protected:
    ~Label() override;
    void computeContentSize() override;

  private:
    // The layout is stale: worked out by computeContentSize() when read.
    void relayout() { markContentSizeStale(); }

    std::string text_;
    TextDraw draw_;
    Size dimensions_;
    bool wrap_ = true;

    bool charMap_ = false;
    Texture* glyphs_ = nullptr;
    int itemWidth_ = 0, itemHeight_ = 0, startChar_ = '0';
};

}  // namespace engine
