#include "tools/artgen/Art.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <numbers>
#include <regex>
#include <vector>

#include "tools/artgen/Paint.h"

namespace artgen {
namespace {

using namespace palette;
constexpr double pi = std::numbers::pi;

// What a drawer is given: the surface, its size and the pieces of the name.
struct Canvas {
    cairo_t* cr;
    double w, h;
    std::smatch match;

    double s() const { return std::min(w, h); }
    int number(size_t group) const { return std::stoi(match[group].str()); }
    std::string word(size_t group) const { return match[group].str(); }
};

void stroke(cairo_t* cr, const Color& c, double width) {
    setColor(cr, c);
    cairo_set_line_width(cr, width);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_stroke(cr);
}

void fill(cairo_t* cr, const Color& c) {
    setColor(cr, c);
    cairo_fill(cr);
}

// ---------------------------------------------------------------------------
// Icons: drawn centred on (x, y) within a box of size s, in one colour.

void iconPause(cairo_t* cr, double x, double y, double s, const Color& c) {
    roundedRect(cr, x - s * 0.3, y - s * 0.34, s * 0.2, s * 0.68, s * 0.06);
    roundedRect(cr, x + s * 0.1, y - s * 0.34, s * 0.2, s * 0.68, s * 0.06);
    fill(cr, c);
}

void iconPlay(cairo_t* cr, double x, double y, double s, const Color& c) {
    polygonPath(cr, {{x - s * 0.26, y - s * 0.36}, {x + s * 0.38, y}, {x - s * 0.26, y + s * 0.36}});
    setColor(cr, c);
    cairo_fill_preserve(cr);
    stroke(cr, c, s * 0.08);
}

void iconNext(cairo_t* cr, double x, double y, double s, const Color& c) {
    for (double dx : {-0.2, 0.16}) {
        cairo_move_to(cr, x + (dx - 0.12) * s, y - s * 0.3);
        cairo_line_to(cr, x + (dx + 0.14) * s, y);
        cairo_line_to(cr, x + (dx - 0.12) * s, y + s * 0.3);
        stroke(cr, c, s * 0.13);
    }
}

void iconClose(cairo_t* cr, double x, double y, double s, const Color& c, double weight = 0.14) {
    double d = s * 0.26;
    cairo_move_to(cr, x - d, y - d);
    cairo_line_to(cr, x + d, y + d);
    cairo_move_to(cr, x + d, y - d);
    cairo_line_to(cr, x - d, y + d);
    stroke(cr, c, s * weight);
}

void arrowHead(cairo_t* cr, double x, double y, double angle, double size, const Color& c) {
    double a1 = angle + pi * 0.8, a2 = angle - pi * 0.8;
    polygonPath(cr, {{x + size * std::cos(angle), y + size * std::sin(angle)},
                     {x + size * std::cos(a1), y + size * std::sin(a1)},
                     {x + size * std::cos(a2), y + size * std::sin(a2)}});
    fill(cr, c);
}

void iconRetry(cairo_t* cr, double x, double y, double s, const Color& c) {
    double r = s * 0.28;
    cairo_new_sub_path(cr);
    cairo_arc(cr, x, y, r, -pi * 0.35, pi * 1.45);
    stroke(cr, c, s * 0.11);
    double a = -pi * 0.35;
    arrowHead(cr, x + r * std::cos(a), y + r * std::sin(a), a + pi / 2, s * 0.17, c);
}

void iconUndo(cairo_t* cr, double x, double y, double s, const Color& c) {
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + s * 0.05, y + s * 0.05, s * 0.26, -pi / 2, pi * 0.55);
    stroke(cr, c, s * 0.11);
    arrowHead(cr, x - s * 0.02, y + s * 0.05 - s * 0.26, pi, s * 0.19, c);
}

void iconHome(cairo_t* cr, double x, double y, double s, const Color& c) {
    polygonPath(cr, {{x, y - s * 0.38},
                     {x + s * 0.38, y - s * 0.04},
                     {x + s * 0.27, y - s * 0.04},
                     {x + s * 0.27, y + s * 0.34},
                     {x + s * 0.07, y + s * 0.34},
                     {x + s * 0.07, y + s * 0.1},
                     {x - s * 0.07, y + s * 0.1},
                     {x - s * 0.07, y + s * 0.34},
                     {x - s * 0.27, y + s * 0.34},
                     {x - s * 0.27, y - s * 0.04},
                     {x - s * 0.38, y - s * 0.04}});
    setColor(cr, c);
    cairo_fill_preserve(cr);
    stroke(cr, c, s * 0.05);
}

void iconSpeaker(cairo_t* cr, double x, double y, double s, const Color& c, bool on) {
    polygonPath(cr, {{x - s * 0.36, y - s * 0.12},
                     {x - s * 0.2, y - s * 0.12},
                     {x + s * 0.02, y - s * 0.32},
                     {x + s * 0.02, y + s * 0.32},
                     {x - s * 0.2, y + s * 0.12},
                     {x - s * 0.36, y + s * 0.12}});
    setColor(cr, c);
    cairo_fill_preserve(cr);
    stroke(cr, c, s * 0.05);
    if (on) {
        for (double r : {0.16, 0.3}) {
            cairo_new_sub_path(cr);
            cairo_arc(cr, x + s * 0.04, y, s * r, -pi * 0.3, pi * 0.3);
            stroke(cr, c, s * 0.08);
        }
    } else {
        iconClose(cr, x + s * 0.24, y, s * 0.55, c, 0.2);
    }
}

void iconGear(cairo_t* cr, double x, double y, double s, const Color& c) {
    std::vector<Point> teeth;
    for (int i = 0; i < 32; ++i) {
        double a = i * pi / 16;
        double r = (i / 2) % 2 == 0 ? s * 0.4 : s * 0.3;
        teeth.push_back({x + r * std::cos(a), y + r * std::sin(a)});
    }
    polygonPath(cr, teeth);
    circlePath(cr, x, y, s * 0.13);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    fill(cr, c);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
}

void iconQuestion(cairo_t* cr, double x, double y, double s, const Color& c) {
    text(cr, "?", x, y, s * 0.72, c);
}

void iconMoon(cairo_t* cr, double x, double y, double s, const Color& c) {
    // a crescent: the disc less a second disc shifted towards the upper right
    cairo_save(cr);
    circlePath(cr, x, y, s * 0.32);
    cairo_clip(cr);
    cairo_rectangle(cr, x - s, y - s, 2 * s, 2 * s);
    circlePath(cr, x + s * 0.17, y - s * 0.13, s * 0.27);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    fill(cr, c);
    cairo_restore(cr);
}

void iconSun(cairo_t* cr, double x, double y, double s, const Color& c) {
    circlePath(cr, x, y, s * 0.17);
    fill(cr, c);
    for (int i = 0; i < 8; ++i) {
        double a = i * pi / 4;
        cairo_move_to(cr, x + s * 0.27 * std::cos(a), y + s * 0.27 * std::sin(a));
        cairo_line_to(cr, x + s * 0.38 * std::cos(a), y + s * 0.38 * std::sin(a));
    }
    stroke(cr, c, s * 0.08);
}

void iconBallChange(cairo_t* cr, double x, double y, double s, const Color& c) {
    circlePath(cr, x, y, s * 0.15);
    fill(cr, c);
    for (double start : {pi * 0.1, pi * 1.1}) {
        cairo_new_sub_path(cr);
        cairo_arc(cr, x, y, s * 0.32, start, start + pi * 0.7);
        stroke(cr, c, s * 0.08);
        double a = start + pi * 0.7;
        arrowHead(cr, x + s * 0.32 * std::cos(a), y + s * 0.32 * std::sin(a), a + pi / 2, s * 0.12, c);
    }
}

void iconPower(cairo_t* cr, double x, double y, double s, const Color& c) {
    cairo_new_sub_path(cr);
    cairo_arc(cr, x, y + s * 0.04, s * 0.28, -pi * 0.32, pi * 1.32);
    stroke(cr, c, s * 0.1);
    cairo_move_to(cr, x, y - s * 0.36);
    cairo_line_to(cr, x, y - s * 0.02);
    stroke(cr, c, s * 0.1);
}

void iconShare(cairo_t* cr, double x, double y, double s, const Color& c) {
    Point a{x + s * 0.22, y - s * 0.24}, b{x - s * 0.22, y}, d{x + s * 0.22, y + s * 0.24};
    cairo_move_to(cr, a.first, a.second);
    cairo_line_to(cr, b.first, b.second);
    cairo_line_to(cr, d.first, d.second);
    stroke(cr, c, s * 0.07);
    for (auto [px, py] : {a, b, d}) {
        circlePath(cr, px, py, s * 0.11);
        fill(cr, c);
    }
}

void iconPerson(cairo_t* cr, double x, double y, double s, const Color& c) {
    circlePath(cr, x, y - s * 0.16, s * 0.15);
    fill(cr, c);
    cairo_new_sub_path(cr);
    cairo_arc(cr, x, y + s * 0.32, s * 0.28, pi, 2 * pi);
    cairo_close_path(cr);
    fill(cr, c);
}

void iconCommunity(cairo_t* cr, double x, double y, double s, const Color& c) {
    iconPerson(cr, x + s * 0.14, y - s * 0.02, s * 0.8, c.withAlpha(c.a * 0.65));
    iconPerson(cr, x - s * 0.1, y + s * 0.04, s * 0.85, c);
}

void iconEnvelope(cairo_t* cr, double x, double y, double s, const Color& c) {
    roundedRect(cr, x - s * 0.36, y - s * 0.24, s * 0.72, s * 0.48, s * 0.06);
    fill(cr, c);
    cairo_move_to(cr, x - s * 0.3, y - s * 0.17);
    cairo_line_to(cr, x, y + s * 0.06);
    cairo_line_to(cr, x + s * 0.3, y - s * 0.17);
    stroke(cr, Color{1, 1, 1, 0.9}, s * 0.06);
}

void iconStar(cairo_t* cr, double x, double y, double s, const Color& c) {
    starPath(cr, x, y + s * 0.03, s * 0.42, s * 0.19, 5);
    setColor(cr, c);
    cairo_fill_preserve(cr);
    stroke(cr, c, s * 0.06);
}

void goldStar(cairo_t* cr, double x, double y, double s, bool lit) {
    starPath(cr, x, y + s * 0.04, s * 0.46, s * 0.22, 5);
    if (lit) {
        fillVertical(cr, y - s * 0.45, y + s * 0.45, yellow.lighter(0.3), orange);
        stroke(cr, orange.darker(0.3), s * 0.07);
        starPath(cr, x, y + s * 0.04, s * 0.26, s * 0.12, 5);
        fill(cr, Color{1, 1, 1, 0.35});
    } else {
        setColor(cr, Color::hex(0x000000, 0.22));
        cairo_fill_preserve(cr);
        stroke(cr, Color::hex(0x000000, 0.28), s * 0.06);
    }
}

void iconCart(cairo_t* cr, double x, double y, double s, const Color& c) {
    roundedRect(cr, x - s * 0.3, y - s * 0.12, s * 0.6, s * 0.44, s * 0.08);
    fill(cr, c);
    cairo_new_sub_path(cr);
    cairo_arc(cr, x, y - s * 0.12, s * 0.17, pi, 2 * pi);
    stroke(cr, c, s * 0.08);
}

void iconCalendar(cairo_t* cr, double x, double y, double s, const Color& c) {
    roundedRect(cr, x - s * 0.34, y - s * 0.28, s * 0.68, s * 0.62, s * 0.08);
    fill(cr, white);
    roundedRect(cr, x - s * 0.34, y - s * 0.28, s * 0.68, s * 0.62, s * 0.08);
    stroke(cr, c, s * 0.06);
    roundedRect(cr, x - s * 0.34, y - s * 0.28, s * 0.68, s * 0.18, s * 0.06);
    fill(cr, coral);
    for (double dx : {-0.18, 0.18}) {
        cairo_move_to(cr, x + dx * s, y - s * 0.38);
        cairo_line_to(cr, x + dx * s, y - s * 0.22);
        stroke(cr, c, s * 0.07);
    }
    checkMark(cr, x, y + s * 0.1, s * 0.44, green, s * 0.08);
}

void iconVideo(cairo_t* cr, double x, double y, double s, const Color& c) {
    roundedRect(cr, x - s * 0.4, y - s * 0.26, s * 0.58, s * 0.52, s * 0.1);
    fill(cr, c);
    polygonPath(cr, {{x + s * 0.2, y - s * 0.06},
                     {x + s * 0.42, y - s * 0.22},
                     {x + s * 0.42, y + s * 0.22},
                     {x + s * 0.2, y + s * 0.06}});
    fill(cr, c);
    polygonPath(cr, {{x - s * 0.19, y - s * 0.13}, {x + s * 0.03, y}, {x - s * 0.19, y + s * 0.13}});
    fill(cr, coral);
}

void iconJoystick(cairo_t* cr, double x, double y, double s, const Color& c) {
    roundedRect(cr, x - s * 0.38, y + s * 0.12, s * 0.76, s * 0.22, s * 0.1);
    fill(cr, c);
    cairo_move_to(cr, x, y + s * 0.14);
    cairo_line_to(cr, x, y - s * 0.14);
    stroke(cr, c, s * 0.1);
    circlePath(cr, x, y - s * 0.22, s * 0.16);
    fill(cr, coral);
    cairo_move_to(cr, x - s * 0.3, y - s * 0.06);
    cairo_line_to(cr, x - s * 0.18, y - s * 0.06);
    cairo_move_to(cr, x + s * 0.3, y - s * 0.06);
    cairo_line_to(cr, x + s * 0.18, y - s * 0.06);
    stroke(cr, c, s * 0.05);
}

void iconBack(cairo_t* cr, double x, double y, double s, const Color& c) {
    cairo_move_to(cr, x + s * 0.3, y);
    cairo_line_to(cr, x - s * 0.2, y);
    stroke(cr, c, s * 0.12);
    arrowHead(cr, x - s * 0.28, y, pi, s * 0.22, c);
}

void iconTrophy(cairo_t* cr, double x, double y, double s) {
    Color cup = gold;
    for (double side : {-1.0, 1.0}) {
        cairo_new_sub_path(cr);
        cairo_arc(cr, x + side * s * 0.27, y - s * 0.16, s * 0.12, 0, 2 * pi);
        stroke(cr, cup.darker(0.15), s * 0.07);
    }
    cairo_move_to(cr, x - s * 0.3, y - s * 0.36);
    cairo_line_to(cr, x + s * 0.3, y - s * 0.36);
    cairo_curve_to(cr, x + s * 0.3, y + s * 0.02, x + s * 0.12, y + s * 0.1, x, y + s * 0.1);
    cairo_curve_to(cr, x - s * 0.12, y + s * 0.1, x - s * 0.3, y + s * 0.02, x - s * 0.3, y - s * 0.36);
    fillVertical(cr, y - s * 0.36, y + s * 0.1, cup.lighter(0.3), orange);
    cairo_new_path(cr);
    roundedRect(cr, x - s * 0.06, y + s * 0.08, s * 0.12, s * 0.16, 1);
    fill(cr, orange.darker(0.1));
    roundedRect(cr, x - s * 0.22, y + s * 0.24, s * 0.44, s * 0.14, s * 0.04);
    fill(cr, Color::hex(0x8A5A3C));
    starPath(cr, x, y - s * 0.17, s * 0.12, s * 0.055, 5);
    fill(cr, white.withAlpha(0.85));
}

void iconHand(cairo_t* cr, double x, double y, double s) {
    // A pointing hand, index finger up; white glove with an ink outline.
    auto shape = [&] {
        roundedRect(cr, x - s * 0.1, y - s * 0.46, s * 0.2, s * 0.5, s * 0.1);
        roundedRect(cr, x - s * 0.32, y - s * 0.04, s * 0.62, s * 0.44, s * 0.16);
        roundedRect(cr, x + s * 0.08, y - s * 0.12, s * 0.18, s * 0.3, s * 0.09);
        roundedRect(cr, x + s * 0.2, y - s * 0.06, s * 0.16, s * 0.28, s * 0.08);
        roundedRect(cr, x - s * 0.44, y - s * 0.06, s * 0.26, s * 0.16, s * 0.08);
    };
    shape();
    stroke(cr, ink, s * 0.07);
    shape();
    fillVertical(cr, y - s * 0.46, y + s * 0.4, white, Color::hex(0xE6E9F5));
    cairo_new_path(cr);
    roundedRect(cr, x - s * 0.28, y + s * 0.3, s * 0.54, s * 0.14, s * 0.05);
    fill(cr, blue);
}

// ---------------------------------------------------------------------------
// Item pictures (the five skills and the undo), drawn on a square of size s.

void blockTile(cairo_t* cr, double x, double y, double size, const Color& c) {
    plate(cr, x - size / 2, y - size / 2, size, size, size * 0.18, c, size * 0.1);
}

void itemPicture(cairo_t* cr, const std::string& which, double s, int skinIndex) {
    double cx = s / 2, cy = s / 2;
    Color line = skinIndex == 0 ? ink : white;
    if (which == "1") {  // shake: a block between quake lines
        blockTile(cr, cx, cy, s * 0.5, orange);
        for (double side : {-1.0, 1.0}) {
            for (double r : {0.33, 0.43}) {
                cairo_new_sub_path(cr);
                cairo_arc(cr, cx, cy, s * r, side < 0 ? pi * 0.8 : -pi * 0.2, side < 0 ? pi * 1.2 : pi * 0.2);
                stroke(cr, line, s * 0.05);
            }
        }
    } else if (which == "4") {  // add balls
        ballIcon(cr, cx - s * 0.14, cy + s * 0.12, s * 0.17, teal);
        ballIcon(cr, cx + s * 0.16, cy + s * 0.14, s * 0.15, pink);
        ballIcon(cr, cx - s * 0.02, cy - s * 0.14, s * 0.15, yellow);
        circlePath(cr, cx + s * 0.28, cy - s * 0.26, s * 0.15);
        fill(cr, green);
        cairo_move_to(cr, cx + s * 0.2, cy - s * 0.26);
        cairo_line_to(cr, cx + s * 0.36, cy - s * 0.26);
        cairo_move_to(cr, cx + s * 0.28, cy - s * 0.34);
        cairo_line_to(cr, cx + s * 0.28, cy - s * 0.18);
        stroke(cr, white, s * 0.05);
    } else if (which == "5") {  // clear a row: a blast through three blocks
        for (int i = -1; i <= 1; ++i)
            blockTile(cr, cx + i * s * 0.3, cy + s * 0.05, s * 0.26, i == 0 ? coral : violet);
        roundedRect(cr, s * 0.04, cy - s * 0.06, s * 0.92, s * 0.14, s * 0.07);
        fillVertical(cr, cy - s * 0.06, cy + s * 0.08, yellow.lighter(0.5), orange);
        cairo_new_path(cr);
        starPath(cr, cx, cy + s * 0.01, s * 0.24, s * 0.1, 8);
        fill(cr, yellow.lighter(0.4));
    } else if (which == "6") {  // ray: a lightning bolt
        polygonPath(cr, {{cx + s * 0.08, cy - s * 0.42},
                         {cx - s * 0.24, cy + s * 0.06},
                         {cx - s * 0.02, cy + s * 0.06},
                         {cx - s * 0.1, cy + s * 0.42},
                         {cx + s * 0.24, cy - s * 0.08},
                         {cx + s * 0.02, cy - s * 0.08}});
        fillVertical(cr, cy - s * 0.42, cy + s * 0.42, yellow.lighter(0.4), orange);
        stroke(cr, orange.darker(0.35), s * 0.04);
    } else if (which == "7") {  // iron wall: a row of steel bricks
        for (int row = 0; row < 2; ++row)
            for (int col = 0; col < 3; ++col) {
                double bx = s * (0.08 + col * 0.29 + (row % 2) * 0.0), by = s * (0.24 + row * 0.28);
                plate(cr, bx, by, s * 0.27, s * 0.25, s * 0.05, steel, s * 0.04);
            }
    } else {  // undo
        circlePath(cr, cx, cy, s * 0.4);
        fill(cr, skinIndex == 0 ? blue : violet);
        iconUndo(cr, cx, cy, s * 0.8, white);
    }
}

// ---------------------------------------------------------------------------
// Blocks and balls

const std::map<int, Color>& blockColors() {
    static const std::map<int, Color> colors{{1, coral},  {2, violet}, {3, coral},  {4, coral}, {5, coral},
                                             {6, coral},  {9, orange}, {20, steel}, {7, teal},  {8, teal},
                                             {21, green}, {22, blue},  {23, gold},  {24, pink}};
    return colors;
}

// The half of the square a triangle kind fills, as corners in a unit square
// with y down (the image's own orientation).
std::vector<Point> triangleCorners(int kind) {
    switch (kind) {
        case 3:
            return {{0, 0}, {0, 1}, {1, 1}};  // lower-left half
        case 4:
            return {{1, 0}, {0, 1}, {1, 1}};  // lower-right half
        case 5:
            return {{0, 0}, {1, 0}, {1, 1}};  // upper-right half
        default:
            return {{0, 0}, {1, 0}, {0, 1}};  // upper-left half
    }
}

void drawTriangle(cairo_t* cr, double w, double h, const std::vector<Point>& unit, const Color& c,
                  double inset) {
    std::vector<Point> corners;
    double cx = 0, cy = 0;
    for (auto [u, v] : unit) cx += u / 3, cy += v / 3;
    for (auto [u, v] : unit) corners.push_back({(u + (cx - u) * inset) * w, (v + (cy - v) * inset) * h});
    polygonPath(cr, corners);
    fillVertical(cr, 0, h, c.lighter(0.15), c.darker(0.12));
    setColor(cr, c.darker(0.3));
    cairo_set_line_width(cr, 2.5);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_stroke(cr);
}

void drawBlock(Canvas& k) {
    cairo_t* cr = k.cr;
    int kind = k.number(1);
    Color c = blockColors().at(kind);
    double w = k.w, h = k.h;
    if (kind >= 3 && kind <= 6) {
        drawTriangle(cr, w, h, triangleCorners(kind), c, 0.06);
        // the same gloss as the square plates, on the triangle's inner part
        std::vector<Point> inner;
        for (auto [u, v] : triangleCorners(kind)) inner.push_back({u, v});
        double cx = 0, cy = 0;
        for (auto [u, v] : inner) cx += u / 3, cy += v / 3;
        std::vector<Point> gloss;
        for (auto [u, v] : inner) gloss.push_back({(u + (cx - u) * 0.3) * w, (v + (cy - v) * 0.3) * h});
        polygonPath(cr, gloss);
        fillVertical(cr, 0, h, Color{1, 1, 1, 0.3}, Color{1, 1, 1, 0.04});
        cairo_new_path(cr);
        return;
    }
    if (kind == 7 || kind == 8 || kind == 24) {
        circlePath(cr, w / 2, h / 2, w / 2 - 1);
        fill(cr, c.withAlpha(0.28));
        roundPlate(cr, w / 2, h / 2, w * 0.38, c, 0);
        if (kind == 24) {
            text(cr, "?", w / 2, h / 2 + 1, w * 0.46, white, c.darker(0.4), 1.5);
            return;
        }
        double len = w * 0.3;
        double angle = kind == 7 ? 0 : pi / 2;
        double dx = std::cos(angle) * len, dy = std::sin(angle) * len;
        cairo_move_to(cr, w / 2 - dx * 0.6, h / 2 - dy * 0.6);
        cairo_line_to(cr, w / 2 + dx * 0.6, h / 2 + dy * 0.6);
        stroke(cr, white, w * 0.08);
        arrowHead(cr, w / 2 + dx, h / 2 + dy, angle, w * 0.14, white);
        arrowHead(cr, w / 2 - dx, h / 2 - dy, angle + pi, w * 0.14, white);
        return;
    }
    if (kind >= 21 && kind <= 23) {
        circlePath(cr, w / 2, h / 2, w / 2 - 2);
        stroke(cr, c, 3);
        circlePath(cr, w / 2, h / 2, w / 2 - 6);
        fill(cr, c.withAlpha(0.25));
        ballIcon(cr, w / 2, h / 2, w * 0.18, white);
        text(cr, "+" + std::to_string(1), w * 0.72, h * 0.26, w * 0.28, white, c.darker(0.35), 1.5);
        return;
    }
    plate(cr, 1, 1, w - 2, h - 2, 9, c, 4);
    if (kind == 2) {
        roundedRect(cr, 6, 5, w - 12, h - 15, 6);
        stroke(cr, white.withAlpha(0.55), 2);
    } else if (kind == 9) {
        // a bomb in the corner where the fuse flame burns
        circlePath(cr, w * 0.74, h * 0.3, w * 0.13);
        fill(cr, ink);
        cairo_move_to(cr, w * 0.78, h * 0.2);
        cairo_curve_to(cr, w * 0.82, h * 0.12, w * 0.86, h * 0.16, w * 0.82, h * 0.1);
        stroke(cr, yellow, 2);
    } else if (kind == 20) {
        for (double t : {0.3, 0.55}) {
            cairo_move_to(cr, w * t, h * 0.12);
            cairo_line_to(cr, w * (t - 0.22), h * 0.6);
            stroke(cr, white.withAlpha(0.35), 3);
        }
    }
}

// Points of a ball kind's collision shape (px from the centre, y up), so the
// picture and the body agree; f grows with the diameter.
std::vector<Point> ballShape(const std::string& shape, double f) {
    if (shape == "triangle") return {{0, 5 + 5 * f}, {-6 - 5 * f, -6 - 5 * f}, {6 + 7 * f, -6 - 5 * f}};
    if (shape == "diamond") return {{0, 7 + 7 * f}, {-7 - 6 * f, 0}, {0, -7 - 6 * f}, {7 + 8 * f, 0}};
    if (shape == "javelin") {
        double a = -7 - 6 * f, b = 7 + 8 * f;
        return {{a, b}, {-5 - 4 * f, 0}, {a, a}, {0, -5 - 4 * f},
                {b, a}, {5 + 6 * f, 0},  {b, b}, {0, 5 + 6 * f}};
    }
    return {{0, 7 + 7 * f},
            {-7 - 6 * f, 2 + 3 * f},
            {-4 - 3 * f, -7 - 6 * f},
            {4 + 5 * f, -7 - 6 * f},
            {7 + 8 * f, 2 + 3 * f}};
}

// The colour of a ball: each shape has its hue, tiers climb from a bright base
// through gold to a glowing white-hot ball.
Color ballColor(const std::string& shape, int variant, int tier) {
    static const std::map<std::string, Color> hue{{"circle", white},   {"triangle", teal},  {"diamond", blue},
                                                  {"javelin", violet}, {"pentagon", green}, {"star", yellow},
                                                  {"flower", pink}};
    Color base = shape == "circle" && variant == 1 ? Color::hex(0xFFE45C) : hue.at(shape);
    switch (tier) {
        case 1:
            return base;
        case 2:
            return Color::hex(0xFF9F43);
        case 3:
            return Color::hex(0xFF5E7E);
        default:
            return Color::hex(0x7CF3FF);
    }
}

void drawBall(Canvas& k) {
    cairo_t* cr = k.cr;
    std::string shape = k.word(1);
    int size = k.number(2), variant = k.number(3), tier = k.number(4);
    double f = (size - 14) / 4.0 * 0.285;
    double cx = k.w / 2, cy = k.h / 2, r = k.w / 2;
    Color c = ballColor(shape, variant, tier);
    Color edge = (shape == "circle" && variant == 0 && tier == 1) ? steel.darker(0.2) : c.darker(0.4);
    double line = std::max(1.0, size / 12.0);
    if (shape == "circle" || shape == "flower") {
        if (shape == "flower") {
            for (int i = 0; i < 5; ++i) {
                double a = -pi / 2 + i * 2 * pi / 5;
                circlePath(cr, cx + r * 0.5 * std::cos(a), cy + r * 0.5 * std::sin(a), r * 0.46);
            }
            setColor(cr, c);
            cairo_fill_preserve(cr);
            stroke(cr, edge, line * 0.8);
            circlePath(cr, cx, cy, r * 0.34);
            fill(cr, tier == 1 ? yellow : white);
        } else {
            circlePath(cr, cx, cy, r - line / 2);
            ballIcon(cr, cx, cy, r - line / 2, c);
            circlePath(cr, cx, cy, r - line / 2);
            stroke(cr, edge, line);
        }
    } else {
        std::vector<Point> points;
        if (shape == "star") {
            starPath(cr, cx, cy + r * 0.06, r - line / 2, r * 0.45, 5);
        } else {
            for (auto [px, py] : ballShape(shape, f)) points.push_back({cx + px, cy - py});
            polygonPath(cr, points);
        }
        fillVertical(cr, 0, k.h, c.lighter(0.35), c.darker(0.1));
        stroke(cr, edge, line);
    }
    if (tier >= 3) {  // a bright core marks the strong tiers
        circlePath(cr, cx - r * 0.2, cy - r * 0.2, r * 0.18);
        fill(cr, white.withAlpha(0.85));
    }
}

// ---------------------------------------------------------------------------
// Digit strips: ten glyphs side by side, each a tenth of the width. White with
// an ink outline, so that a tint recolours them and they read on any ground.

void drawDigits(Canvas& k) {
    double cell = k.w / 10;
    double size = std::min(k.h * 0.95, cell * 1.45);
    double outline = std::max(1.5, k.h / 22);
    for (int d = 0; d < 10; ++d)
        text(k.cr, std::to_string(d), cell * (d + 0.5), k.h / 2, size, white, ink.withAlpha(0.85), outline);
}

// ---------------------------------------------------------------------------
// Skinned play-field frame

void drawBackground(Canvas& k) {
    const Skin& sk = skin(k.number(1));
    cairo_t* cr = k.cr;
    cairo_rectangle(cr, 0, 0, k.w, k.h);
    fillVertical(cr, 0, k.h, sk.background.lighter(0.04), sk.background.darker(0.03));
    cairo_new_path(cr);
    // the faint 64-px grid of the board, offset so it lines up with the cells
    for (double x = 8; x <= k.w; x += 64) {
        cairo_move_to(cr, x, 0);
        cairo_line_to(cr, x, k.h);
    }
    for (double y = k.h - 140 - 5; y > 0; y -= 64) {
        cairo_move_to(cr, 0, y);
        cairo_line_to(cr, k.w, y);
    }
    setColor(cr, sk.backgroundLine);
    cairo_set_line_width(cr, 2);
    cairo_stroke(cr);
}

void drawBar(Canvas& k, bool top) {
    const Skin& sk = skin(k.number(1));
    cairo_t* cr = k.cr;
    roundedRect(cr, 0, 0, k.w, k.h, 10);
    fillVertical(cr, 0, k.h, top ? sk.bar.lighter(0.1) : sk.bar, top ? sk.bar : sk.bar.lighter(0.1));
    cairo_new_path(cr);
    double edgeY = top ? k.h - 6 : 0;
    cairo_rectangle(cr, 10, edgeY, k.w - 20, 6);
    fill(cr, sk.barEdge);
}

void drawWall(Canvas& k) {
    const Skin& sk = skin(k.number(1));
    cairo_t* cr = k.cr;
    cairo_rectangle(cr, 0, 0, k.w, k.h);
    fill(cr, sk.wall);
    // bricks, in rows of 40 px, offset every other row
    for (int row = 0; row * 40 < k.h; ++row) {
        double off = row % 2 ? 0 : -40;
        for (double x = off; x < k.w; x += 80) {
            roundedRect(cr, x + 3, row * 40 + 3, 74, 34, 6);
            setColor(cr, sk.wall.lighter(0.12));
            cairo_fill(cr);
        }
    }
    cairo_rectangle(cr, k.w - 8, 0, 8, k.h);
    fill(cr, sk.barEdge);
}

void drawWallTile(Canvas& k) {
    const Skin& sk = skin(k.number(2));
    cairo_t* cr = k.cr;
    bool upper = k.number(1) == 1;
    cairo_rectangle(cr, 0, 0, k.w, k.h);
    fill(cr, sk.wall);
    for (int row = 0; row < 2; ++row) {
        double off = (row % 2 ? 0 : -42) + (upper ? 20 : 0);
        for (double x = off; x < k.w; x += 85) {
            roundedRect(cr, x + 3, row * 40 + 3, 79, 34, 6);
            setColor(cr, sk.wall.lighter(0.12));
            cairo_fill(cr);
        }
    }
}

// A round HUD button: a face in the skin's colours with an icon on it.
void hudButton(Canvas& k, int skinIndex,
               const std::function<void(cairo_t*, double, double, double, const Color&)>& icon) {
    const Skin& sk = skin(skinIndex);
    roundPlate(k.cr, k.w / 2, k.h / 2, k.s() / 2 - 1, skinIndex == 0 ? white : sk.buttonFace, k.s() * 0.07);
    icon(k.cr, k.w / 2, k.h / 2 - k.s() * 0.04, k.s() * 0.6, sk.icon);
}

void drawItemBackground(Canvas& k) {
    int skinIndex = k.number(1);
    const Skin& sk = skin(skinIndex);
    Color face = skinIndex == 0 ? white : sk.buttonFace;
    plate(k.cr, 1, 1, k.w - 2, k.h - 2, 10, face, 6);
    roundedRect(k.cr, 1.5, 1.5, k.w - 3, k.h - 3, 10);
    stroke(k.cr, sk.barEdge.withAlpha(0.5), 2);
}

void drawJoystickTrack(Canvas& k, bool enabled) {
    const Skin& sk = skin(k.number(1));
    cairo_t* cr = k.cr;
    roundedRect(cr, 2, k.h * 0.3, k.w - 4, k.h * 0.4, k.h * 0.2);
    setColor(cr, enabled ? sk.bar.withAlpha(0.85) : sk.icon.withAlpha(0.22));
    cairo_fill(cr);
    for (double side : {-1.0, 1.0})
        arrowHead(cr, k.w / 2 + side * (k.w / 2 - 22), k.h / 2, side > 0 ? 0 : pi, 10,
                  enabled ? white : sk.icon.withAlpha(0.5));
}

// ---------------------------------------------------------------------------
// Panels (nine-slice plates: all decoration stays inside the 10-px caps)

void drawPanel(Canvas& k) {
    cairo_t* cr = k.cr;
    int which = k.number(1);
    double w = k.w, h = k.h;
    switch (which) {
        case 1:  // dark plate: dialogs and price tags with white text, the
                 // pause backdrop, the menu's button bar
            roundedRect(cr, 1, 1, w - 2, h - 2, 10);
            fillVertical(cr, 1, h - 2, Color::hex(0x34407A, 0.94), Color::hex(0x232C5C, 0.94));
            cairo_new_path(cr);
            roundedRect(cr, 2.5, 2.5, w - 5, h - 5, 8.5);
            stroke(cr, Color::hex(0x7F8CD0, 0.9), 2);
            break;
        case 2:  // the main menu's whole background
            roundedRect(cr, 0, 0, w, h, 10);
            fillVertical(cr, 0, h, Color::hex(0x8EC9FF), Color::hex(0xBFA8FF));
            break;
        case 3:  // outer panel frame
            roundedRect(cr, 0, 0, w, h, 10);
            fillVertical(cr, 0, h, frame.lighter(0.1), frame.darker(0.12));
            cairo_new_path(cr);
            roundedRect(cr, 2, 2, w - 4, h - 4, 8);
            stroke(cr, frame.lighter(0.35), 2);
            break;
        case 4:  // inner panel, cream
            roundedRect(cr, 0, 0, w, h, 10);
            setColor(cr, cream);
            cairo_fill(cr);
            roundedRect(cr, 1.5, 1.5, w - 3, h - 3, 9);
            stroke(cr, sand.darker(0.15), 3);
            break;
        case 5:  // bands and tabs
            plate(cr, 1, 1, w - 2, h - 2, 9, sand.lighter(0.2), 3);
            break;
        case 6:  // small item frame
            roundedRect(cr, 2, 2, w - 4, h - 4, 9);
            setColor(cr, white);
            cairo_fill_preserve(cr);
            stroke(cr, sand.darker(0.25), 3);
            break;
        case 7:  // owned ball row
            roundedRect(cr, 1, 1, w - 2, h - 2, 9);
            setColor(cr, Color::hex(0xE4F6E8));
            cairo_fill_preserve(cr);
            stroke(cr, green, 3);
            break;
        default:  // ball in use
            roundedRect(cr, 1, 1, w - 2, h - 2, 9);
            setColor(cr, Color::hex(0xFFF6CF));
            cairo_fill_preserve(cr);
            stroke(cr, gold, 4);
            break;
    }
}

void drawButtonPlate(Canvas& k) {
    Color face = k.number(1) == 1 ? green : blue;
    plate(k.cr, 1, 1, k.w - 2, k.h - 2, 10, face, 6);
}

// ---------------------------------------------------------------------------
// Flags: simple stripe and emblem designs, a rounded frame around each.

void stripes(cairo_t* cr, double w, double h, const std::vector<Color>& colors, bool vertical) {
    double n = static_cast<double>(colors.size());
    for (size_t i = 0; i < colors.size(); ++i) {
        if (vertical)
            cairo_rectangle(cr, w * i / n, 0, w / n + 0.5, h);
        else
            cairo_rectangle(cr, 0, h * i / n, w, h / n + 0.5);
        fill(cr, colors[i]);
    }
}

void drawFlag(Canvas& k) {
    cairo_t* cr = k.cr;
    double w = k.w, h = k.h;
    std::string code = k.word(1);
    Color red = Color::hex(0xD62B3A), navy = Color::hex(0x1F3A8A), grn = Color::hex(0x1E8A4C),
          yel = Color::hex(0xFFCE1F), wht = white, blk = Color::hex(0x222222), sky = Color::hex(0x2A7BD8);
    roundedRect(cr, 0.5, 0.5, w - 1, h - 1, 6);
    cairo_save(cr);
    cairo_clip(cr);
    if (code == "de")
        stripes(cr, w, h, {blk, red, yel}, false);
    else if (code == "fr")
        stripes(cr, w, h, {navy, wht, red}, true);
    else if (code == "it")
        stripes(cr, w, h, {grn, wht, red}, true);
    else if (code == "nl")
        stripes(cr, w, h, {red, wht, navy}, false);
    else if (code == "ru")
        stripes(cr, w, h, {wht, sky, red}, false);
    else if (code == "id")
        stripes(cr, w, h, {red, wht}, false);
    else if (code == "pl")
        stripes(cr, w, h, {wht, red}, false);
    else if (code == "ua")
        stripes(cr, w, h, {sky, yel}, false);
    else if (code == "th")
        stripes(cr, w, h, {red, wht, navy, navy, wht, red}, false);
    else if (code == "es")
        stripes(cr, w, h, {red, yel, yel, red}, false);
    else if (code == "mx" || code == "in") {
        if (code == "mx")
            stripes(cr, w, h, {grn, wht, red}, true);
        else
            stripes(cr, w, h, {Color::hex(0xFF9933), wht, grn}, false);
        circlePath(cr, w / 2, h / 2, h * 0.14);
        stroke(cr, code == "mx" ? Color::hex(0x8A5A2B) : navy, 2);
    } else if (code == "jp" || code == "kr") {
        cairo_rectangle(cr, 0, 0, w, h);
        fill(cr, wht);
        if (code == "jp") {
            circlePath(cr, w / 2, h / 2, h * 0.3);
            fill(cr, red);
        } else {
            cairo_new_sub_path(cr);
            cairo_arc(cr, w / 2, h / 2, h * 0.25, pi, 2 * pi);
            cairo_close_path(cr);
            fill(cr, red);
            cairo_new_sub_path(cr);
            cairo_arc(cr, w / 2, h / 2, h * 0.25, 0, pi);
            cairo_close_path(cr);
            fill(cr, navy);
            circlePath(cr, w / 2 - h * 0.125, h / 2, h * 0.125);
            fill(cr, red);
            circlePath(cr, w / 2 + h * 0.125, h / 2, h * 0.125);
            fill(cr, navy);
            for (auto [fx, fy] : std::vector<Point>{{0.16, 0.22}, {0.84, 0.22}, {0.16, 0.78}, {0.84, 0.78}}) {
                cairo_save(cr);
                cairo_translate(cr, w * fx, h * fy);
                cairo_rotate(cr, (fx < 0.5) == (fy < 0.5) ? -0.6 : 0.6);
                for (int bar = -1; bar <= 1; ++bar) cairo_rectangle(cr, -6, bar * 3.5 - 1.2, 12, 2.4);
                fill(cr, blk);
                cairo_restore(cr);
            }
        }
    } else if (code == "cn" || code == "vn" || code == "tr") {
        cairo_rectangle(cr, 0, 0, w, h);
        fill(cr, red);
        if (code == "tr") {
            circlePath(cr, w * 0.38, h / 2, h * 0.25);
            fill(cr, wht);
            circlePath(cr, w * 0.43, h / 2, h * 0.2);
            fill(cr, red);
            starPath(cr, w * 0.6, h / 2, h * 0.12, h * 0.05, 5);
            fill(cr, wht);
        } else if (code == "vn") {
            starPath(cr, w / 2, h / 2, h * 0.3, h * 0.12, 5);
            fill(cr, yel);
        } else {
            starPath(cr, w * 0.2, h * 0.3, h * 0.16, h * 0.065, 5);
            fill(cr, yel);
            for (auto [sx, sy] : std::vector<Point>{{0.36, 0.12}, {0.43, 0.25}, {0.43, 0.42}, {0.36, 0.55}}) {
                starPath(cr, w * sx, h * sy, h * 0.055, h * 0.022, 5);
                fill(cr, yel);
            }
        }
    } else if (code == "tw") {
        cairo_rectangle(cr, 0, 0, w, h);
        fill(cr, red);
        cairo_rectangle(cr, 0, 0, w / 2, h / 2);
        fill(cr, navy);
        starPath(cr, w / 4, h / 4, h * 0.17, h * 0.09, 12);
        fill(cr, wht);
    } else if (code == "us") {
        for (int i = 0; i < 13; ++i) {
            cairo_rectangle(cr, 0, h * i / 13, w, h / 13 + 0.5);
            fill(cr, i % 2 ? wht : red);
        }
        cairo_rectangle(cr, 0, 0, w * 0.42, h * 7 / 13);
        fill(cr, navy);
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 5; ++c) {
                circlePath(cr, w * 0.04 + c * w * 0.08 + (r % 2) * w * 0.04, h * 0.07 + r * h * 0.12, 1.2);
                fill(cr, wht);
            }
    } else if (code == "gb") {
        cairo_rectangle(cr, 0, 0, w, h);
        fill(cr, navy);
        cairo_move_to(cr, 0, 0);
        cairo_line_to(cr, w, h);
        cairo_move_to(cr, w, 0);
        cairo_line_to(cr, 0, h);
        stroke(cr, wht, h * 0.2);
        cairo_move_to(cr, 0, 0);
        cairo_line_to(cr, w, h);
        cairo_move_to(cr, w, 0);
        cairo_line_to(cr, 0, h);
        stroke(cr, red, h * 0.07);
        cairo_move_to(cr, w / 2, 0);
        cairo_line_to(cr, w / 2, h);
        cairo_move_to(cr, 0, h / 2);
        cairo_line_to(cr, w, h / 2);
        setColor(cr, wht);
        cairo_set_line_width(cr, h * 0.32);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
        cairo_stroke(cr);
        cairo_move_to(cr, w / 2, 0);
        cairo_line_to(cr, w / 2, h);
        cairo_move_to(cr, 0, h / 2);
        cairo_line_to(cr, w, h / 2);
        setColor(cr, red);
        cairo_set_line_width(cr, h * 0.18);
        cairo_stroke(cr);
    } else if (code == "ca") {
        stripes(cr, w, h, {red, wht, wht, red}, true);
        starPath(cr, w / 2, h / 2, h * 0.3, h * 0.14, 7);
        fill(cr, red);
    } else if (code == "se") {
        cairo_rectangle(cr, 0, 0, w, h);
        fill(cr, sky);
        cairo_rectangle(cr, w * 0.3, 0, h * 0.2, h);
        cairo_rectangle(cr, 0, h * 0.4, w, h * 0.2);
        fill(cr, yel);
    } else if (code == "br" || code == "pt") {
        if (code == "br") {
            cairo_rectangle(cr, 0, 0, w, h);
            fill(cr, grn);
            polygonPath(cr, {{w / 2, h * 0.1}, {w * 0.92, h / 2}, {w / 2, h * 0.9}, {w * 0.08, h / 2}});
            fill(cr, yel);
            circlePath(cr, w / 2, h / 2, h * 0.22);
            fill(cr, navy);
        } else {
            cairo_rectangle(cr, 0, 0, w * 0.4, h);
            fill(cr, grn);
            cairo_rectangle(cr, w * 0.4, 0, w * 0.6, h);
            fill(cr, red);
            circlePath(cr, w * 0.4, h / 2, h * 0.2);
            fill(cr, yel);
        }
    } else {  // unknown nation: a neutral flag with a globe
        cairo_rectangle(cr, 0, 0, w, h);
        fillVertical(cr, 0, h, Color::hex(0xC9D3E6), Color::hex(0x9EABC6));
        cairo_new_path(cr);
        circlePath(cr, w / 2, h / 2, h * 0.3);
        stroke(cr, wht, 2.5);
        cairo_save(cr);
        cairo_translate(cr, w / 2, h / 2);
        cairo_scale(cr, 0.45, 1);
        circlePath(cr, 0, 0, h * 0.3);
        cairo_restore(cr);
        cairo_move_to(cr, w / 2 - h * 0.3, h / 2);
        cairo_line_to(cr, w / 2 + h * 0.3, h / 2);
        stroke(cr, wht, 2);
    }
    cairo_restore(cr);
    cairo_new_path(cr);
    roundedRect(cr, 0.75, 0.75, w - 1.5, h - 1.5, 6);
    stroke(cr, Color{0, 0, 0, 0.25}, 1.5);
}

// ---------------------------------------------------------------------------
// Effects

void radialGlow(cairo_t* cr, double cx, double cy, double r, const Color& inner, const Color& outer) {
    cairo_pattern_t* g = cairo_pattern_create_radial(cx, cy, 0, cx, cy, r);
    cairo_pattern_add_color_stop_rgba(g, 0, inner.r, inner.g, inner.b, inner.a);
    cairo_pattern_add_color_stop_rgba(g, 1, outer.r, outer.g, outer.b, 0);
    circlePath(cr, cx, cy, r);
    cairo_set_source(cr, g);
    cairo_fill(cr);
    cairo_pattern_destroy(g);
}

void drawBurst(Canvas& k, int points, const Color& c) {
    double cx = k.w / 2, cy = k.h / 2, r = k.s() / 2;
    radialGlow(k.cr, cx, cy, r, c.lighter(0.3).withAlpha(0.9), c);
    starPath(k.cr, cx, cy, r * 0.9, r * 0.45, points);
    fill(k.cr, c.withAlpha(0.9));
    starPath(k.cr, cx, cy, r * 0.6, r * 0.32, points);
    fill(k.cr, yellow.lighter(0.4));
    circlePath(k.cr, cx, cy, r * 0.25);
    fill(k.cr, white);
}

void drawBeam(Canvas& k, bool vertical, const Color& c) {
    cairo_t* cr = k.cr;
    double len = vertical ? k.h : k.w, thick = vertical ? k.w : k.h;
    cairo_pattern_t* g =
        vertical ? cairo_pattern_create_linear(0, 0, k.w, 0) : cairo_pattern_create_linear(0, 0, 0, k.h);
    cairo_pattern_add_color_stop_rgba(g, 0, c.r, c.g, c.b, 0);
    cairo_pattern_add_color_stop_rgba(g, 0.3, c.r, c.g, c.b, 0.8);
    cairo_pattern_add_color_stop_rgba(g, 0.5, 1, 1, 1, 1);
    cairo_pattern_add_color_stop_rgba(g, 0.7, c.r, c.g, c.b, 0.8);
    cairo_pattern_add_color_stop_rgba(g, 1, c.r, c.g, c.b, 0);
    if (vertical)
        roundedRect(cr, 0, 0, thick, len, thick / 2);
    else
        roundedRect(cr, 0, 0, len, thick, thick / 2);
    cairo_set_source(cr, g);
    cairo_fill(cr);
    cairo_pattern_destroy(g);
}

// A frame of a looping animation: `frame` of `count`.
void drawSpinnerFrame(Canvas& k, int frame, int count) {
    double cx = k.w / 2, cy = k.h / 2, r = k.s() * 0.34;
    for (int i = 0; i < 8; ++i) {
        double a = -pi / 2 + i * pi / 4;
        double age = std::fmod(i - (frame - 1) * 8.0 / count + 16, 8.0) / 8.0;
        circlePath(k.cr, cx + r * std::cos(a), cy + r * std::sin(a), k.s() * (0.05 + 0.05 * age));
        fill(k.cr, white.withAlpha(0.25 + 0.75 * age));
    }
}

void drawQuakeFrame(Canvas& k, int frame) {
    // shock rings spreading from the centre, fading as they grow
    double t = frame / 11.0;
    double cx = k.w / 2, cy = k.h / 2, r = k.s() / 2;
    for (int ring = 0; ring < 3; ++ring) {
        double p = t + ring * 0.22;
        if (p > 1) continue;
        circlePath(k.cr, cx, cy, r * (0.2 + 0.75 * p));
        stroke(k.cr, (ring == 0 ? orange : yellow).withAlpha(0.9 * (1 - p)), r * 0.08 * (1 - p) + 2);
    }
    for (int i = 0; i < 6; ++i) {  // crack lines
        double a = i * pi / 3 + 0.3;
        double len = r * (0.3 + 0.5 * std::min(1.0, t * 2));
        cairo_move_to(k.cr, cx + r * 0.12 * std::cos(a), cy + r * 0.12 * std::sin(a));
        cairo_line_to(k.cr, cx + len * 0.6 * std::cos(a + 0.15), cy + len * 0.6 * std::sin(a + 0.15));
        cairo_line_to(k.cr, cx + len * std::cos(a), cy + len * std::sin(a));
        stroke(k.cr, brown.withAlpha(0.7 * (1 - t)), 5);
    }
}

void drawTapFrame(Canvas& k, int frame) {
    double t = (frame - 1) / 7.0, cx = k.w / 2, cy = k.h / 2, r = k.s() / 2;
    circlePath(k.cr, cx, cy, r * (0.25 + 0.7 * t));
    stroke(k.cr, white.withAlpha(1 - t), 3 + 5 * (1 - t));
    circlePath(k.cr, cx, cy, r * 0.22 * (1 - t * 0.6));
    fill(k.cr, white.withAlpha(0.7 * (1 - t)));
}

void drawRays(Canvas& k) {
    double cx = k.w / 2, cy = k.h / 2, r = k.s() / 2;
    for (int i = 0; i < 16; ++i) {
        double a = i * pi / 8;
        cairo_move_to(k.cr, cx, cy);
        cairo_arc(k.cr, cx, cy, r, a - 0.09, a + 0.09);
        cairo_close_path(k.cr);
    }
    cairo_pattern_t* g = cairo_pattern_create_radial(cx, cy, 0, cx, cy, r);
    cairo_pattern_add_color_stop_rgba(g, 0, 1, 0.95, 0.6, 0.9);
    cairo_pattern_add_color_stop_rgba(g, 1, 1, 0.8, 0.3, 0);
    cairo_set_source(k.cr, g);
    cairo_fill(k.cr);
    cairo_pattern_destroy(g);
    radialGlow(k.cr, cx, cy, r * 0.5, Color{1, 1, 0.85, 0.9}, Color{1, 0.9, 0.5, 0});
}

void drawSparkle(Canvas& k) {
    double cx = k.w / 2, cy = k.h / 2, r = k.s() / 2;
    radialGlow(k.cr, cx, cy, r, Color{1, 1, 1, 0.7}, Color{1, 1, 0.7, 0});
    starPath(k.cr, cx, cy, r * 0.9, r * 0.14, 4);
    fill(k.cr, white);
}

// A pile of gems: more and bigger gems for larger amounts.
void drawGemPile(cairo_t* cr, double w, double h, int count) {
    static const std::vector<Point> spots{{0.5, 0.55}, {0.3, 0.68}, {0.7, 0.68}, {0.4, 0.38}, {0.62, 0.36},
                                          {0.18, 0.5}, {0.82, 0.5}, {0.5, 0.22}, {0.3, 0.3}};
    double s = std::min(w, h) * (count == 1 ? 0.9 : 0.42);
    for (int i = std::min<int>(count, spots.size()) - 1; i >= 0; --i)
        gemIcon(cr, count == 1 ? w / 2 : w * spots[i].first, count == 1 ? h / 2 : h * spots[i].second, s);
}

// ---------------------------------------------------------------------------
// Pictures with captions: the logo and the title use bold DejaVu Sans.

void drawLogo(Canvas& k, bool menuTitle) {
    cairo_t* cr = k.cr;
    double w = k.w, h = k.h;
    if (menuTitle) {
        roundedRect(cr, 20, h * 0.2, w - 40, h * 0.62, 40);
        fillVertical(cr, h * 0.2, h * 0.82, Color::hex(0x6A5BE2), Color::hex(0x4A3DB8));
        cairo_new_path(cr);
    }
    // a volley of balls streaking in from the left
    const std::vector<Color> trail{teal, yellow, pink, green};
    for (size_t i = 0; i < trail.size(); ++i)
        ballIcon(cr, w * (0.1 + 0.05 * i), h * (0.2 + 0.07 * i), h * 0.05, trail[i]);
    std::string title = "VORTALIN";
    double size = h * 0.36;
    text(cr, title, w / 2 + 3, h * 0.52 + 5, size, ink.withAlpha(0.35), {}, 0);
    text(cr, title, w / 2, h * 0.52, size, white, Color::hex(0x3A2E8C), size * 0.08);
    // coloured blocks as the underline
    const std::vector<Color> blocks{coral, orange, yellow, green, teal, blue, violet};
    double bw = w * 0.09, gap = w * 0.012;
    double x0 = w / 2 - (blocks.size() * bw + (blocks.size() - 1) * gap) / 2;
    for (size_t i = 0; i < blocks.size(); ++i)
        plate(cr, x0 + i * (bw + gap), h * 0.76, bw, h * 0.12, 6, blocks[i], 3);
}

void drawTitleDecoration(Canvas& k) {
    // sparkles and small balls that frame the menu title
    const std::vector<Point> sparks{{0.06, 0.2}, {0.94, 0.25}, {0.1, 0.85}, {0.9, 0.8}, {0.5, 0.06}};
    for (auto [x, y] : sparks) {
        starPath(k.cr, k.w * x, k.h * y, 14, 3, 4);
        fill(k.cr, white.withAlpha(0.9));
    }
    ballIcon(k.cr, k.w * 0.04, k.h * 0.55, 12, coral);
    ballIcon(k.cr, k.w * 0.96, k.h * 0.52, 10, teal);
}

// Big menu buttons: a coloured tile with an icon above the caption's room.
void drawMenuButton(Canvas& k) {
    std::string which = k.word(1);
    cairo_t* cr = k.cr;
    double w = k.w, h = k.h;
    static const std::map<std::string, Color> faces{
        {"shop", coral}, {"ball", teal}, {"11classic", orange}, {"100ball", violet}};
    plate(cr, 2, 2, w - 4, h - 4, 22, faces.at(which), 8);
    double cx = w / 2, cy = h * 0.4, s = h * 0.5;
    if (which == "shop") {
        iconCart(cr, cx, cy, s, white);
    } else if (which == "ball") {
        ballIcon(cr, cx - s * 0.18, cy + s * 0.08, s * 0.22, yellow);
        ballIcon(cr, cx + s * 0.2, cy + s * 0.1, s * 0.18, pink);
        ballIcon(cr, cx + s * 0.02, cy - s * 0.2, s * 0.16, white);
    } else if (which == "11classic") {
        for (int r = 0; r < 2; ++r)
            for (int c = 0; c < 3; ++c)
                plate(cr, cx - s * 0.42 + c * s * 0.29, cy - s * 0.3 + r * s * 0.29, s * 0.26, s * 0.26, 4,
                      r == 0 ? yellow : white, 2);
        ballIcon(cr, cx, cy + s * 0.42, s * 0.1, white);
    } else {
        text(cr, "100", cx, cy, s * 0.5, white, violet.darker(0.4), 3);
    }
}

void drawStageCard(Canvas& k, bool locked) {
    cairo_t* cr = k.cr;
    double w = k.w, h = k.h;
    plate(cr, 4, 4, w - 8, h - 8, 24, locked ? steel : Color::hex(0x5FB8FF), 8);
    if (locked) {
        double cx = w / 2, cy = h * 0.5;
        cairo_new_sub_path(cr);
        cairo_arc(cr, cx, cy - 8, 14, pi, 2 * pi);
        stroke(cr, white, 6);
        roundedRect(cr, cx - 20, cy - 8, 40, 32, 6);
        fill(cr, white);
        circlePath(cr, cx, cy + 6, 5);
        fill(cr, steel.darker(0.2));
    }
}

void drawDayReward(Canvas& k, bool big) {
    cairo_t* cr = k.cr;
    int day = k.number(1);
    double w = k.w, h = k.h;
    if (!big)
        plate(cr, 2, 2, w - 4, h - 4, 18, day == 7 ? Color::hex(0xFFE08A) : white, 6);
    else
        radialGlow(cr, w / 2, h / 2, w / 2, Color{1, 1, 0.8, 0.8}, Color{1, 0.9, 0.5, 0});
    double s = std::min(w, h) * 0.62, cx = w / 2, cy = big ? h / 2 : h * 0.46;
    auto item = [&](const std::string& id, double x, double size) {
        cairo_save(cr);
        cairo_translate(cr, x - size / 2, cy - size / 2);
        itemPicture(cr, id, size, 0);
        cairo_restore(cr);
    };
    switch (day) {
        case 1:
            item("1", cx, s);
            break;
        case 2:
            item("4", cx, s);
            break;
        case 4:
            item("6", cx, s);
            break;
        case 6:
            item("5", cx - s * 0.3, s * 0.7);
            item("7", cx + s * 0.3, s * 0.7);
            break;
        default: {
            int gems = day == 3 ? 3 : day == 5 ? 5 : 9;
            cairo_save(cr);
            double pw = big ? w * 0.8 : std::min(w, h * 1.8) * 0.8, ph = big ? h * 0.7 : h * 0.62;
            cairo_translate(cr, cx - pw / 2, cy - ph / 2);
            drawGemPile(cr, pw, ph, gems);
            cairo_restore(cr);
        }
    }
}

// ---------------------------------------------------------------------------
// The table of drawers, tried in order; the first pattern that matches wins.

struct Drawer {
    std::regex pattern;
    std::function<void(Canvas&)> draw;
};

using Icon = void (*)(cairo_t*, double, double, double, const Color&);

// A picture that is one icon on a round coloured plate.
std::function<void(Canvas&)> iconButton(Icon icon, Color face) {
    return [icon, face](Canvas& k) {
        roundPlate(k.cr, k.w / 2, k.h / 2, k.s() / 2 - 1, face, k.s() * 0.07);
        icon(k.cr, k.w / 2, k.h / 2 - k.s() * 0.04, k.s() * 0.6, white);
    };
}

// A picture that is just an icon, for placing on a plate the code builds.
std::function<void(Canvas&)> bareIcon(Icon icon, Color c) {
    return [icon, c](Canvas& k) { icon(k.cr, k.w / 2, k.h / 2, k.s() * 0.9, c); };
}

void speakerOn(cairo_t* cr, double x, double y, double s, const Color& c) {
    iconSpeaker(cr, x, y, s, c, true);
}
void speakerOff(cairo_t* cr, double x, double y, double s, const Color& c) {
    iconSpeaker(cr, x, y, s, c, false);
}
void plus(cairo_t* cr, double x, double y, double s, const Color& c) {
    cairo_move_to(cr, x - s * 0.3, y);
    cairo_line_to(cr, x + s * 0.3, y);
    cairo_move_to(cr, x, y - s * 0.3);
    cairo_line_to(cr, x, y + s * 0.3);
    stroke(cr, c, s * 0.16);
}

const std::vector<Drawer>& drawers() {
    static const std::vector<Drawer> table = [] {
        std::vector<Drawer> t;
        auto add = [&t](const char* pattern, std::function<void(Canvas&)> draw) {
            t.push_back({std::regex(pattern), std::move(draw)});
        };
        // board
        add(R"(game/game_img_block(\d+)_1\.png)", drawBlock);
        add(R"(game/ball/ball_img_([a-z]+)(\d+)_(\d)_(\d)\.webp)", drawBall);
        add(R"(game/game_text_blocknum_\d\.webp|game/game_text_(best|now)number\.webp|game/result/result_text_num\.webp)",
            drawDigits);
        add(R"(game/game_img_bolt_1\.webp)", [](Canvas& k) {
            std::vector<Point> hex;
            for (int i = 0; i < 6; ++i)
                hex.push_back({k.w / 2 + k.w * 0.46 * std::cos(i * pi / 3),
                               k.h / 2 + k.h * 0.46 * std::sin(i * pi / 3)});
            polygonPath(k.cr, hex);
            fillVertical(k.cr, 0, k.h, steel.lighter(0.5), steel.darker(0.2));
            stroke(k.cr, ink.withAlpha(0.7), 1.2);
            cairo_move_to(k.cr, k.w * 0.3, k.h / 2);
            cairo_line_to(k.cr, k.w * 0.7, k.h / 2);
            stroke(k.cr, ink.withAlpha(0.8), 2);
        });
        add(R"(game/game_img_traffic(left|right)_1\.webp)", [](Canvas& k) {
            bool left = k.word(1) == "left";
            roundedRect(k.cr, left ? 1 : -8, 1, k.w + 7, k.h - 2, 8);
            fillVertical(k.cr, 0, k.h, Color::hex(0x5A6380), Color::hex(0x3C4360));
            cairo_new_path(k.cr);
            for (double y = k.h * 0.25; y < k.h; y += k.h * 0.25) {
                cairo_move_to(k.cr, k.w * 0.2, y);
                cairo_line_to(k.cr, k.w * 0.8, y);
            }
            stroke(k.cr, yellow.withAlpha(0.8), 3);
        });
        add(R"(effect/effect_img_damageblock_1\.webp)", [](Canvas& k) {
            roundedRect(k.cr, 1, 1, k.w - 2, k.h - 2, 9);
            fill(k.cr, white);
        });
        add(R"(effect/effect_img_damageblock_t1\.webp)",
            [](Canvas& k) { drawTriangle(k.cr, k.w, k.h, triangleCorners(4), white, 0.04); });
        add(R"(effect/effect_img_target\.webp)", [](Canvas& k) {
            for (int i = 0; i < 3; ++i) {
                circlePath(k.cr, k.w / 2, k.h / 2, k.s() / 2 * (1 - i * 0.3) - 1);
                fill(k.cr, i % 2 ? white : coral);
            }
        });
        add(R"(game/game_img_warning_(\d)\.png)", [](Canvas& k) {
            roundedRect(k.cr, 2, 2, k.w - 4, k.h - 4, 10);
            setColor(k.cr, (k.number(1) ? coral : orange).withAlpha(0.55));
            cairo_fill_preserve(k.cr);
            stroke(k.cr, coral.darker(0.1), 3);
            text(k.cr, "!", k.w / 2, k.h / 2, k.h * 0.55, white);
        });
        add(R"(game/game_img_waringbg\.png)", [](Canvas& k) {
            cairo_rectangle(k.cr, 0, 0, k.w, k.h);
            fillVertical(k.cr, 0, k.h, coral.withAlpha(0), coral.withAlpha(0.75));
        });
        // frame and HUD
        add(R"(global/global_img_bg_(\d)\.png)", drawBackground);
        add(R"(game/game_img_topbg_(\d)\.png)", [](Canvas& k) { drawBar(k, true); });
        add(R"(game/game_img_bottombg_(\d)\.png)", [](Canvas& k) { drawBar(k, false); });
        add(R"(game/game_img_qiangbg_(\d)\.png)", drawWall);
        add(R"(game/game_img_qiangbg(\d)_(\d)\.png)", drawWallTile);
        add(R"(game/game_btn_pause_(\d)\.png)", [](Canvas& k) { hudButton(k, k.number(1), iconPause); });
        add(R"(game/game_btn_darkmode_(\d)\.png)",
            [](Canvas& k) { hudButton(k, k.number(1), k.number(1) == 0 ? iconMoon : iconSun); });
        add(R"(game/game_btn_ballchange_(\d)\.png)",
            [](Canvas& k) { hudButton(k, k.number(1), iconBallChange); });
        add(R"(game/game_btn_jieshao_(\d)\.png)", [](Canvas& k) { hudButton(k, k.number(1), iconQuestion); });
        add(R"(game/game_btn_option_0\.png)", iconButton(iconGear, blue));
        add(R"(game/game_btn_tishidian\.png)", [](Canvas& k) {
            circlePath(k.cr, k.w / 2, k.h / 2, k.s() / 2 - 1);
            fill(k.cr, white);
            circlePath(k.cr, k.w / 2, k.h / 2, k.s() / 2 - 3);
            fill(k.cr, ruby);
        });
        add(R"(game/game_btn_itembg_(\d)\.png)", drawItemBackground);
        add(R"(game/game_btn_itemzhezhaobg_0\.png)", [](Canvas& k) {
            roundedRect(k.cr, 1, 1, k.w - 2, k.h - 2, 10);
            fill(k.cr, Color{0, 0, 0, 0.5});
        });
        add(R"(game/game_btn_multiballreturn_0\.png)", [](Canvas& k) {
            for (int i = 0; i < 3; ++i) ballIcon(k.cr, k.w * (0.25 + i * 0.25), k.h * 0.3, k.h * 0.14, white);
            for (double y : {0.55, 0.75}) {
                cairo_move_to(k.cr, k.w * 0.35, k.h * y);
                cairo_line_to(k.cr, k.w * 0.5, k.h * (y + 0.14));
                cairo_line_to(k.cr, k.w * 0.65, k.h * y);
                stroke(k.cr, coral, k.h * 0.09);
            }
        });
        add(R"(game/game_btn_speedup\.webp)", [](Canvas& k) {
            roundedRect(k.cr, 4, 4, k.w - 8, k.h - 8, k.h / 2 - 4);
            setColor(k.cr, ink.withAlpha(0.6));
            cairo_fill(k.cr);
            iconNext(k.cr, k.w * 0.24, k.h / 2, k.h * 0.6, yellow);
            text(k.cr, "SPEED UP", k.w * 0.62, k.h / 2, k.h * 0.26, white);
        });
        add(R"(game/game_img_classictrophy\.png)",
            [](Canvas& k) { iconTrophy(k.cr, k.w / 2, k.h / 2, k.s()); });
        add(R"(game/game_text_free(\d)\.webp)", [](Canvas& k) {
            if (k.number(1) > 0) {
                text(k.cr, "FREE", k.w / 2, k.h / 2, k.h * 0.7, white, green.darker(0.3), 2.5);
            } else {
                gemIcon(k.cr, k.w * 0.22, k.h / 2, k.h * 0.85);
                text(k.cr, "200", k.w * 0.6, k.h / 2, k.h * 0.65, white, ink, 2.5);
            }
        });
        add(R"(game/game_img_xmark\.webp)",
            [](Canvas& k) { iconClose(k.cr, k.w / 2, k.h / 2, k.s() * 1.4, white, 0.16); });
        add(R"(game/game_img_ruby\.webp|game/result/result_img_ruby5\.webp|shop/game_img_ruby1\.png)",
            [](Canvas& k) { gemIcon(k.cr, k.w / 2, k.h / 2 + k.h * 0.04, k.s()); });
        add(R"(game/game_img_guildline_(\d)\.webp)", [](Canvas& k) {
            circlePath(k.cr, k.w / 2, k.h / 2, k.s() / 2 - 1);
            fill(k.cr, skin(k.number(1)).dot);
        });
        add(R"(game/game_img_disjoystickbg_(\d)\.png)", [](Canvas& k) { drawJoystickTrack(k, false); });
        add(R"(game/game_img_enjoystickbg_(\d)\.png)", [](Canvas& k) { drawJoystickTrack(k, true); });
        add(R"(game/game_img_joystickbar_(\d)\.png)", [](Canvas& k) {
            roundPlate(k.cr, k.w / 2, k.h / 2, k.s() / 2 - 1, k.number(1) == 0 ? coral : orange,
                       k.s() * 0.08);
            circlePath(k.cr, k.w / 2, k.h * 0.46, k.s() * 0.16);
            stroke(k.cr, white.withAlpha(0.8), 3);
        });
        add(R"(game/game_img_finger\.png)", [](Canvas& k) { iconHand(k.cr, k.w / 2, k.h / 2, k.h * 0.9); });
        add(R"(game/game_img_(stage|multi)gauge\.webp|game/result/result_img_timegauge\.png)", [](Canvas& k) {
            bool time = k.match[1].matched && k.word(1) == "multi";
            Color c = time ? teal : k.match[1].matched ? gold : green;
            roundedRect(k.cr, 1, 1, k.w - 2, k.h - 2, k.h / 2 - 1);
            fillVertical(k.cr, 0, k.h, c.lighter(0.35), c.darker(0.1));
            cairo_new_path(k.cr);
            roundedRect(k.cr, k.h * 0.4, k.h * 0.2, k.w - k.h * 0.8, k.h * 0.22, k.h * 0.1);
            fill(k.cr, white.withAlpha(0.4));
        });
        add(R"(game/game_img_(stage|multi)gaugebg\.webp)", [](Canvas& k) {
            roundedRect(k.cr, 1, 1, k.w - 2, k.h - 2, k.h / 2 - 1);
            setColor(k.cr, ink.withAlpha(0.55));
            cairo_fill_preserve(k.cr);
            stroke(k.cr, white.withAlpha(0.85), 2);
        });
        add(R"(game/game_img_stardi0\.png|game/result/result_img_gaugedisstar\.png)",
            [](Canvas& k) { goldStar(k.cr, k.w / 2, k.h / 2, k.s(), false); });
        add(R"(game/game_img_starenable\.png|game/result/result_img_gaugeenstar\.png|mainmenu/mainmenu_img_star\.png)",
            [](Canvas& k) { goldStar(k.cr, k.w / 2, k.h / 2, k.s(), true); });
        add(R"(game/(?:skill/)?game_img_item(\d)_(\d)\.png)",
            [](Canvas& k) { itemPicture(k.cr, k.word(1), k.s(), k.number(2)); });
        add(R"(game/skill/game_btn_undoitem_(\d)\.png)",
            [](Canvas& k) { itemPicture(k.cr, "undo", k.s(), k.number(1)); });
        add(R"(game/skill/game_btn_yaogan_(\d)\.png)",
            [](Canvas& k) { hudButton(k, k.number(1), iconJoystick); });
        add(R"(game/skill/game_btn_fanhui_(\d)\.png)",
            [](Canvas& k) { hudButton(k, k.number(1), iconBack); });
        // versus
        add(R"(game/game_img_messagebg\.webp)", [](Canvas& k) {
            roundedRect(k.cr, 4, 4, k.w - 8, k.h - 8, 30);
            setColor(k.cr, ink.withAlpha(0.82));
            cairo_fill_preserve(k.cr);
            stroke(k.cr, white.withAlpha(0.7), 4);
        });
        add(R"(game/game_img_loading\.webp)", [](Canvas& k) {
            for (int i = 0; i < 8; ++i) {
                double a = i * pi / 4;
                cairo_move_to(k.cr, k.w / 2 + k.w * 0.2 * std::cos(a), k.h / 2 + k.h * 0.2 * std::sin(a));
                cairo_line_to(k.cr, k.w / 2 + k.w * 0.42 * std::cos(a), k.h / 2 + k.h * 0.42 * std::sin(a));
                stroke(k.cr, white.withAlpha(0.3 + 0.09 * i), k.w * 0.1);
            }
        });
        add(R"(game/game_text_vsblock\.webp)", [](Canvas& k) {
            plate(k.cr, k.w * 0.06, k.h * 0.25, k.h * 0.5, k.h * 0.5, 8, coral, 4);
            plate(k.cr, k.w * 0.94 - k.h * 0.5, k.h * 0.25, k.h * 0.5, k.h * 0.5, 8, blue, 4);
            text(k.cr, "VS", k.w / 2, k.h / 2, k.h * 0.72, yellow, ink, 4);
        });
        add(R"(game/game_img_multitimer\.webp)", [](Canvas& k) {
            double r = k.s() * 0.4;
            circlePath(k.cr, k.w / 2, k.h / 2 + 2, r);
            setColor(k.cr, white);
            cairo_fill_preserve(k.cr);
            stroke(k.cr, teal.darker(0.2), 4);
            cairo_move_to(k.cr, k.w / 2, k.h / 2 + 2);
            cairo_line_to(k.cr, k.w / 2, k.h / 2 + 2 - r * 0.65);
            cairo_move_to(k.cr, k.w / 2, k.h / 2 + 2);
            cairo_line_to(k.cr, k.w / 2 + r * 0.5, k.h / 2 + 2);
            stroke(k.cr, ink, 3);
            roundedRect(k.cr, k.w / 2 - 5, 0, 10, 5, 2);
            fill(k.cr, teal.darker(0.2));
        });
        add(R"(flag/([a-z]+)\.webp)", drawFlag);
        // effects
        add(R"(effect/effecit_img_boom0\.webp)", [](Canvas& k) { drawBurst(k, 10, orange); });
        add(R"(effect/effecit_img_boom1\.webp)", [](Canvas& k) {
            radialGlow(k.cr, k.w / 2, k.h / 2, k.s() / 2, Color{1, 1, 0.9, 0.95}, yellow);
            circlePath(k.cr, k.w / 2, k.h / 2, k.s() * 0.42);
            stroke(k.cr, white.withAlpha(0.8), 6);
        });
        add(R"(effect/effecit_img_boomline\.webp)", [](Canvas& k) { drawBeam(k, false, orange); });
        add(R"(effect/effect_img_item1_(\d+)\.png)", [](Canvas& k) { drawQuakeFrame(k, k.number(1)); });
        add(R"(effect/loading/effect_img_lod_(\d)\.png)",
            [](Canvas& k) { drawSpinnerFrame(k, k.number(1), 5); });
        add(R"(effect/tutorial/effect_img_sx2_(\d)\.png)", [](Canvas& k) { drawTapFrame(k, k.number(1)); });
        add(R"(effect/qiandao/effect_img_huode\.png)", drawRays);
        add(R"(effect/qiandao/effect_img_huode_xx\.png)", drawSparkle);
        add(R"(effect/qiandao/game_img_ruby1\.png)", [](Canvas& k) { drawGemPile(k.cr, k.w, k.h, 5); });
        // panels, buttons
        add(R"(global/global_9_(\d)\.png)", drawPanel);
        add(R"(global/global_btn9_(\d)\.png)", drawButtonPlate);
        add(R"(global/global_btn_x\.png|game/result/result_btn_exit\.png)", [](Canvas& k) {
            roundPlate(k.cr, k.w / 2, k.h / 2, k.s() / 2 - 1, coral, k.s() * 0.08);
            iconClose(k.cr, k.w / 2, k.h / 2 - k.s() * 0.04, k.s() * 0.75, white);
        });
        add(R"(temp/green_edit\.png)", [](Canvas& k) {
            roundedRect(k.cr, 1, 1, k.w - 2, k.h - 2, 6);
            setColor(k.cr, green.withAlpha(0.3));
            cairo_fill_preserve(k.cr);
            stroke(k.cr, green.darker(0.2), 2);
        });
        // pause and results: icons for the code's plates
        add(R"(game/result/result_btn_continue\.png)", bareIcon(iconPlay, white));
        add(R"(game/result/result_btn_ks\.png)", bareIcon(speakerOn, white));
        add(R"(game/result/result_btn_gs\.png)", bareIcon(speakerOff, white));
        add(R"(game/result/result_btn_retry\.png)", bareIcon(iconRetry, white));
        add(R"(game/result/result_btn_zy\.png)", bareIcon(iconHome, white));
        add(R"(game/result/resutl_btn_nextstage\.png)", bareIcon(iconNext, white));
        add(R"(game/result/result_img_bg_gg\.png)", [](Canvas& k) {
            // the pause picture: a board at rest under a big pause sign
            for (int c = 0; c < 5; ++c)
                plate(k.cr, k.w * 0.1 + c * k.w * 0.165, k.h * 0.62, k.w * 0.15, k.w * 0.15, 8,
                      std::vector<Color>{coral, orange, yellow, green, teal}[c], 4);
            roundPlate(k.cr, k.w / 2, k.h * 0.32, k.h * 0.27, blue, 6);
            iconPause(k.cr, k.w / 2, k.h * 0.31, k.h * 0.3, white);
        });
        add(R"(game/result/result_img_help\.png)", [](Canvas& k) {
            // the continue offer: a row of blocks blown away
            for (int c = 0; c < 5; ++c)
                plate(k.cr, k.w * 0.08 + c * k.w * 0.17, k.h * 0.42, k.w * 0.15, k.w * 0.15, 8, coral, 4);
            roundedRect(k.cr, 6, k.h * 0.47, k.w - 12, k.h * 0.12, k.h * 0.06);
            fillVertical(k.cr, k.h * 0.47, k.h * 0.59, yellow.lighter(0.5).withAlpha(0.95),
                         orange.withAlpha(0.95));
            cairo_new_path(k.cr);
            text(k.cr, "x3", k.w * 0.5, k.h * 0.2, k.h * 0.22, white, coral.darker(0.3), 4);
            ballIcon(k.cr, k.w * 0.5, k.h * 0.85, k.h * 0.08, teal);
        });
        add(R"(game/result/result_img_ruby10\.webp)", [](Canvas& k) { drawGemPile(k.cr, k.w, k.h, 3); });
        // main menu
        add(R"(intro/intro_img_ci\.png)", [](Canvas& k) { drawLogo(k, false); });
        add(R"(mainmenu/mainmenu_img_title\.png)", [](Canvas& k) { drawLogo(k, true); });
        add(R"(mainmenu/mainmenu_img_bt\.png)", drawTitleDecoration);
        add(R"(mainmenu/mainmenu_btn_(shop|ball|11classic|100ball)\.png)", drawMenuButton);
        add(R"(mainmenu/mainmenu_btn_power\.webp)", iconButton(iconPower, coral));
        add(R"(mainmenu/mainmenu_btn_share\.png)", iconButton(iconShare, green));
        add(R"(mainmenu/mainmenu_btn_rubyplus\.png)", iconButton(plus, green));
        add(R"(mainmenu/game_btn_qd_0\.png)", [](Canvas& k) {
            roundPlate(k.cr, k.w / 2, k.h / 2, k.s() / 2 - 1, yellow, k.s() * 0.07);
            iconCalendar(k.cr, k.w / 2, k.h / 2 - 2, k.s() * 0.62, ink);
        });
        add(R"(mainmenu/game_img_xiaoqiu\.png)", [](Canvas& k) {
            ballIcon(k.cr, k.w * 0.4, k.h * 0.58, k.s() * 0.24, teal);
            ballIcon(k.cr, k.w * 0.66, k.h * 0.66, k.s() * 0.16, pink);
            plus(k.cr, k.w * 0.72, k.h * 0.28, k.s() * 0.5, green.darker(0.1));
        });
        add(R"(mainmenu/game_img_bottombg_0\.png)", [](Canvas& k) {
            roundedRect(k.cr, 0, 0, k.w, k.h, 24);
            fillVertical(k.cr, 0, k.h, frame.lighter(0.1), frame.darker(0.12));
            cairo_new_path(k.cr);
            roundedRect(k.cr, 3, 3, k.w - 6, k.h - 6, 22);
            stroke(k.cr, frame.lighter(0.35), 3);
        });
        add(R"(mainmenu/mainmenu_img_(ruby|star)bg\.png)", [](Canvas& k) {
            roundedRect(k.cr, k.h * 0.3, k.h * 0.12, k.w - k.h * 0.3 - 2, k.h * 0.76, k.h * 0.38);
            fill(k.cr, ink.withAlpha(0.45));
            if (k.word(1) == "ruby")
                gemIcon(k.cr, k.h * 0.5, k.h / 2, k.h * 0.9);
            else
                goldStar(k.cr, k.h * 0.5, k.h / 2, k.h * 0.95, true);
        });
        add(R"(mainmenu/mainmenu_img_stageunlockbg\.png)", [](Canvas& k) { drawStageCard(k, false); });
        add(R"(mainmenu/mainmenu_img_stagelockbg\.png)", [](Canvas& k) { drawStageCard(k, true); });
        add(R"(mainmenu/mainmenu_img_arrow\.png)", [](Canvas& k) {
            polygonPath(k.cr, {{2, k.h * 0.32},
                               {k.w * 0.55, k.h * 0.32},
                               {k.w * 0.55, 2},
                               {k.w - 2, k.h / 2},
                               {k.w * 0.55, k.h - 2},
                               {k.w * 0.55, k.h * 0.68},
                               {2, k.h * 0.68}});
            setColor(k.cr, white.withAlpha(0.9));
            cairo_fill_preserve(k.cr);
            stroke(k.cr, blue.darker(0.2).withAlpha(0.6), 2);
        });
        add(R"(mainmenu/option_btn_facebook\.png)", iconButton(iconCommunity, blue));
        add(R"(mainmenu/option_btn_help\.png)", iconButton(iconEnvelope, teal));
        add(R"(mainmenu/option_btn_review\.png)", iconButton(iconStar, orange));
        add(R"(mainmenu/option_btn_reword\.png)", iconButton(iconPerson, violet));
        add(R"(mainmenu/option_btn_share\.png)", iconButton(iconShare, green));
        add(R"(mainmenu/option_btn_soundon\.png)", iconButton(speakerOn, teal));
        add(R"(mainmenu/option_btn_soundoff\.png)", iconButton(speakerOff, steel));
        // daily check-in
        add(R"(mainmenu/todaybonus/todaybonus_img_get(\d)\.png)", [](Canvas& k) { drawDayReward(k, false); });
        add(R"(mainmenu/todaybonus/todaybonus_img_get0(\d)\.png)", [](Canvas& k) { drawDayReward(k, true); });
        add(R"(mainmenu/todaybonus/todaybonus_img_check\.webp)", [](Canvas& k) {
            roundedRect(k.cr, 2, 2, k.w - 4, k.h - 4, 18);
            fill(k.cr, Color{0, 0, 0, 0.35});
            checkMark(k.cr, k.w / 2, k.h / 2, k.s() * 0.7, white, k.s() * 0.16);
            checkMark(k.cr, k.w / 2, k.h / 2, k.s() * 0.7, green, k.s() * 0.1);
        });
        add(R"(mainmenu/todaybonus/todaybonus_img_ad\.png)", bareIcon(iconVideo, white));
        add(R"(mainmenu/todaybonus/game_btn_tishi\.png)", iconButton(iconQuestion, orange));
        add(R"(mainmenu/todaybonus/game_img_timebg1\.png)", [](Canvas& k) {
            roundedRect(k.cr, 1, 1, k.w - 2, k.h - 2, 10);
            setColor(k.cr, ink.withAlpha(0.85));
            cairo_fill(k.cr);
        });
        // shop
        add(R"(shop/game_img_ruby(\d)\.png)", [](Canvas& k) { drawGemPile(k.cr, k.w, k.h, k.number(1)); });
        add(R"(shop/shop_btn_ball\.png)",
            [](Canvas& k) { ballIcon(k.cr, k.w / 2, k.h / 2, k.s() * 0.38, teal); });
        add(R"(shop/shop_btn_packagetab_0\.png)", [](Canvas& k) {
            plate(k.cr, k.w * 0.12, k.h * 0.3, k.w * 0.76, k.h * 0.6, 6, coral, 4);
            cairo_rectangle(k.cr, k.w * 0.44, k.h * 0.3, k.w * 0.12, k.h * 0.54);
            fill(k.cr, yellow);
            for (double side : {-1.0, 1.0}) {
                circlePath(k.cr, k.w / 2 + side * k.w * 0.13, k.h * 0.22, k.w * 0.12);
                stroke(k.cr, yellow, 4);
            }
        });
        add(R"(shop/shop_btn_(free|bq)\.png)", [](Canvas& k) {
            // a corner ribbon across the top-left, rotated like its label
            cairo_move_to(k.cr, 0, k.h * 0.55);
            cairo_line_to(k.cr, k.w * 0.62, 0);
            cairo_line_to(k.cr, k.w, 0);
            cairo_line_to(k.cr, 0, k.h * 0.95);
            cairo_close_path(k.cr);
            fill(k.cr, k.word(1) == "free" ? green : coral);
        });
        return t;
    }();
    return table;
}

}  // namespace

bool drawPicture(cairo_t* cr, const std::string& path, int width, int height) {
    for (const auto& drawer : drawers()) {
        Canvas canvas{cr, static_cast<double>(width), static_cast<double>(height), {}};
        if (std::regex_match(path, canvas.match, drawer.pattern)) {
            cairo_save(cr);
            drawer.draw(canvas);
            cairo_restore(cr);
            return true;
        }
    }
    return false;
}

}  // namespace artgen
