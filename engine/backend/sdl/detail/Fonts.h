// Font lookup and line layout shared by the SDL canvas and the measurer, so
// that a label measures exactly what it draws.
#pragma once

#include <string>
#include <vector>

#include "engine/Canvas.h"

typedef struct _TTF_Font TTF_Font;

namespace engine::sdl {

// One face of an installed or packaged font file.
struct FontFace {
    std::string file;
    int index = 0;
    // Bold was asked for but the face is not bold: SDL_ttf emboldens it.
    bool embolden = false;
    bool valid() const { return !file.empty(); }
};

// Starts reading the installed fonts' configuration (fontconfig) on a thread
// of its own, for the first faceFor that needs it; once per process.
void preloadSystemFonts();

// The face that draws `text` asked for as `font`: Noto Sans CJK when the text
// holds Chinese, Japanese or Korean characters; the package file when `font`
// names one that exists; DejaVu Sans for system names and anything else.
// `bold` (or a name containing "bold") asks for a bold face. Invalid when
// fontconfig finds nothing (logged once).
FontFace faceFor(const std::string& font, const std::string& text, bool bold = false);

// An open font at a pixel size, with `outline` pixels of glyph outline;
// cached for the process. nullptr when the file cannot be opened (logged
// once per face).
TTF_Font* openFont(const FontFace& face, int pixelSize, int outline = 0);

// The text split into lines: at '\n', and when `wrapWidth` > 0 greedily at
// spaces or between wide characters so that each line fits (a word longer
// than a line is cut between characters).
std::vector<std::string> layoutLines(TTF_Font* font, const std::string& text, float wrapWidth);

// Pixel width of one line of text in the font.
int lineWidth(TTF_Font* font, const std::string& line);

// A text block laid out at its font size, as both the measurer and the
// canvas see it.
struct TextLayout {
    FontFace face;
    // Open at the font size rounded to whole pixels; nullptr when no font
    // could be opened (then there are no lines either).
    TTF_Font* font = nullptr;
    std::vector<std::string> lines;
    // Content units per pixel of `font`.
    float unitsPerPixel = 1;
    // The block in content units: widest line × line count × line height.
    Size size;
};
TextLayout layoutText(const TextDraw& text);

}  // namespace engine::sdl
