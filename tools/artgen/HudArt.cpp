// The skinned frame of the game screen and its HUD: background, bars,
// walls, round buttons, the item row, gauges, stars and the versus pieces.
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "tools/artgen/Drawers.h"

namespace artgen {

using namespace palette;

namespace {

void drawBackground(Canvas& k) {
    // The digit in the file name picks the skin, here and in the other skinned drawers.
    const Skin& sk = skin(k.number(1));
    cairo_t* cr = k.cr;
    cairo_rectangle(cr, 0, 0, k.w, k.h);
    fillVertical(cr, 0, k.h, sk.background.lighter(0.04), sk.background.darker(0.03));
    // Drops the background rectangle, which would otherwise be outlined together with the grid
    // lines.
    cairo_new_path(cr);
    // the faint 64-px grid of the board, offset so it lines up with the cells
    for (double x = 8; x <= k.w; x += 64) {
        cairo_move_to(cr, x, 0);
        cairo_line_to(cr, x, k.h);
    }
    // Rows are counted from the bottom edge upwards, the first 145 above it. A picture 1000 high
    // gets lines at 855, 791 and so on up to 23, and none below 855.
    for (double y = k.h - 140 - 5; y > 0; y -= 64) {
        cairo_move_to(cr, 0, y);
        cairo_line_to(cr, k.w, y);
    }
    setColor(cr, sk.backgroundLine);
    cairo_set_line_width(cr, 2);
    // The whole grid is one path and one stroke, so crossings are painted once and would not
    // darken even with a translucent line colour.
    cairo_stroke(cr);
}

// Draws both bars as mirror images: the top one has its edge strip along the lower side and is
// lighter at the top, the bottom one has the strip along the upper side and is lighter at the
// bottom.
void drawBar(Canvas& k, bool top) {
    const Skin& sk = skin(k.number(1));
    cairo_t* cr = k.cr;
    roundedRect(cr, 0, 0, k.w, k.h, 10);
    fillVertical(cr, 0, k.h, top ? sk.bar.lighter(0.1) : sk.bar, top ? sk.bar : sk.bar.lighter(0.1));
    cairo_new_path(cr);
    double edgeY = top ? k.h - 6 : 0;
    // The strip is inset by 10 at both ends, the same as the corner radius, so it does not stick
    // out beyond the rounded corners.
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
        // Even rows start half a brick outside the picture. Bricks begin at -37, 43 and 123 in row
        // 0 and at 3, 83 and 163 in row 1.
        double off = row % 2 ? 0 : -40;
        for (double x = off; x < k.w; x += 80) {
            // A brick of 74 by 34 in a cell of 80 by 40 leaves 3 units on each side, so 6 units of
            // the wall colour show as mortar between neighbours.
            roundedRect(cr, x + 3, row * 40 + 3, 74, 34, 6);
            setColor(cr, sk.wall.lighter(0.12));
            cairo_fill(cr);
        }
    }
    // The edge strip comes last because it must cover the bricks that run into the right side.
    cairo_rectangle(cr, k.w - 8, 0, 8, k.h);
    fill(cr, sk.barEdge);
}

// A strip of the filler wall of tall screens. The game lays these strips from
// a few bricks left of the screen's edge, shifted by sixteenths of a brick
// pair row by row, so a strip must reach across the whole screen from there:
// 1020 px wide in bricks of 120 px, which the shifts of 60 px turn into a
// running bond.
void drawWallTile(Canvas& k) {
    // The groups are the other way round from the other skinned drawers: the first digit is the
    // strip's variant, the second the skin.
    const Skin& sk = skin(k.number(2));
    cairo_t* cr = k.cr;
    bool upper = k.number(1) == 1;
    cairo_rectangle(cr, 0, 0, k.w, k.h);
    fill(cr, sk.wall.darker(0.08));
    // The width holds eight and a half bricks: 1020 / 17 * 2 gives 120. The height is shared by
    // two rows.
    const double brick = k.w / 17 * 2, row = k.h / 2;
    for (int r = 0; r < 2; ++r) {
        // With bricks of 120 the two rows are shifted by 0 and -60; variant 1 adds a quarter
        // brick, making it 30 and -30.
        double off = (r % 2 ? -brick / 2 : 0) + (upper ? brick / 4 : 0);
        // Starting one brick further left closes the gap a positive shift would leave. With a
        // shift of 30 the first brick covers -90 to 30.
        for (double x = off - brick; x < k.w; x += brick) {
            roundedRect(cr, x + 3, r * row + 3, brick - 6, row - 6, 6);
            fillVertical(cr, r * row, (r + 1) * row, sk.wall.lighter(0.16), sk.wall.lighter(0.06));
        }
    }
}

// A round HUD button: a face in the skin's colours with an icon on it.
void hudButton(Canvas& k, int skinIndex,
               const std::function<void(cairo_t*, double, double, double, const Color&)>& icon) {
    const Skin& sk = skin(skinIndex);
    // Skin 0 gets a white face instead of its buttonFace colour, as in drawItemBackground.
    roundPlate(k.cr, k.w / 2, k.h / 2, k.s() / 2 - 1, skinIndex == 0 ? white : sk.buttonFace, k.s() * 0.07);
    // The icon sits a little above the middle of the plate. For a size of 100 it gets a box of 60,
    // centred 4 units higher than the plate.
    icon(k.cr, k.w / 2, k.h / 2 - k.s() * 0.04, k.s() * 0.6, sk.icon);
}

// Leaving: an open door frame with an arrow running out of it.
void iconLeave(cairo_t* cr, double x, double y, double s, const Color& c) {
    cairo_move_to(cr, x + s * 0.05, y - s * 0.22);
    cairo_line_to(cr, x + s * 0.05, y - s * 0.36);
    cairo_line_to(cr, x - s * 0.34, y - s * 0.36);
    cairo_line_to(cr, x - s * 0.34, y + s * 0.36);
    cairo_line_to(cr, x + s * 0.05, y + s * 0.36);
    cairo_line_to(cr, x + s * 0.05, y + s * 0.22);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    stroke(cr, c, s * 0.1);
    cairo_move_to(cr, x - s * 0.14, y);
    cairo_line_to(cr, x + s * 0.24, y);
    stroke(cr, c, s * 0.11);
    arrowHead(cr, x + s * 0.4, y, 0, s * 0.2, c);
}

void drawItemBackground(Canvas& k) {
    int skinIndex = k.number(1);
    const Skin& sk = skin(skinIndex);
    Color face = skinIndex == 0 ? white : sk.buttonFace;
    plate(k.cr, 1, 1, k.w - 2, k.h - 2, 10, face, 6);
    // The tray the count or the price sits in (a fifth of the height up):
    // the white digits need a ground darker than a white face.
    roundedRect(k.cr, 7, k.h * 0.6, k.w - 14, k.h * 0.34 - 6, 8);
    // The tray is lightened from the bar colour on skin 0 and darkened on the others. In a picture
    // 100 high it reaches from 60 to 88.
    setColor(k.cr, skinIndex == 0 ? sk.bar.lighter(0.08) : sk.bar.darker(0.1));
    cairo_fill(k.cr);
    // The half-transparent outline goes on last, so that it lies over the plate's rim.
    roundedRect(k.cr, 1.5, 1.5, k.w - 3, k.h - 3, 10);
    stroke(k.cr, sk.barEdge.withAlpha(0.5), 2);
}

void drawJoystickTrack(Canvas& k, bool enabled) {
    const Skin& sk = skin(k.number(1));
    cairo_t* cr = k.cr;
    // The track takes the middle 40 percent of the height, and a radius of half its thickness
    // makes the ends fully round.
    roundedRect(cr, 2, k.h * 0.3, k.w - 4, k.h * 0.4, k.h * 0.2);
    setColor(cr, enabled ? sk.bar.withAlpha(0.85) : sk.icon.withAlpha(0.22));
    cairo_fill(cr);
    // The arrow heads sit 22 units in from either end and point outwards: angle 0 faces right, pi
    // faces left.
    for (double side : {-1.0, 1.0})
        arrowHead(cr, k.w / 2 + side * (k.w / 2 - 22), k.h / 2, side > 0 ? 0 : pi, 10,
                  enabled ? white : sk.icon.withAlpha(0.5));
}

}  // namespace

void addHudDrawers(DrawerList& add) {
    add(R"(global/global_img_bg_(\d)\.png)", drawBackground);
    add(R"(game/game_img_topbg_(\d)\.png)", [](Canvas& k) { drawBar(k, true); });
    add(R"(game/game_img_bottombg_(\d)\.png)", [](Canvas& k) { drawBar(k, false); });
    add(R"(game/game_img_qiangbg_(\d)\.png)", drawWall);
    add(R"(game/game_img_qiangbg(\d)_(\d)\.png)", drawWallTile);
    add(R"(game/game_btn_pause_(\d)\.png)", [](Canvas& k) { hudButton(k, k.number(1), iconPause); });
    add(R"(game/game_btn_leave_(\d)\.png)", [](Canvas& k) { hudButton(k, k.number(1), iconLeave); });
    add(R"(game/game_btn_darkmode_(\d)\.png)",
        [](Canvas& k) { hudButton(k, k.number(1), k.number(1) == 0 ? iconMoon : iconSun); });
    add(R"(game/game_btn_ballchange_(\d)\.png)",
        [](Canvas& k) { hudButton(k, k.number(1), iconBallChange); });
    add(R"(game/game_btn_jieshao_(\d)\.png)", [](Canvas& k) { hudButton(k, k.number(1), iconQuestion); });
    add(R"(game/game_btn_option_0\.png)", iconButton(iconGear, blue));
    add(R"(game/game_btn_tishidian\.png)", [](Canvas& k) {
        circlePath(k.cr, k.w / 2, k.h / 2, k.s() / 2 - 1);
        fill(k.cr, white);
        circlePath(k.cr, k.w / 2, k.h / 2, k.s() / 2 - 2.5);
        fill(k.cr, ruby);
    });
    add(R"(game/game_btn_itembg_(\d)\.png)", drawItemBackground);
    add(R"(game/game_btn_itemzhezhaobg_0\.png)", [](Canvas& k) {
        roundedRect(k.cr, 1, 1, k.w - 2, k.h - 2, 10);
        fill(k.cr, Color{0, 0, 0, 0.5});
    });
    add(R"(game/game_btn_multiballreturn_0\.png)", [](Canvas& k) {
        // Everything in the upper 55 %: in versus the free or paid label sits
        // on the button's lower fifth, under the picture's lower part.
        for (int i = 0; i < 3; ++i) ballIcon(k.cr, k.w * (0.25 + i * 0.25), k.h * 0.2, k.h * 0.13, white);
        for (double y : {0.37, 0.46}) {
            cairo_move_to(k.cr, k.w * 0.38, k.h * y);
            cairo_line_to(k.cr, k.w * 0.5, k.h * (y + 0.09));
            cairo_line_to(k.cr, k.w * 0.62, k.h * y);
            stroke(k.cr, coral, k.h * 0.07);
        }
    });
    add(R"(game/game_btn_speedup\.webp)", [](Canvas& k) {
        // A solid, bright pill over the flying balls, the chevrons well
        // clear of the caption.
        double pillH = k.h * 0.62, top = (k.h - pillH) / 2;
        roundedRect(k.cr, 6, top + 4, k.w - 12, pillH, pillH / 2);
        setColor(k.cr, Color{0, 0, 0, 0.3});
        cairo_fill(k.cr);
        roundedRect(k.cr, 6, top, k.w - 12, pillH, pillH / 2);
        fillVertical(k.cr, top, top + pillH, orange.lighter(0.2), coral);
        cairo_new_path(k.cr);
        roundedRect(k.cr, 8, top + 2, k.w - 16, pillH - 4, pillH / 2 - 2);
        stroke(k.cr, white, 3);
        iconNext(k.cr, k.w * 0.15, k.h / 2, pillH * 0.62, white);
        text(k.cr, "SPEED UP", k.w * 0.59, k.h / 2, pillH * 0.42, white, coral.darker(0.45), 2.5);
    });
    add(R"(game/game_img_classictrophy\.png)", [](Canvas& k) { iconTrophy(k.cr, k.w / 2, k.h / 2, k.s()); });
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
        roundPlate(k.cr, k.w / 2, k.h / 2, k.s() / 2 - 1, k.number(1) == 0 ? coral : orange, k.s() * 0.08);
        circlePath(k.cr, k.w / 2, k.h * 0.46, k.s() * 0.16);
        stroke(k.cr, white.withAlpha(0.8), 3);
    });
    // The fingertip is the picture's centre, the hand below it: the hints
    // put the centre where the player should touch, and the hand then hides
    // neither that point nor what lies above it, and enters from below.
    add(R"(game/game_img_finger\.png)", [](Canvas& k) {
        double s = k.h * 0.5;
        iconHand(k.cr, k.w / 2, k.h / 2 + s * 0.46, s);
    });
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
    add(R"(game/result/result_img_gaugedisstar\.png)",
        [](Canvas& k) { goldStar(k.cr, k.w / 2, k.h / 2, k.s(), false); });
    add(R"(game/game_img_stardi0\.png)", [](Canvas& k) {
        // An unlit star on the gauge: a pale outline that both skins' top
        // bars and the gauge's dark frame show.
        const double s = k.s();
        starPath(k.cr, k.w / 2, k.h / 2 + s * 0.04, s * 0.44, s * 0.21, 5);
        setColor(k.cr, ink.withAlpha(0.55));
        cairo_fill_preserve(k.cr);
        cairo_set_line_join(k.cr, CAIRO_LINE_JOIN_ROUND);
        stroke(k.cr, white.withAlpha(0.8), s * 0.07);
    });
    add(R"(game/game_img_starenable\.png|game/result/result_img_gaugeenstar\.png|mainmenu/mainmenu_img_star\.png)",
        [](Canvas& k) { goldStar(k.cr, k.w / 2, k.h / 2, k.s(), true); });
    add(R"(game/(?:skill/)?game_img_item(\d)_(\d)\.png)",
        [](Canvas& k) { itemPicture(k.cr, k.word(1), k.s(), k.number(2)); });
    add(R"(game/skill/game_btn_undoitem_(\d)\.png)",
        [](Canvas& k) { itemPicture(k.cr, "undo", k.s(), k.number(1)); });
    add(R"(game/skill/game_btn_yaogan_(\d)\.png)",
        [](Canvas& k) { hudButton(k, k.number(1), iconJoystick); });
    add(R"(game/skill/game_btn_fanhui_(\d)\.png)", [](Canvas& k) { hudButton(k, k.number(1), iconBack); });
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
}

}  // namespace artgen
