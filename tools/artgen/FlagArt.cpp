// Flags: simple stripe and emblem designs, a rounded frame around each.
#include <cmath>
#include <string>
#include <vector>

#include "tools/artgen/Drawers.h"

namespace artgen {

using namespace palette;

namespace {

// Splits the area into equal stripes, so a wider stripe is made by repeating its colour: red,
// yellow, yellow, red gives 1:2:1. An empty list draws nothing.
void stripes(cairo_t* cr, double w, double h, const std::vector<Color>& colors, bool vertical) {
    double n = static_cast<double>(colors.size());
    for (size_t i = 0; i < colors.size(); ++i) {
        // The extra half pixel runs under the next stripe and hides the seam that antialiasing
        // would leave. With h = 60 and three colours, stripes start at 0, 20 and 40 and are 20.5
        // high; the clip in drawFlag cuts the last overhang.
        if (vertical)
            cairo_rectangle(cr, w * static_cast<double>(i) / n, 0, w / n + 0.5, h);
        else
            cairo_rectangle(cr, 0, h * static_cast<double>(i) / n, w, h / n + 0.5);
        fill(cr, colors[i]);
    }
}

// Paints the design inside a rounded clip, then the frame on top without it. Each branch must
// leave the save and restore calls balanced, or the restore at the end would not lift the clip.
void drawFlag(Canvas& k) {
    cairo_t* cr = k.cr;
    double w = k.w, h = k.h;
    std::string code = k.word(1);
    Color red = Color::hex(0xD62B3A), navy = Color::hex(0x1F3A8A), grn = Color::hex(0x1E8A4C),
          yel = Color::hex(0xFFCE1F), wht = white, blk = Color::hex(0x222222), sky = Color::hex(0x2A7BD8);
    roundedRect(cr, 0.5, 0.5, w - 1, h - 1, 6);
    // A clip can only be narrowed, so the state is saved first. cairo_clip also consumes the path,
    // leaving the branches an empty one.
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
            // The y axis points down, so pi to 2 pi is the upper half of the disc and 0 to pi the
            // lower.
            cairo_arc(cr, w / 2, h / 2, h * 0.25, pi, 2 * pi);
            cairo_close_path(cr);
            fill(cr, red);
            cairo_new_sub_path(cr);
            cairo_arc(cr, w / 2, h / 2, h * 0.25, 0, pi);
            cairo_close_path(cr);
            fill(cr, navy);
            // Two discs of half the radius sit on the dividing line, red on the left and navy on
            // the right, and bend the straight split into an S. They must follow both halves.
            circlePath(cr, w / 2 - h * 0.125, h / 2, h * 0.125);
            fill(cr, red);
            circlePath(cr, w / 2 + h * 0.125, h / 2, h * 0.125);
            fill(cr, navy);
            for (auto [fx, fy] : std::vector<Point>{{0.16, 0.22}, {0.84, 0.22}, {0.16, 0.78}, {0.84, 0.78}}) {
                cairo_save(cr);
                cairo_translate(cr, w * fx, h * fy);
                // Opposite corners share a tilt: top left and bottom right turn by -0.6 rad, the
                // other two by 0.6.
                cairo_rotate(cr, (fx < 0.5) == (fy < 0.5) ? -0.6 : 0.6);
                // Bars are placed around the local origin in fixed pixels: tops at -4.7, -1.2 and
                // 2.3, each 2.4 high, which leaves gaps of 1.1.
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
            // A red disc over the white one leaves the crescent. At 90 by 60 the white spans 19.2
            // to 49.2 and the red 26.7 to 50.7, so the left side stays 7.5 thick and the right
            // side is open.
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
        // The height of seven stripes puts the lower edge exactly on a stripe boundary.
        cairo_rectangle(cr, 0, 0, w * 0.42, h * 7 / 13);
        fill(cr, navy);
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 5; ++c) {
                // Odd rows shift by half a step. The last dot centre is at 0.4 w and 0.43 h,
                // inside the blue field.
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
        // stroke() consumed the diagonals, so they are built again for the narrower red, which
        // leaves 0.065 h of white on each side.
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
        // This cross bypasses stroke(), which would set round caps. The butt cap stays in force
        // for the red pass below as well.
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
        // The upright's width is taken from h, not w, so both arms are equally thick. One fill
        // paints both.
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
        // Drops any path left by the background, so the stroke below outlines only the globe.
        cairo_new_path(cr);
        circlePath(cr, w / 2, h / 2, h * 0.3);
        stroke(cr, wht, 2.5);
        cairo_save(cr);
        cairo_translate(cr, w / 2, h / 2);
        // Squeezes the circle into a meridian. The scale is undone before stroking: the path keeps
        // its shape, while the pen stays evenly wide.
        cairo_scale(cr, 0.45, 1);
        circlePath(cr, 0, 0, h * 0.3);
        cairo_restore(cr);
        cairo_move_to(cr, w / 2 - h * 0.3, h / 2);
        cairo_line_to(cr, w / 2 + h * 0.3, h / 2);
        stroke(cr, wht, 2);
    }
    cairo_restore(cr);
    cairo_new_path(cr);
    // The inset is half the line width, so the outer edge of the stroke falls on the canvas edge
    // instead of being cut off.
    roundedRect(cr, 0.75, 0.75, w - 1.5, h - 1.5, 6);
    stroke(cr, Color{0, 0, 0, 0.25}, 1.5);
}

}  // namespace

void addFlagDrawers(DrawerList& add) {
    // Any lower-case name matches; one that drawFlag has no branch for gets the neutral globe.
    add(R"(flag/([a-z]+)\.webp)", drawFlag);
}

}  // namespace artgen
