// Paint: the palette and the drawing primitives every picture of the package
// is made of, on top of Cairo. Keeping shapes, shading and colours here is
// what gives the generated art one consistent look.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace artgen {

struct Color {
    double r = 0, g = 0, b = 0, a = 1;

    static Color hex(uint32_t rgb, double alpha = 1.0) {
        return {((rgb >> 16) & 0xff) / 255.0, ((rgb >> 8) & 0xff) / 255.0, (rgb & 0xff) / 255.0, alpha};
    }
    Color lighter(double t) const { return {r + (1 - r) * t, g + (1 - g) * t, b + (1 - b) * t, a}; }
    Color darker(double t) const { return {r * (1 - t), g * (1 - t), b * (1 - t), a}; }
    Color withAlpha(double alpha) const { return {r, g, b, alpha}; }
};

// The palette. Warm panels (brown frames, cream insides) carry the menus;
// the play field uses cool tones so that the coloured blocks stand out.
namespace palette {
inline const Color white = Color::hex(0xFFFFFF);
inline const Color ink = Color::hex(0x2B3150);    // outlines, dark text
inline const Color brown = Color::hex(0x754E3D);  // panel text (117, 78, 61)
inline const Color frame = Color::hex(0x9A6446);  // outer panel
inline const Color cream = Color::hex(0xFFF3DE);  // inner panel
inline const Color sand = Color::hex(0xF6DDB6);   // bands, tabs
inline const Color coral = Color::hex(0xFF6F61);
inline const Color orange = Color::hex(0xFFA23A);
inline const Color yellow = Color::hex(0xFFD23F);
inline const Color green = Color::hex(0x4CC46A);
inline const Color teal = Color::hex(0x2EC4C9);
inline const Color blue = Color::hex(0x4D7CFE);
inline const Color violet = Color::hex(0x9466FF);
inline const Color pink = Color::hex(0xFF6FA8);
inline const Color ruby = Color::hex(0xF0325A);
inline const Color steel = Color::hex(0x8C97AD);
inline const Color gold = Color::hex(0xFFC233);
}  // namespace palette

// The two skins of the play field: 0 light, 1 dark.
struct Skin {
    Color background, backgroundLine, bar, barEdge, buttonFace, icon, wall, dot;
};
const Skin& skin(int index);

using Point = std::pair<double, double>;

void setColor(cairo_t* cr, const Color& color);
void roundedRect(cairo_t* cr, double x, double y, double w, double h, double radius);
void circlePath(cairo_t* cr, double cx, double cy, double radius);
void polygonPath(cairo_t* cr, const std::vector<Point>& points);
// A star with `points` tips, the first pointing up.
void starPath(cairo_t* cr, double cx, double cy, double outer, double inner, int points);

// Fills the current path top to bottom from one colour to another; keeps the path.
void fillVertical(cairo_t* cr, double y0, double y1, const Color& top, const Color& bottom);
// A raised casual-game plate: a darker base edge below, a gradient face and a
// soft gloss on the upper half.
void plate(cairo_t* cr, double x, double y, double w, double h, double radius, const Color& face,
           double depth = 0.0);
// A round button face of the same make.
void roundPlate(cairo_t* cr, double cx, double cy, double radius, const Color& face, double depth = 0.0);

// Bold DejaVu Sans (found through fontconfig) centred on (cx, cy); with an
// outline width above 0 the outline is stroked under the fill.
void text(cairo_t* cr, const std::string& s, double cx, double cy, double size, const Color& fill,
          const Color& outline = {}, double outlineWidth = 0.0);

// Small icons shared by several pictures, drawn centred in a box of size s.
void gemIcon(cairo_t* cr, double cx, double cy, double s);
void ballIcon(cairo_t* cr, double cx, double cy, double radius, const Color& color);
void checkMark(cairo_t* cr, double cx, double cy, double s, const Color& color, double width);

}  // namespace artgen
