/*
 * Builds shapes as Cairo paths and paints them with flat colours, gradients and gloss. Everything
 * goes through the caller's context, whose current path is shared state: the path helpers append a
 * closed sub-path and leave it there, setColor and fillVertical choose the paint, and the plates,
 * icons and text combine these and end with an empty path. Because a fill or stroke takes the
 * whole current path, a leftover shape must be cleared before the next one starts. Apart from
 * text, the painters also leave their last colour or line settings on the context.
 */
#include "tools/artgen/Paint.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace artgen {

// Any index other than 0 gives the dark skin. Both skins are built once, on the first call, and
// live until the program ends, so the returned reference may be kept.
const Skin& skin(int index) {
    static const Skin light{Color::hex(0xF1EEF8), Color::hex(0xE3DEF0), Color::hex(0x5E6AD2),
                            Color::hex(0x434DA8), Color::hex(0xFFFFFF), Color::hex(0x4A4FA0),
                            Color::hex(0xC9C2E3), Color::hex(0x6E76C8)};
    static const Skin dark{Color::hex(0x151A2C), Color::hex(0x1C2238), Color::hex(0x262D4A),
                           Color::hex(0x12162A), Color::hex(0x343D63), Color::hex(0xE4E8FF),
                           Color::hex(0x2A3150), Color::hex(0xB5BDF0)};
    return index == 0 ? light : dark;
}

void setColor(cairo_t* cr, const Color& c) {
    cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a);
}

void roundedRect(cairo_t* cr, double x, double y, double w, double h, double r) {
    // A radius above half the shorter side would make the corner arcs overlap: for 40 by 10 with r
    // = 8 it is cut to 5, which gives a pill.
    r = std::min({r, w / 2, h / 2});
    const double pi = std::numbers::pi;
    cairo_new_sub_path(cr);
    // The four arcs go clockwise from the top-right corner. cairo_arc joins each to the previous
    // end with a line, and those lines are the straight sides.
    cairo_arc(cr, x + w - r, y + r, r, -pi / 2, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, pi / 2);
    cairo_arc(cr, x + r, y + h - r, r, pi / 2, pi);
    cairo_arc(cr, x + r, y + r, r, pi, 3 * pi / 2);
    cairo_close_path(cr);
}

void circlePath(cairo_t* cr, double cx, double cy, double r) {
    cairo_new_sub_path(cr);
    cairo_arc(cr, cx, cy, r, 0, 2 * std::numbers::pi);
    cairo_close_path(cr);
}

void polygonPath(cairo_t* cr, const std::vector<Point>& points) {
    cairo_new_sub_path(cr);
    // After cairo_new_sub_path there is no current point, so the first cairo_line_to acts as a
    // move and needs no special case.
    for (const auto& [x, y] : points) cairo_line_to(cr, x, y);
    cairo_close_path(cr);
}

void starPath(cairo_t* cr, double cx, double cy, double outer, double inner, int points) {
    std::vector<Point> corners;
    for (int i = 0; i < points * 2; ++i) {
        // Corners alternate between the outer and inner radius, starting straight up because y
        // points down. With 4 points there are 8 corners, 45 degrees apart.
        double angle = -std::numbers::pi / 2 + i * std::numbers::pi / points;
        double r = i % 2 == 0 ? outer : inner;
        corners.push_back({cx + r * std::cos(angle), cy + r * std::sin(angle)});
    }
    polygonPath(cr, corners);
}

void fillVertical(cairo_t* cr, double y0, double y1, const Color& top, const Color& bottom) {
    cairo_pattern_t* gradient = cairo_pattern_create_linear(0, y0, 0, y1);
    cairo_pattern_add_color_stop_rgba(gradient, 0, top.r, top.g, top.b, top.a);
    cairo_pattern_add_color_stop_rgba(gradient, 1, bottom.r, bottom.g, bottom.b, bottom.a);
    cairo_set_source(cr, gradient);
    cairo_fill_preserve(cr);
    // This drops just the local reference; the context holds its own, so the gradient stays its
    // source.
    cairo_pattern_destroy(gradient);
}

void plate(cairo_t* cr, double x, double y, double w, double h, double r, const Color& face, double depth) {
    if (depth > 0) {
        // The depth is taken out of h, so the plate never outgrows its box: with h = 50 and depth
        // = 8 the base covers y + 8 to y + 50 and the face y to y + 42.
        roundedRect(cr, x, y + depth, w, h - depth, r);
        setColor(cr, face.darker(0.32));
        cairo_fill(cr);
        h -= depth;
    }
    roundedRect(cr, x, y, w, h, r);
    fillVertical(cr, y, y + h, face.lighter(0.12), face.darker(0.06));
    cairo_new_path(cr);
    double inset = std::max(2.0, std::min(w, h) * 0.06);
    roundedRect(cr, x + inset, y + inset * 0.7, w - 2 * inset, h * 0.42, std::max(1.0, r - inset));
    fillVertical(cr, y, y + h * 0.45, Color{1, 1, 1, 0.38}, Color{1, 1, 1, 0.06});
    cairo_new_path(cr);
}

void roundPlate(cairo_t* cr, double cx, double cy, double r, const Color& face, double depth) {
    if (depth > 0) {
        // Base and face both shrink to r - depth / 2 and move apart by half the depth each way, so
        // together they stay within the given circle: with r = 20 and depth = 4 they reach from cy
        // - 20 to cy + 20.
        circlePath(cr, cx, cy + depth / 2, r - depth / 2);
        setColor(cr, face.darker(0.32));
        cairo_fill(cr);
        cy -= depth / 2;
        r -= depth / 2;
    }
    circlePath(cr, cx, cy, r);
    fillVertical(cr, cy - r, cy + r, face.lighter(0.14), face.darker(0.08));
    cairo_new_path(cr);
    // The gloss fades out downwards, so an icon drawn across it keeps one
    // ground instead of crossing a hard-edged lighter cap.
    cairo_save(cr);
    // Scaling a unit circle gives an ellipse from cy - 0.84 r to cy. Cairo's restore undoes the
    // scale but keeps the path, so the gradient below can use ordinary coordinates.
    cairo_translate(cr, cx, cy - r * 0.42);
    cairo_scale(cr, r * 0.7, r * 0.42);
    circlePath(cr, 0, 0, 1);
    cairo_restore(cr);
    fillVertical(cr, cy - r * 0.84, cy, Color{1, 1, 1, 0.32}, Color{1, 1, 1, 0});
    cairo_new_path(cr);
}

void text(cairo_t* cr, const std::string& s, double cx, double cy, double size, const Color& fill,
          const Color& outline, double outlineWidth) {
    cairo_save(cr);
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_font_size(cr, size);
    cairo_text_extents_t ext;
    cairo_text_extents(cr, s.c_str(), &ext);
    // Subtracting the bearings centres the inked box, not the baseline. For width 40, height 20
    // and bearings 2 and -20 around (100, 50), the pen starts at (78, 60) and the ink covers 80 to
    // 120 by 40 to 60.
    cairo_move_to(cr, cx - ext.width / 2 - ext.x_bearing, cy - ext.height / 2 - ext.y_bearing);
    cairo_text_path(cr, s.c_str());
    if (outlineWidth > 0) {
        setColor(cr, outline);
        // A stroke straddles the glyph edge and the fill then hides its inner half, so the width
        // is doubled to leave outlineWidth visible.
        cairo_set_line_width(cr, outlineWidth * 2);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
        cairo_stroke_preserve(cr);
    }
    setColor(cr, fill);
    cairo_fill(cr);
    cairo_restore(cr);
}

void gemIcon(cairo_t* cr, double cx, double cy, double s) {
    // A cut gem: crown facets above, a pointed pavilion below.
    double w = s * 0.92, top = cy - s * 0.34, girdle = cy - s * 0.08, bottom = cy + s * 0.42;
    // The whole silhouette is painted first, then the lighter facets over it, so the order
    // matters. For s = 100 it is 92 wide and runs from cy - 34 to cy + 42.
    polygonPath(
        cr,
        {{cx - w * 0.3, top}, {cx + w * 0.3, top}, {cx + w / 2, girdle}, {cx, bottom}, {cx - w / 2, girdle}});
    setColor(cr, palette::ruby);
    cairo_fill_preserve(cr);
    setColor(cr, palette::ruby.darker(0.35));
    cairo_set_line_width(cr, std::max(1.0, s * 0.04));
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_stroke(cr);
    polygonPath(cr,
                {{cx - w * 0.3, top}, {cx + w * 0.3, top}, {cx + w * 0.16, girdle}, {cx - w * 0.16, girdle}});
    setColor(cr, palette::ruby.lighter(0.35));
    cairo_fill(cr);
    polygonPath(cr, {{cx - w * 0.16, girdle}, {cx + w * 0.16, girdle}, {cx, bottom}});
    setColor(cr, palette::ruby.lighter(0.15));
    cairo_fill(cr);
    polygonPath(cr, {{cx - w * 0.22, top + s * 0.05},
                     {cx - w * 0.08, top + s * 0.05},
                     {cx - w * 0.2, girdle - s * 0.02}});
    setColor(cr, Color{1, 1, 1, 0.7});
    cairo_fill(cr);
}

void ballIcon(cairo_t* cr, double cx, double cy, double r, const Color& color) {
    circlePath(cr, cx, cy, r);
    // The small inner circle sits up and to the left, which puts the highlight there. Both stops
    // use alpha 1, so a translucent colour still gives an opaque ball.
    cairo_pattern_t* shade = cairo_pattern_create_radial(cx - r * 0.35, cy - r * 0.35, r * 0.1, cx, cy, r);
    Color hi = color.lighter(0.55), lo = color.darker(0.18);
    cairo_pattern_add_color_stop_rgba(shade, 0, hi.r, hi.g, hi.b, 1);
    cairo_pattern_add_color_stop_rgba(shade, 1, lo.r, lo.g, lo.b, 1);
    cairo_set_source(cr, shade);
    cairo_fill(cr);
    cairo_pattern_destroy(shade);
}

void checkMark(cairo_t* cr, double cx, double cy, double s, const Color& color, double width) {
    cairo_move_to(cr, cx - s * 0.38, cy + s * 0.02);
    cairo_line_to(cr, cx - s * 0.1, cy + s * 0.3);
    cairo_line_to(cr, cx + s * 0.4, cy - s * 0.3);
    setColor(cr, color);
    cairo_set_line_width(cr, width);
    // Round caps reach half the width beyond the end points. There is no save here, so the cap,
    // join and width stay set for later strokes.
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_stroke(cr);
}

}  // namespace artgen
