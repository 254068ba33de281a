// Effects: bursts, beams, the frames of the looping animations, rays and
// sparkles.
#include <cmath>
#include <string>
#include <vector>

#include "tools/artgen/Drawers.h"

namespace artgen {

using namespace palette;

namespace {

// Layers go from large to small because each fill covers what is below it. With r = 50 the two
// stars reach 45 and 30 and the white core 12.5.
void drawBurst(Canvas& k, int points, const Color& c) {
    double cx = k.w / 2, cy = k.h / 2, r = k.s() / 2;
    // radialGlow ignores the alpha of its outer colour, so c fades to nothing at the rim whatever
    // alpha it carries.
    radialGlow(k.cr, cx, cy, r, c.lighter(0.3).withAlpha(0.9), c);
    starPath(k.cr, cx, cy, r * 0.9, r * 0.45, points);
    fill(k.cr, c.withAlpha(0.9));
    starPath(k.cr, cx, cy, r * 0.6, r * 0.32, points);
    fill(k.cr, yellow.lighter(0.4));
    circlePath(k.cr, cx, cy, r * 0.25);
    fill(k.cr, white);
}

// The gradient runs across the beam, not along it: clear at both edges, white in the middle, the
// same over the whole length.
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
    // Both branches cover the full canvas; only the corner radius differs, half the width or half
    // the height, so the ends come out round.
    if (vertical)
        roundedRect(cr, 0, 0, thick, len, thick / 2);
    else
        roundedRect(cr, 0, 0, len, thick, thick / 2);
    cairo_set_source(cr, g);
    cairo_fill(cr);
    // The context holds its own reference once the source is set, so this one must be released
    // here.
    cairo_pattern_destroy(g);
}

// A frame of a looping animation: `frame` of `count`.
void drawSpinnerFrame(Canvas& k, int frame, int count) {
    double cx = k.w / 2, cy = k.h / 2, r = k.s() * 0.34;
    for (int i = 0; i < 8; ++i) {
        double a = -pi / 2 + i * pi / 4;
        // Frames count from 1. Each frame turns the ring by 8 / count dots, so frame count + 1
        // would equal frame 1. With count 5, frame 2 shifts by 1.6: dot 1 gets 7.4 / 8 and is
        // brightest, dot 2 gets 0.4 / 8 and is faintest. The 16 keeps the operand of fmod positive
        // for one-digit frames.
        double age = std::fmod(i - (frame - 1) * 8.0 / count + 16, 8.0) / 8.0;
        circlePath(k.cr, cx + r * std::cos(a), cy + r * std::sin(a), k.s() * (0.05 + 0.05 * age));
        fill(k.cr, white.withAlpha(0.25 + 0.75 * age));
    }
}

// Frames 0 to 11 take t from 0 to 1; at 11 all that is drawn has alpha 0, so the animation ends on
// a clear picture.
void drawQuakeFrame(Canvas& k, int frame) {
    // shock rings spreading from the centre, fading as they grow
    double t = frame / 11.0;
    double cx = k.w / 2, cy = k.h / 2, r = k.s() / 2;
    for (int ring = 0; ring < 3; ++ring) {
        double p = t + ring * 0.22;
        // Ring 2 runs 0.44 ahead and is the first to finish: at frame 6 its p is 0.985, at frame 7
        // it is past 1. Without the skip its alpha and width factor would turn negative.
        if (p > 1) continue;
        circlePath(k.cr, cx, cy, r * (0.2 + 0.75 * p));
        stroke(k.cr, (ring == 0 ? orange : yellow).withAlpha(0.9 * (1 - p)), r * 0.08 * (1 - p) + 2);
    }
    for (int i = 0; i < 6; ++i) {  // crack lines
        double a = i * pi / 3 + 0.3;
        // Cracks reach their full 0.8 r from frame 6 on, then only fade.
        double len = r * (0.3 + 0.5 * std::min(1.0, t * 2));
        cairo_move_to(k.cr, cx + r * 0.12 * std::cos(a), cy + r * 0.12 * std::sin(a));
        cairo_line_to(k.cr, cx + len * 0.6 * std::cos(a + 0.15), cy + len * 0.6 * std::sin(a + 0.15));
        cairo_line_to(k.cr, cx + len * std::cos(a), cy + len * std::sin(a));
        stroke(k.cr, brown.withAlpha(0.7 * (1 - t)), 5);
    }
}

void drawTapFrame(Canvas& k, int frame) {
    // Frames 1 to 8 take t from 0 to 1, with everything fully faded at 8.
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
        // The arc is joined to the centre by a line, which makes a wedge 0.18 rad wide in every
        // 0.39 rad. All 16 stay in one path for a single gradient fill.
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

}  // namespace

// The patterns are raw strings, so the backslashes reach the matcher unchanged. The first capture
// group is the frame number that k.number(1) reads.
void addEffectDrawers(DrawerList& add) {
    add(R"(effect/effecit_img_boom0\.webp)", [](Canvas& k) { drawBurst(k, 10, orange); });
    add(R"(effect/effecit_img_boom1\.webp)", [](Canvas& k) {
        radialGlow(k.cr, k.w / 2, k.h / 2, k.s() / 2, Color{1, 1, 0.9, 0.95}, yellow);
        circlePath(k.cr, k.w / 2, k.h / 2, k.s() * 0.42);
        stroke(k.cr, white.withAlpha(0.8), 6);
    });
    add(R"(effect/effecit_img_boomline\.webp)", [](Canvas& k) { drawBeam(k, false, orange); });
    add(R"(effect/effect_img_lineblast\.webp)", [](Canvas& k) { drawBeam(k, false, Color::hex(0xB3E98A)); });
    add(R"(effect/effect_img_item1_(\d+)\.png)", [](Canvas& k) { drawQuakeFrame(k, k.number(1)); });
    add(R"(effect/loading/effect_img_lod_(\d)\.png)", [](Canvas& k) { drawSpinnerFrame(k, k.number(1), 5); });
    add(R"(effect/tutorial/effect_img_sx2_(\d)\.png)", [](Canvas& k) { drawTapFrame(k, k.number(1)); });
    add(R"(effect/qiandao/effect_img_huode\.png)", drawRays);
    add(R"(effect/qiandao/effect_img_huode_xx\.png)", drawSparkle);
    add(R"(effect/qiandao/game_img_ruby1\.png)", [](Canvas& k) { drawGemPile(k.cr, k.w, k.h, 5); });
}

}  // namespace artgen
