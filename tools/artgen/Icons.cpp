// Icons and small pictures that several families of pictures share.
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "tools/artgen/Drawers.h"

namespace artgen {

using namespace palette;

// Consumes the current path, and leaves colour, width, caps and joins set in the context. Round
// caps lengthen an open line by half the width at each end, which the icons' measures have to
// allow for.
void stroke(cairo_t* cr, const Color& c, double width) {
    setColor(cr, c);
    cairo_set_line_width(cr, width);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_stroke(cr);
}

// Also consumes the path. A shape that needs an outline after its fill must use
// cairo_fill_preserve or be built again.
void fill(cairo_t* cr, const Color& c) {
    setColor(cr, c);
    cairo_fill(cr);
}

// Icons: drawn centred on (x, y) within a box of size s, in one colour.

void iconPause(cairo_t* cr, double x, double y, double s, const Color& c) {
    roundedRect(cr, x - s * 0.3, y - s * 0.34, s * 0.2, s * 0.68, s * 0.06);
    roundedRect(cr, x + s * 0.1, y - s * 0.34, s * 0.2, s * 0.68, s * 0.06);
    fill(cr, c);
}

void iconPlay(cairo_t* cr, double x, double y, double s, const Color& c) {
    polygonPath(cr, {{x - s * 0.26, y - s * 0.36}, {x + s * 0.38, y}, {x - s * 0.26, y + s * 0.36}});
    setColor(cr, c);
    // The path is kept so that a stroke in the same colour can round the corners; it also grows
    // the shape by 0.04 s on every side.
    cairo_fill_preserve(cr);
    stroke(cr, c, s * 0.08);
}

void iconNext(cairo_t* cr, double x, double y, double s, const Color& c) {
    // dx places each chevron: the first runs from -0.32 s to -0.06 s, the second from 0.04 s to
    // 0.3 s.
    for (double dx : {-0.2, 0.16}) {
        cairo_move_to(cr, x + (dx - 0.12) * s, y - s * 0.3);
        cairo_line_to(cr, x + (dx + 0.14) * s, y);
        cairo_line_to(cr, x + (dx - 0.12) * s, y + s * 0.3);
        stroke(cr, c, s * 0.13);
    }
}

// weight is the line width as a fraction of s: at s = 100 and 0.16 the arms reach 26 from the
// centre and are 16 wide. Both arms share one stroke, so a translucent colour does not darken
// where they cross.
void iconClose(cairo_t* cr, double x, double y, double s, const Color& c, double weight) {
    double d = s * 0.26;
    cairo_move_to(cr, x - d, y - d);
    cairo_line_to(cr, x + d, y + d);
    cairo_move_to(cr, x + d, y - d);
    cairo_line_to(cr, x - d, y + d);
    stroke(cr, c, s * weight);
}

// (x, y) is the centre of the circle through the three corners, not the tip, which lies size ahead
// of it; the back edge is about 0.81 size behind. Angles are in radians and grow clockwise on
// screen: 0 points right, pi / 2 down, pi left.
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
    // Sweeps from -63 to 261 degrees, leaving a gap of 36 degrees near the top.
    cairo_arc(cr, x, y, r, -pi * 0.35, pi * 1.45);
    stroke(cr, c, s * 0.11);
    double a = -pi * 0.35;
    arrowHead(cr, x + r * std::cos(a), y + r * std::sin(a), a + pi / 2, s * 0.17, c);
}

void iconUndo(cairo_t* cr, double x, double y, double s, const Color& c) {
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + s * 0.05, y + s * 0.05, s * 0.26, -pi / 2, pi * 0.55);
    stroke(cr, c, s * 0.11);
    // The head is level with the top of the arc, where the arc starts, and its centre lies 0.07 s
    // to the left, so it points away from the curve.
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

// The body is the same in both states; on adds two sound waves, off a small cross. The cross is
// sized from its own box of 0.55 s, so its weight of 0.2 comes to 0.11 s.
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
        // Integer division groups the points in pairs: 0 and 1 lie on the outer radius, 2 and 3 on
        // the inner, 4 and 5 on the outer again. The 32 points thus make eight flat-topped teeth.
        double r = (i / 2) % 2 == 0 ? s * 0.4 : s * 0.3;
        teeth.push_back({x + r * std::cos(a), y + r * std::sin(a)});
    }
    polygonPath(cr, teeth);
    circlePath(cr, x, y, s * 0.13);
    // Even-odd turns the inner circle into a hole, whichever way the two outlines run.
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    fill(cr, c);
    // fill() does not set the rule, so it must be put back here. Otherwise later shapes made of
    // overlapping parts, such as the hand, would show holes.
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
    // The rectangle and the second disc under even-odd fill everything outside that disc, and the
    // clip keeps only what lies in the first. Both limits together leave the crescent.
    cairo_rectangle(cr, x - s, y - s, 2 * s, 2 * s);
    circlePath(cr, x + s * 0.17, y - s * 0.13, s * 0.27);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    fill(cr, c);
    // Lifts the clip and also brings back the fill rule, which is part of the saved state.
    cairo_restore(cr);
}

void iconSun(cairo_t* cr, double x, double y, double s, const Color& c) {
    circlePath(cr, x, y, s * 0.17);
    fill(cr, c);
    // All rays are collected into one stroke. With their round caps they run from 0.23 s to 0.42
    // s, which keeps them clear of the disc that ends at 0.17 s.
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
    // Two arcs of 126 degrees, half a turn apart, from 18 to 144 and from 198 to 324 degrees. The
    // gaps of 54 degrees leave room for the heads.
    for (double start : {pi * 0.1, pi * 1.1}) {
        cairo_new_sub_path(cr);
        cairo_arc(cr, x, y, s * 0.32, start, start + pi * 0.7);
        stroke(cr, c, s * 0.08);
        double a = start + pi * 0.7;
        // Adding pi / 2 to the angle of the arc's end gives the tangent in the clockwise
        // direction, so the head continues the arc.
        arrowHead(cr, x + s * 0.32 * std::cos(a), y + s * 0.32 * std::sin(a), a + pi / 2, s * 0.12, c);
    }
}

void iconPower(cairo_t* cr, double x, double y, double s, const Color& c) {
    cairo_new_sub_path(cr);
    // The gap of about 65 degrees is centred on the top, where the upright bar passes through it.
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
    // The dots come after the lines and cover their ends and the bend.
    for (auto [px, py] : {a, b, d}) {
        circlePath(cr, px, py, s * 0.11);
        fill(cr, c);
    }
}

void iconPerson(cairo_t* cr, double x, double y, double s, const Color& c) {
    circlePath(cr, x, y - s * 0.16, s * 0.15);
    fill(cr, c);
    cairo_new_sub_path(cr);
    // The upper half of a disc makes the shoulders, and closing the path gives a flat base. Its
    // top is at y + 0.04 s, 0.05 s below the head, so the two parts stay apart.
    cairo_arc(cr, x, y + s * 0.32, s * 0.28, pi, 2 * pi);
    cairo_close_path(cr);
    fill(cr, c);
}

void iconCommunity(cairo_t* cr, double x, double y, double s, const Color& c) {
    // The rear figure is drawn first so the front one overlaps it. Its alpha is scaled from that
    // of c, so a translucent icon keeps the same proportion between the two.
    iconPerson(cr, x + s * 0.14, y - s * 0.02, s * 0.8, c.withAlpha(c.a * 0.65));
    iconPerson(cr, x - s * 0.1, y + s * 0.04, s * 0.85, c);
}

void iconEnvelope(cairo_t* cr, double x, double y, double s, const Color& c) {
    roundedRect(cr, x - s * 0.36, y - s * 0.24, s * 0.72, s * 0.48, s * 0.06);
    fill(cr, c);
    cairo_move_to(cr, x - s * 0.3, y - s * 0.17);
    cairo_line_to(cr, x, y + s * 0.06);
    cairo_line_to(cr, x + s * 0.3, y - s * 0.17);
    // The flap is a fixed near-white, so it shows only when c is clearly darker.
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
        // The star's path must survive this fill, because the stroke on the next line outlines the
        // same star.
        fillVertical(cr, y - s * 0.45, y + s * 0.45, yellow.lighter(0.3), orange);
        stroke(cr, orange.darker(0.3), s * 0.07);
        starPath(cr, x, y + s * 0.04, s * 0.26, s * 0.12, 5);
        fill(cr, Color{1, 1, 1, 0.35});
    } else {
        // Unlit stars are translucent black and only darken what is behind them. Where the inner
        // half of the outline overlaps the fill, the two add up to a cover of about 0.44.
        setColor(cr, Color::hex(0x000000, 0.22));
        cairo_fill_preserve(cr);
        stroke(cr, Color::hex(0x000000, 0.28), s * 0.06);
    }
}

void iconCart(cairo_t* cr, double x, double y, double s, const Color& c) {
    roundedRect(cr, x - s * 0.3, y - s * 0.12, s * 0.6, s * 0.44, s * 0.08);
    fill(cr, c);
    cairo_new_sub_path(cr);
    // The handle is an upper half circle whose ends rest on the top edge of the body.
    cairo_arc(cr, x, y - s * 0.12, s * 0.17, pi, 2 * pi);
    stroke(cr, c, s * 0.08);
}

// c colours only the outline and the two rings; the sheet, its header and the check mark have
// fixed colours. The header comes after the outline and covers the inner half of its top edge.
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
    // The shaft starts inside the base and ends inside the ball, which is drawn later and hides
    // the round cap.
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
    // The tip touches the left edge of the box at -0.5 s. The back edge is near -0.1 s, so the
    // shaft's end and cap are hidden within the head.
    arrowHead(cr, x - s * 0.28, y, pi, s * 0.22, c);
}

void iconTrophy(cairo_t* cr, double x, double y, double s) {
    Color cup = gold;
    // The handles are whole rings drawn first; the cup then covers their inner parts.
    for (double side : {-1.0, 1.0}) {
        cairo_new_sub_path(cr);
        cairo_arc(cr, x + side * s * 0.27, y - s * 0.16, s * 0.12, 0, 2 * pi);
        stroke(cr, cup.darker(0.15), s * 0.07);
    }
    cairo_move_to(cr, x - s * 0.3, y - s * 0.36);
    cairo_line_to(cr, x + s * 0.3, y - s * 0.36);
    // Two mirrored curves meet at the bottom centre, and the second ends where the rim began,
    // which closes the outline.
    cairo_curve_to(cr, x + s * 0.3, y + s * 0.02, x + s * 0.12, y + s * 0.1, x, y + s * 0.1);
    cairo_curve_to(cr, x - s * 0.12, y + s * 0.1, x - s * 0.3, y + s * 0.02, x - s * 0.3, y - s * 0.36);
    fillVertical(cr, y - s * 0.36, y + s * 0.1, cup.lighter(0.3), orange);
    cairo_new_path(cr);
    // The stem begins 0.02 s above the cup's lowest point, so no gap shows between them.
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
        // The fingertip lies 0.46 s above y. The finger drawer in HudArt.cpp adds the same 0.46 s
        // to put the tip on the picture's centre, so the two numbers must change together.
        roundedRect(cr, x - s * 0.1, y - s * 0.46, s * 0.2, s * 0.5, s * 0.1);
        roundedRect(cr, x - s * 0.32, y - s * 0.04, s * 0.62, s * 0.44, s * 0.16);
        roundedRect(cr, x + s * 0.08, y - s * 0.12, s * 0.18, s * 0.3, s * 0.09);
        roundedRect(cr, x + s * 0.2, y - s * 0.06, s * 0.16, s * 0.28, s * 0.08);
        roundedRect(cr, x - s * 0.44, y - s * 0.06, s * 0.26, s * 0.16, s * 0.08);
    };
    // The outline goes first, although it also traces the edges where the five parts overlap. The
    // fill after it covers those inner lines and the inner half of the border, leaving 0.035 s
    // around the silhouette. The shape is built twice because stroke() consumes it.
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
    // plate takes a top left corner, while callers give the centre of the tile.
    plate(cr, x - size / 2, y - size / 2, size, size, size * 0.18, c, size * 0.1);
}

// Unlike the icons, this draws from the origin on a square of side s, so a caller wanting another
// place must translate first. Any name without a branch of its own, "undo" included, gives the
// undo picture. skinIndex changes only the quake lines of "1" and the disc of the undo.
void itemPicture(cairo_t* cr, const std::string& which, double s, int skinIndex) {
    double cx = s / 2, cy = s / 2;
    Color line = skinIndex == 0 ? ink : white;
    if (which == "1") {  // shake: a block between quake lines
        blockTile(cr, cx, cy, s * 0.5, orange);
        for (double side : {-1.0, 1.0}) {
            for (double r : {0.33, 0.43}) {
                cairo_new_sub_path(cr);
                // Each arc spans 36 degrees above and below the horizontal, on the left around pi
                // and on the right around 0.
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
        // The strip is centred on cy + 0.01 s, the same height as the star, and hides the middle
        // of the blocks, so it has to follow them.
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
        // As in goldStar, the path has to outlast the gradient fill for the outline that follows.
        fillVertical(cr, cy - s * 0.42, cy + s * 0.42, yellow.lighter(0.4), orange);
        stroke(cr, orange.darker(0.35), s * 0.04);
    } else if (which == "7") {  // iron wall: a row of steel bricks
        for (int row = 0; row < 2; ++row)
            for (int col = 0; col < 3; ++col) {
                // Columns start at 0.08, 0.37 and 0.66 of s, rows at 0.24 and 0.52. Bricks of 0.27
                // by 0.25 leave joints of 0.02 and 0.03.
                double bx = s * (0.08 + col * 0.29 + (row % 2) * 0.0), by = s * (0.24 + row * 0.28);
                plate(cr, bx, by, s * 0.27, s * 0.25, s * 0.05, steel, s * 0.04);
            }
    } else {  // undo
        circlePath(cr, cx, cy, s * 0.4);
        fill(cr, skinIndex == 0 ? blue : violet);
        iconUndo(cr, cx, cy, s * 0.8, white);
    }
}

// Only the rgb of outer is used; its alpha is replaced by 0 so that the glow has no visible rim.
// inner keeps its own alpha. The current path is consumed, so a shape still to be painted must not
// be pending.
void radialGlow(cairo_t* cr, double cx, double cy, double r, const Color& inner, const Color& outer) {
    cairo_pattern_t* g = cairo_pattern_create_radial(cx, cy, 0, cx, cy, r);
    cairo_pattern_add_color_stop_rgba(g, 0, inner.r, inner.g, inner.b, inner.a);
    cairo_pattern_add_color_stop_rgba(g, 1, outer.r, outer.g, outer.b, 0);
    circlePath(cr, cx, cy, r);
    cairo_set_source(cr, g);
    cairo_fill(cr);
    cairo_pattern_destroy(g);
}

// A pile of gems: more and bigger gems for larger amounts.
void drawGemPile(cairo_t* cr, double w, double h, int count) {
    // The order is the order of use: a pile of n takes the first n spots, given as fractions of w
    // and h.
    static const std::vector<Point> spots{{0.5, 0.55}, {0.3, 0.68}, {0.7, 0.68}, {0.4, 0.38}, {0.62, 0.36},
                                          {0.18, 0.5}, {0.82, 0.5}, {0.5, 0.22}, {0.3, 0.3}};
    // A single gem is centred and takes 0.9 of the shorter side; from two on each takes 0.42, so
    // larger counts add gems without changing their size.
    double s = std::min(w, h) * (count == 1 ? 0.9 : 0.42);
    // Counts above the nine spots are capped, and zero or less draws nothing. Running backwards
    // paints spot 0 last, so the front gem lies on top: for 5 the order is 4, 3, 2, 1, 0.
    for (int i = std::min(count, static_cast<int>(spots.size())) - 1; i >= 0; --i)
        gemIcon(cr, count == 1 ? w / 2 : w * spots[i].first, count == 1 ? h / 2 : h * spots[i].second, s);
}

// A picture that is one icon on a round coloured plate.
std::function<void(Canvas&)> iconButton(Icon icon, Color face) {
    // icon and face are captured by value because the returned function outlives this call.
    return [icon, face](Canvas& k) {
        roundPlate(k.cr, k.w / 2, k.h / 2, k.s() / 2 - 1, face, k.s() * 0.07);
        icon(k.cr, k.w / 2, k.h / 2 - k.s() * 0.04, k.s() * 0.6, white);
    };
}

// A picture that is just an icon, for placing on a plate the code builds.
std::function<void(Canvas&)> bareIcon(Icon icon, Color c) {
    // Uses 0.9 of the size where iconButton uses 0.6, as no plate has to show around it.
    return [icon, c](Canvas& k) { icon(k.cr, k.w / 2, k.h / 2, k.s() * 0.9, c); };
}

// iconSpeaker takes an extra flag and does not fit the five-argument form of the other icons; this
// and speakerOff fix the flag so they can be passed as an Icon.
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
    // Both bars go into one stroke, so a translucent c stays even at the crossing. The caps bring
    // each arm to 0.38 s.
    stroke(cr, c, s * 0.16);
}

}  // namespace artgen
