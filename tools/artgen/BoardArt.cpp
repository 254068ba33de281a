// The board: blocks of every kind, the ball skins, the digit strips and the
// small pictures of the field (bolts, traffic lights, warnings).
#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "tools/artgen/Drawers.h"

namespace artgen {

using namespace palette;

namespace {

const std::map<int, Color>& blockColors() {
    static const std::map<int, Color> colors{{1, coral},  {2, Color::hex(0xA985FF)},
                                             {3, coral},  {4, coral},
                                             {5, coral},  {6, coral},
                                             {9, orange}, {20, steel},
                                             {7, teal},   {8, teal},
                                             {21, green}, {22, blue},
                                             {23, gold},  {24, pink}};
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
    setColor(cr, c.lighter(0.6));
    cairo_set_line_width(cr, 2.5);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_stroke(cr);
}

// An add-ball pickup: a ring with a ball and "+1". On the dark field a pale
// glass ring reads well; the light field (skin 0) is near white itself, so
// there the pickup is a solid disc of its colour with a dark rim.
void drawPickup(Canvas& k, const Color& c) {
    cairo_t* cr = k.cr;
    const double w = k.w, h = k.h;
    const std::string label = "+" + std::to_string(1);
    if (k.number(2) == 1) {
        circlePath(cr, w / 2, h / 2, w / 2 - 2);
        stroke(cr, c, 3);
        circlePath(cr, w / 2, h / 2, w / 2 - 6);
        fill(cr, c.withAlpha(0.25));
        ballIcon(cr, w / 2, h / 2, w * 0.18, white);
        text(cr, label, w * 0.72, h * 0.26, w * 0.28, white, c.darker(0.35), 1.5);
        return;
    }
    circlePath(cr, w / 2, h / 2, w / 2 - 2);
    fillVertical(cr, 2, h - 2, c.lighter(0.1), c.darker(0.15));
    circlePath(cr, w / 2, h / 2, w / 2 - 2);
    stroke(cr, c.darker(0.45), 2.5);
    ballIcon(cr, w / 2, h * 0.55, w * 0.17, white);
    text(cr, label, w * 0.7, h * 0.27, w * 0.3, white, c.darker(0.55), 2);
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
        drawPickup(k, c);
        return;
    }
    plate(cr, 1, 1, w - 2, h - 2, 9, c, 4);
    // A light rim: the game darkens strong blocks by multiplying them with a
    // grey down to 100/255, and the rim keeps such a block's edge apart from
    // the dark skin's field.
    roundedRect(cr, 2, 2, w - 4, h - 4, 8);
    stroke(cr, c.lighter(0.7).withAlpha(0.9), 2);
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
    cairo_t* cr = k.cr;
    double cell = k.w / 10;
    double size = std::min(k.h * 0.95, cell * 1.45);
    double outline = std::max(1.5, k.h / 22);
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_font_size(cr, size);
    for (int d = 0; d < 10; ++d) {
        // Each glyph, outline included, stays inside its own cell with a
        // clear pixel at both sides: a glyph that reaches into its
        // neighbour's cell shows as a sliver beside that digit. Wide glyphs
        // are narrowed rather than shrunk, so all digits keep one height.
        std::string digit = std::to_string(d);
        cairo_text_extents_t ext;
        cairo_text_extents(cr, digit.c_str(), &ext);
        double room = cell - 2.0;
        double inked = ext.width + 2 * outline;
        double squeeze = inked > room ? room / inked : 1.0;
        cairo_save(cr);
        cairo_rectangle(cr, cell * d + 1, 0, room, k.h);
        cairo_clip(cr);
        cairo_save(cr);
        cairo_translate(cr, cell * (d + 0.5), k.h / 2);
        cairo_scale(cr, squeeze, 1);
        cairo_move_to(cr, -ext.width / 2 - ext.x_bearing, -ext.height / 2 - ext.y_bearing);
        cairo_text_path(cr, digit.c_str());
        cairo_restore(cr);
        setColor(cr, ink.withAlpha(0.85));
        cairo_set_line_width(cr, outline * 2 * squeeze);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
        cairo_stroke_preserve(cr);
        setColor(cr, white);
        cairo_fill(cr);
        cairo_restore(cr);
    }
}

}  // namespace

void addBoardDrawers(DrawerList& add) {
    add(R"(game/game_img_block(\d+)_([01])\.png)", drawBlock);
    add(R"(game/ball/ball_img_([a-z]+)(\d+)_(\d)_(\d)\.webp)", drawBall);
    add(R"(game/game_text_blocknum_\d\.webp|game/game_text_(best|now)number\.webp|game/result/result_text_num\.webp)",
        drawDigits);
    add(R"(game/game_img_bolt_1\.webp)", [](Canvas& k) {
        std::vector<Point> hex;
        for (int i = 0; i < 6; ++i)
            hex.push_back(
                {k.w / 2 + k.w * 0.46 * std::cos(i * pi / 3), k.h / 2 + k.h * 0.46 * std::sin(i * pi / 3)});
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
        // Danger stripes along the top and the bottom edge around a plain,
        // translucent middle: the ball-count label above the launch point
        // sits in the middle band of the bottom row and must stay readable.
        Color c = k.number(1) ? coral : orange;
        roundedRect(k.cr, 2, 2, k.w - 4, k.h - 4, 10);
        setColor(k.cr, c.withAlpha(0.32));
        cairo_fill_preserve(k.cr);
        cairo_save(k.cr);
        cairo_clip(k.cr);
        for (double band : {2.0, k.h - 12.0}) {
            cairo_rectangle(k.cr, 0, band, k.w, 10);
            setColor(k.cr, c.withAlpha(0.9));
            cairo_fill(k.cr);
            for (double x = -12; x < k.w + 12; x += 12)
                polygonPath(k.cr, {{x, band + 10}, {x + 6, band + 10}, {x + 16, band}, {x + 10, band}});
            setColor(k.cr, yellow.withAlpha(0.95));
            cairo_fill(k.cr);
        }
        cairo_restore(k.cr);
        roundedRect(k.cr, 3, 3, k.w - 6, k.h - 6, 9);
        stroke(k.cr, c.darker(0.15), 2.5);
    });
    add(R"(game/game_img_waringbg\.png)", [](Canvas& k) {
        cairo_rectangle(k.cr, 0, 0, k.w, k.h);
        fillVertical(k.cr, 0, k.h, coral.withAlpha(0), coral.withAlpha(0.75));
    });
}

}  // namespace artgen
